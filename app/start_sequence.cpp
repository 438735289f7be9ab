#include <cstdio>

#include "name_record_file.h"
#include "presence_check.h"
#include "start_window.h"

namespace orvantis {
namespace {

// The report of an error that the sequence does not trap; the program ends with it.
void EndWithRunTimeError(StartWindowView& view, long number, const std::string& description) {
  const std::string report = FormatRunTimeError(number, description);
  (void)std::fprintf(stderr, "%s: %s\n", kApplicationTitle, report.c_str());
  view.ShowErrorMessage(report);
  view.EndProgram(1);
}

}  // namespace

bool SystemLauncherServices::FileExists(const NativePath& path, StartWindowView& view) {
  return orvantis::FileExists(path, [&view] { view.YieldToPendingEvents(); });
}

void SystemLauncherServices::WriteNameRecord(const NativePath& path) {
  orvantis::WriteNameRecord(DemoName, NameRecordKey, path);
}

std::optional<LaunchFailure> SystemLauncherServices::RunAndWait(const NativePath& program,
                                                                const std::string& argument) {
  return orvantis::RunAndWait(program, argument);
}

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
  } catch (const NameRecordError& error) {
    EndWithRunTimeError(view_, error.number(), error.description());
  } catch (const ProcessWaitError& error) {
    EndWithRunTimeError(view_, error.number(), error.description());
  }
  running_ = false;
}

void StartSequence::RunSequence() {
  if (!services_.FileExists(runPath_, view_)) {
    view_.ShowErrorMessage(kMissingMainProgramMessage);
    return;
  }
  view_.DisableStart();
  view_.ShowCloseWarning();
  view_.RepaintNow();
  services_.WriteNameRecord(dataPath_);
  const std::optional<LaunchFailure> failure = services_.RunAndWait(runPath_, kDemoArgument);
  services_.WriteNameRecord(dataPath_);
  view_.EnableStart();
  view_.HideCloseWarning();
  view_.RepaintNow();
  // Clicks made while the wait blocked the window are still queued; let them in
  // now, while the sequence still counts as running, so that they start nothing.
  view_.YieldToPendingEvents();
  if (failure) {
    view_.ShowErrorMessage(std::string(kLaunchFailedMessage) + "\n\n" + failure->description +
                           " (error " + std::to_string(failure->number) + ")");
  }
}

std::string FormatRunTimeError(long number, const std::string& description) {
  return "Run-time error " + std::to_string(number) + ": " + description;
}

}  // namespace orvantis
