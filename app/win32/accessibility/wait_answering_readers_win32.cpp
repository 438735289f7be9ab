#include "wait_answering_readers_win32.h"

namespace orvantis::win32::accessibility {

long WaitAnsweringSentMessages(HANDLE signal, DWORD milliseconds) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    // Each message answered spends some of the time, so what is left is counted
    // from the start.
    DWORD left = milliseconds;
    if (milliseconds != INFINITE) {
      const ULONGLONG spent = GetTickCount64() - start;
      left = spent >= milliseconds ? 0 : static_cast<DWORD>(milliseconds - spent);
    }
    const DWORD woken = MsgWaitForMultipleObjects(1, &signal, FALSE, left, QS_SENDMESSAGE);
    if (woken == WAIT_OBJECT_0) return 0;
    if (woken == WAIT_TIMEOUT) return WAIT_TIMEOUT;
    if (woken == WAIT_FAILED) return static_cast<long>(GetLastError());
    if (woken != WAIT_OBJECT_0 + 1) return static_cast<long>(woken);  // none other is defined
    // Looking at the queue delivers every message sent to this thread to its window
    // procedure; with PM_QS_SENDMESSAGE no posted message is taken or even looked at.
    MSG none;
    PeekMessageW(&none, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace orvantis::win32::accessibility
