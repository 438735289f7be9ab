#pragma once

// The launcher's wait for the main program on Windows, which blocks the user but
// not the screen readers.

#include <windows.h>

namespace orvantis::win32::accessibility {

// Waits with no time limit until `signal` is signalled, and meanwhile handles only
// the messages that other threads and processes send to this thread's windows:
// a screen reader's WM_GETOBJECT, or a WM_CLOSE sent from another program. What
// was posted (the user's clicks, keys and closes from the title bar, the window
// system's input) stays queued for after the wait. The thread sleeps in the system
// between two such messages: no polling, no timer. Returns 0, or the system's
// error number when it can no longer wait.
long WaitAnsweringSentMessages(HANDLE signal);

}  // namespace orvantis::win32::accessibility
