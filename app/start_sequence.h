#pragma once

// The start window's behaviour, free of any toolkit: the start sequence behind the
// Start button, driven through the view interface.

#include "launcher_services.h"
#include "native_path.h"
#include "start_window_view.h"

namespace orvantis {

class StartSequence {
 public:
  StartSequence(const NativePath& appFolder, StartWindowView& view, LauncherServices& services);

  // The load event: the window starts Idle.
  void OnLoad();

  // The click event of Start. A click that arrives while a sequence runs (during
  // the presence check's yield, or queued during the wait for the main program) is
  // ignored. An error that escapes the sequence is reported and ends the
  // program with status 1.
  void OnStartClicked();

  // The window has been closed; the view ends the program once the handler that
  // is running returns. A sequence still in its presence check ends there, before
  // anything is written or started.
  void OnWindowClosed() { windowClosed_ = true; }

  // The session is ending for good while the main program runs: the system may end
  // this process at any moment from now on, before the wait returns, and the
  // record's second write with it. So it is made now. The view may call this again
  // while the wait lasts (once the main program has ended, say); each call writes
  // the same record. The write after the wait still follows should the process
  // live on. At any other time it does nothing. An error is reported and ends the
  // program, as in the sequence.
  void OnSessionEnding();

  const NativePath& RunPath() const { return runPath_; }
  const NativePath& DataPath() const { return dataPath_; }

 private:
  void RunSequence();

  NativePath runPath_;
  NativePath dataPath_;
  StartWindowView& view_;
  LauncherServices& services_;
  bool running_ = false;
  // Between the launch and the end of the wait for the main program.
  bool waitingForMainProgram_ = false;
  bool windowClosed_ = false;
};

}  // namespace orvantis
