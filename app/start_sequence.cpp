#include "start_sequence.h"

#include <cstdio>
#include <exception>
#include <new>
#include <system_error>

#include "numbered_error.h"
#include "start_window_texts.h"
#include "untrapped_error.h"

namespace orvantis {

StartSequence::StartSequence(const NativePath& appFolder, StartWindowView& view,
                             LauncherServices& services)
    : runPath_(appFolder / kMainProgramFileName),
      dataPath_(appFolder / kNameRecordFileName),
      view_(view),
      services_(services) {}

void StartSequence::OnLoad() { view_.HideCloseWarning(); }

void StartSequence::OnStartClicked() {
  if (running_) return;
  running_ = true;
  try {
    RunSequence();
  } catch (...) {
    ReportUntrappedError(view_);
  }
  waitingForMainProgram_ = false;
  running_ = false;
}

void StartSequence::OnSessionEnding() {
  if (!waitingForMainProgram_) return;
  try {
    services_.WriteNameRecord(dataPath_);
  } catch (...) {
    ReportUntrappedError(view_);
  }
}

void StartSequence::RunSequence() {
  const bool present = services_.FileExists(runPath_, view_);
  // A close during the check's yield: the window is gone, the program is ending.
  if (windowClosed_) return;
  if (!present) {
    view_.ShowErrorMessage(kMissingMainProgramMessage);
    return;
  }
  view_.DisableStart();
  view_.ShowCloseWarning();
  view_.RepaintNow();
  services_.WriteNameRecord(dataPath_);
  waitingForMainProgram_ = true;
  const std::optional<LaunchFailure> failure = services_.RunAndWait(
      runPath_, kDemoArgument,
      [this](ProcessEndSignal processEnd) { return view_.WaitForProcessEnd(processEnd); });
  waitingForMainProgram_ = false;
  services_.WriteNameRecord(dataPath_);
  view_.EnableStart();
  view_.HideCloseWarning();
  view_.RepaintNow();
  // Clicks that a view left queued during the wait, and a close that waited for the
  // second write, come in now, while the sequence still counts as running, so that
  // the clicks start nothing.
  view_.YieldToPendingEvents();
  if (failure) {
    view_.ShowErrorMessage(std::string(kLaunchFailedMessage) + "\n\n" + failure->description +
                           " (error " + std::to_string(failure->number) + ")");
  }
}

std::string FormatRunTimeError(long number, const std::string& description) {
  return "Run-time error " + std::to_string(number) + ": " + description;
}

namespace {

// The number and description of the exception being handled. Errors of the
// system keep their own number; the rest take the numbers the runtime gives
// them: 7 for memory, 51 for anything else.
std::string DescribeCurrentException() {
  try {
    throw;
  } catch (const NumberedError& error) {
    return FormatRunTimeError(error.number(), error.description());
  } catch (const std::system_error& error) {
    return FormatRunTimeError(error.code().value(), error.what());
  } catch (const std::bad_alloc&) {
    return FormatRunTimeError(7, "Out of memory");
  } catch (const std::exception& error) {
    return FormatRunTimeError(51, std::string("Internal error: ") + error.what());
  } catch (...) {
    return FormatRunTimeError(51, "Internal error");
  }
}

}  // namespace

void ReportUntrappedError(StartWindowView& view) noexcept {
  try {
    const std::string report = DescribeCurrentException();
    (void)std::fprintf(stderr, "%s: %s\n", kApplicationTitle, report.c_str());
    view.ShowErrorMessage(report);
  } catch (...) {
    // Not even the report could be made; the program still ends as it must.
    (void)std::fprintf(stderr, "%s: %s\n", kApplicationTitle, "Run-time error 51: Internal error");
  }
  view.EndProgram(1);
}

}  // namespace orvantis
