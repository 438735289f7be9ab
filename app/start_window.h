#pragma once

// The start window's behaviour, free of any toolkit: the start sequence behind the
// Start button, driven through a small view interface so that a fake view can
// stand in for the real window in tests.

#include <optional>
#include <string>

#include "native_path.h"
#include "process_launch.h"

namespace orvantis {

inline constexpr char kApplicationTitle[] = "OrvantisDemo";
inline constexpr char kWindowTitle[] = "Orvantis Demo";
inline constexpr char kStartCaption[] = "Start";
inline constexpr char kCloseWarning[] = "Do not close me !";
inline constexpr char kMainProgramFileName[] = "orvantis.run";
inline constexpr char kNameRecordFileName[] = "orvantis.dat";
inline constexpr char kDemoArgument[] = "Demo";
inline constexpr char kMissingMainProgramMessage[] =
    "The Demo starter should be copied in the same folder than Orvantis software";
inline constexpr char kLaunchFailedMessage[] = "The Orvantis software could not be started.";

// What the start sequence asks of the window. Messages are UTF-8.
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
  // Ends the program at once with `status`. Used after an untrapped error.
  virtual void EndProgram(int status) = 0;
};

// The work behind the window, so that tests can watch its order. The real one
// forwards to the presence check, the record writer and the launcher.
class LauncherServices {
 public:
  virtual ~LauncherServices() = default;
  virtual bool FileExists(const NativePath& path, StartWindowView& view) = 0;
  virtual void WriteNameRecord(const NativePath& path) = 0;
  virtual std::optional<LaunchFailure> RunAndWait(const NativePath& program,
                                                  const std::string& argument) = 0;
};

// The services of the real system: the demo name, the configured key.
class SystemLauncherServices final : public LauncherServices {
 public:
  bool FileExists(const NativePath& path, StartWindowView& view) override;
  void WriteNameRecord(const NativePath& path) override;
  std::optional<LaunchFailure> RunAndWait(const NativePath& program,
                                          const std::string& argument) override;
};

class StartSequence {
 public:
  StartSequence(const NativePath& appFolder, StartWindowView& view, LauncherServices& services);

  // The load event: the window starts Idle.
  void OnLoad();

  // The click event of Start. A click that arrives while a sequence runs (during
  // the presence check's yield, or queued while the window was blocked by the
  // wait) is ignored. An error that escapes the sequence is reported and ends the
  // program with status 1.
  void OnStartClicked();

  // The window has been closed; the view ends the program once the handler that
  // is running returns. A sequence still in its presence check ends there, before
  // anything is written or started.
  void OnWindowClosed() { windowClosed_ = true; }

  const NativePath& RunPath() const { return runPath_; }
  const NativePath& DataPath() const { return dataPath_; }

 private:
  void RunSequence();

  NativePath runPath_;
  NativePath dataPath_;
  StartWindowView& view_;
  LauncherServices& services_;
  bool running_ = false;
  bool windowClosed_ = false;
};

// The error report for an error the sequence does not trap: number and description.
std::string FormatRunTimeError(long number, const std::string& description);

// Call only inside a catch block. Reports the exception being handled as an
// untrapped error (the report on standard error and in a message box) and ends
// the program with status 1.
void ReportUntrappedError(StartWindowView& view) noexcept;

// Runs a window event handler so that no exception leaves it: an exception must
// not pass through the window system's own code on its way out.
template <typename Handler>
void RunEventHandler(StartWindowView& view, Handler&& handler) noexcept {
  try {
    handler();
  } catch (...) {
    ReportUntrappedError(view);
  }
}

// The folder that holds the running executable, without a trailing separator.
NativePath AppFolder();

}  // namespace orvantis
