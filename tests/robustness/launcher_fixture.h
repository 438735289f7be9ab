#pragma once

// The start sequence wired to the real presence check, record writer and launcher,
// with a window that records what it is asked to do instead of drawing it. Faults
// are set up on the disk around a real launcher folder in a temporary directory.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "name_record_file.h"
#include "standin_core.h"
#include "start_window.h"
#include "test_support.h"

namespace orvantis::robustness {

// What the window and the services were asked to do during a click, in order.
using Journal = std::vector<std::string>;

class RecordingView final : public StartWindowView {
 public:
  explicit RecordingView(Journal& journal) : journal_(journal) {}

  void EnableStart() override { journal_.push_back("enable Start"), startEnabled = true; }
  void DisableStart() override { journal_.push_back("disable Start"), startEnabled = false; }
  void ShowCloseWarning() override { journal_.push_back("show warning"), warningShown = true; }
  void HideCloseWarning() override { journal_.push_back("hide warning"), warningShown = false; }
  void RepaintNow() override { journal_.push_back("repaint"); }
  void YieldToPendingEvents() override {
    journal_.push_back("yield");
    if (onNextYield) std::exchange(onNextYield, nullptr)();
  }
  void ShowErrorMessage(const std::string& text) override {
    journal_.push_back("message: " + text);
  }
  long WaitForProcessEnd(ProcessEndSignal processEnd) override {
    ++waits;
    return BlockUntilSignalled(processEnd);
  }
  // The real window ends the process here; the recording goes on so that the test
  // can look at what happened.
  void EndProgram(int status) override {
    journal_.push_back("end program " + std::to_string(status));
  }

  bool startEnabled = true;
  bool warningShown = true;
  int waits = 0;  // how often the sequence waited for the main program through the window
  std::function<void()> onNextYield;  // runs once, as the events pending at the next yield

 private:
  Journal& journal_;
};

// The real services, with each call and its outcome noted in the journal.
class ObservedServices final : public LauncherServices {
 public:
  explicit ObservedServices(Journal& journal) : journal_(journal) {}

  bool FileExists(const NativePath& path, StartWindowView& view) override {
    const bool present = real_.FileExists(path, view);
    journal_.push_back(present ? "check: present" : "check: absent");
    return present;
  }
  void WriteNameRecord(const NativePath& path) override {
    try {
      real_.WriteNameRecord(path);
      journal_.push_back("write");
    } catch (const NameRecordError& error) {
      journal_.push_back("write failed: " + std::to_string(error.number()));
      throw;
    }
  }
  std::optional<LaunchFailure> RunAndWait(const NativePath& program, const std::string& argument,
                                          const ProcessEndWait& wait) override {
    auto failure = real_.RunAndWait(program, argument, wait);
    journal_.push_back(failure ? "run failed: " + std::to_string(failure->number) : "run");
    return failure;
  }

 private:
  SystemLauncherServices real_;
  Journal& journal_;
};

// A launcher whose window has been loaded, for a folder of the test's choice.
struct Launcher {
  explicit Launcher(const std::filesystem::path& appFolder) : sequence(appFolder, view, services) {
    sequence.OnLoad();
  }
  Journal Click() {
    journal.clear();
    sequence.OnStartClicked();
    return journal;
  }

  Journal journal;
  RecordingView view{journal};
  ObservedServices services{journal};
  StartSequence sequence;
};

// The journal of a click that found the program, wrote twice, ran it and went back
// to Idle with nothing to report.
inline const Journal kCleanRun = {"yield",        "check: present", "disable Start", "show warning",
                                  "repaint",      "write",          "run",           "write",
                                  "enable Start", "hide warning",   "repaint",       "yield"};

// Names the cases of a table after their `name` field.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& testCase) {
  return testCase.param.name;
}

// The bytes that both writes of a run put at the start of the record file.
inline std::vector<unsigned char> DemoRecord() { return EncodeNameRecord(DemoName, NameRecordKey); }

using testing::ScopedVariable;

inline void WriteExecutable(const std::filesystem::path& path, const std::string& contents) {
  testing::WriteBytes(path, std::vector<unsigned char>(contents.begin(), contents.end()));
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                std::filesystem::perms::others_exec);
}

// Quotes `text` for /bin/sh whatever bytes it holds.
inline std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char character : text)
    quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
  return quoted + "'";
}

// Runs `work` in a child process, first as the unprivileged user "nobody" when
// `asNobody`, and hands back the journal it returns. The tests run as root, who may
// write anywhere; permission faults show only for an ordinary user. A child that
// hangs is ended by an alarm after half a minute, which fails the test instead of
// stalling the run.
inline Journal InChild(const std::function<Journal()>& work, bool asNobody) {
  int channel[2];
  if (::pipe(channel) != 0) return {"pipe failed"};
  const pid_t child = ::fork();
  if (child < 0) return {"fork failed"};
  if (child == 0) {
    ::close(channel[0]);
    ::alarm(30);
    if (asNobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(3);
    }
    std::string out;
    for (const std::string& entry : work()) out += entry + '\0';
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t written = ::write(channel[1], out.data() + done, out.size() - done);
      if (written <= 0) ::_exit(4);
      done += static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string in;
  char buffer[4096];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    in.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {"child ended with status " + std::to_string(status)};
  }
  Journal journal;
  for (std::size_t start = 0, end; (end = in.find('\0', start)) != std::string::npos;
       start = end + 1) {
    journal.push_back(in.substr(start, end - start));
  }
  return journal;
}

// A temporary base folder holding the launcher's folder, "Orvantis", with a copy of
// the stand-in main program as "orvantis.run". The stand-in reports each start to
// "standin.log" in the base folder and ends at once.
class LauncherFolderTest : public ::testing::Test {
 protected:
  LauncherFolderTest() {
    std::filesystem::create_directories(appFolder_);
    // Open to all, so that a child that has become "nobody" can reach the log.
    std::filesystem::permissions(base_.path(), std::filesystem::perms::all);
  }

  void InstallStandIn(const std::filesystem::path& folder) {
    std::filesystem::copy_file(ORVANTIS_STANDIN_PATH, folder / kMainProgramFileName);
  }
  // A main program of the test's own: a shell script with `body` after the #! line.
  void InstallScript(const std::filesystem::path& folder, const std::string& body) {
    WriteExecutable(folder / kMainProgramFileName, "#!/bin/sh\n" + body);
  }
  bool StandInStarted() const { return std::filesystem::exists(log_); }
  std::string StandInReport() const { return testing::ReadText(log_); }

  testing::TempFolder base_{"orvantis-robust"};
  std::filesystem::path appFolder_ = base_ / "Orvantis";
  std::filesystem::path runPath_ = appFolder_ / kMainProgramFileName;
  std::filesystem::path dataPath_ = appFolder_ / kNameRecordFileName;
  std::filesystem::path log_ = base_ / "standin.log";
  ScopedVariable logVariable_{standin::kLogVariable, log_.string()};
  ScopedVariable exitVariable_{standin::kExitAfterVariable, "0"};
};

}  // namespace orvantis::robustness
