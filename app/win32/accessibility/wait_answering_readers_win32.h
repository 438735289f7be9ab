#pragma once

// The launcher's wait for the main program on Windows, which blocks the user but
// not the screen readers.

#include <windows.h>

namespace orvantis::win32::accessibility {

// Waits until `signal` is signalled, or until `milliseconds` have passed (INFINITE:
// no time limit), and meanwhile handles only the messages that other threads and
// processes send to this thread's windows: a screen reader's WM_GETOBJECT, a
// WM_CLOSE sent from another program, the session's end. What was posted (the
// user's clicks, keys and closes from the title bar, the window system's input)
// stays queued for after the wait. The thread sleeps in the system between two
// such messages: no polling, no timer. Returns 0, WAIT_TIMEOUT when the time ran
// out first, or the system's error number when it can no longer wait.
long WaitAnsweringSentMessages(HANDLE signal, DWORD milliseconds = INFINITE);

}  // namespace orvantis::win32::accessibility
