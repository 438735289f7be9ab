#pragma once

// What the start sequence asks of the window, so that a fake view can stand in for
// the real window in tests.

#include <string>

#include "process_launch.h"

namespace orvantis {

// Messages are UTF-8.
class StartWindowView {
 public:
  virtual ~StartWindowView() = default;
  virtual void EnableStart() = 0;
  virtual void DisableStart() = 0;
  virtual void ShowCloseWarning() = 0;
  virtual void HideCloseWarning() = 0;
  // Draws every pending change and returns only when it is on the screen.
  virtual void RepaintNow() = 0;
  // Handles the window events that are already waiting, once, and returns.
  virtual void YieldToPendingEvents() = 0;
  // A modal message box titled kApplicationTitle with the error icon and one OK.
  virtual void ShowErrorMessage(const std::string& text) = 0;
  // Waits until the started program has ended (`processEnd` is signalled) and
  // takes no user input meanwhile: a click or a key is dropped or stays queued,
  // and a close is carried out no sooner than the yield after the second write. A
  // view that must keep answering other processes (screen readers) answers them
  // here. Returns 0, or the system's error number when it can no longer wait.
  virtual long WaitForProcessEnd(ProcessEndSignal processEnd) = 0;
  // Ends the program at once with `status`. Used after an untrapped error.
  virtual void EndProgram(int status) = 0;
};

}  // namespace orvantis
