#include "process_launch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

#include "standin_core.h"
#include "test_support.h"

namespace orvantis {
namespace {

using testing::CurrentDirectory;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ReadText;
using testing::ScopedVariable;
using testing::TempFolder;

#ifndef _WIN32
// This process's children that are still processes: running, or ended and not yet
// reaped. A test compares them before and after a run, so that whatever another
// test (or anything else in this process) started counts for neither.
std::set<pid_t> ChildProcesses() {
  std::set<pid_t> children;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    for (pid_t pid = 0; list >> pid;) children.insert(pid);
  }
  return children;
}
#endif

// The stand-in main program copied into a folder of the test's own, reporting how
// it was started to a log file and ending at once.
class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(programFolder_);
    std::filesystem::copy_file(ORVANTIS_STANDIN_PATH, program_);
#ifndef _WIN32
    childrenBefore_ = ChildProcesses();
#endif
  }

#ifndef _WIN32
  // A run left no child behind: it waited for the end, and reaped it.
  void ExpectNoChildLeftOver() const {
    EXPECT_EQ(ChildProcesses(), childrenBefore_) << "a child is left over";
  }
  std::set<pid_t> childrenBefore_;
#endif

  std::string Report() const { return ReadText(log_); }

  TempFolder folder_{"orvantis-launch"};
  std::filesystem::path programFolder_ = folder_ / "Orvantis folder";
  std::filesystem::path program_ = programFolder_ / "orvantis.run";
  std::filesystem::path log_ = folder_ / "standin.log";
  ScopedVariable logVariable_{standin::kLogVariable, log_.string()};
  ScopedVariable exitVariable_{standin::kExitAfterVariable, "0"};
};

TEST_F(LaunchTest, StartsExactlyTheProgramWithDemoAsItsOnlyArgument) {
  EXPECT_EQ(RunAndWait(program_, "Demo"), std::nullopt);
  const std::string report = Report();
  EXPECT_THAT(report, HasSubstr("arguments: [Demo]\n"));
  EXPECT_THAT(report, HasSubstr("program: " + program_.string() + "\n"));
}

TEST_F(LaunchTest, ProgramEndingWithAnErrorStatusStillCountsAsStarted) {
  ScopedVariable status(standin::kExitStatusVariable, "255");
  EXPECT_EQ(RunAndWait(program_, "Demo"), std::nullopt);
  EXPECT_THAT(Report(), HasSubstr("arguments: [Demo]"));
}

TEST_F(LaunchTest, ReturnsOnlyWhenTheProgramHasEnded) {
  ScopedVariable slow(standin::kExitAfterVariable, "400");
  // The stand-in writes its report first, then sleeps; a launcher that did not wait
  // would return before the child is gone, and the child would still be a process.
  EXPECT_EQ(RunAndWait(program_, "Demo"), std::nullopt);
#ifndef _WIN32
  ExpectNoChildLeftOver();
#endif
}

// The shared wait needs process descriptors (Linux 5.3); without them the launcher
// waits in waitpid alone, as the robustness test of that case shows.
//
// A window shares the wait with other work (a screen reader's questions): the
// launcher hands it the program's end to wait for, while the program still runs,
// and goes on only once that wait has returned.
TEST_F(LaunchTest, SharedWaitIsHandedTheRunningProgramsEnd) {
  ScopedVariable slow(standin::kExitAfterVariable, "300");
  int waits = 0;
  bool endedBeforeTheWait = true;
  const auto failure = RunAndWait(program_, "Demo", [&](ProcessEndSignal processEnd) {
    ++waits;
#ifdef _WIN32
    endedBeforeTheWait = WaitForSingleObject(processEnd, 0) == WAIT_OBJECT_0;
#else
    pollfd ended{processEnd, POLLIN, 0};
    endedBeforeTheWait = ::poll(&ended, 1, 0) != 0;
#endif
    return BlockUntilSignalled(processEnd);
  });
  EXPECT_EQ(failure, std::nullopt);
  EXPECT_EQ(waits, 1);
  EXPECT_FALSE(endedBeforeTheWait);
#ifndef _WIN32
  ExpectNoChildLeftOver();
#endif
}

// A wait that fails is no end of the program: it reaches the caller with the
// system's number and a description that names the program.
TEST_F(LaunchTest, SharedWaitThatFailsIsReportedWithItsNumber) {
#ifdef _WIN32
  constexpr long kFailure = ERROR_INVALID_HANDLE;
#else
  constexpr long kFailure = EIO;
#endif
  try {
    RunAndWait(program_, "Demo", [](ProcessEndSignal processEnd) {
      BlockUntilSignalled(processEnd);  // no child left running behind the test
#ifndef _WIN32
      // Nor one left unreaped: the launcher does not reap after a failed wait.
      siginfo_t ended{};
      EXPECT_EQ(::waitid(P_PIDFD, static_cast<id_t>(processEnd), &ended, WEXITED), 0);
#endif
      return kFailure;
    });
    ADD_FAILURE() << "no error";
  } catch (const ProcessWaitError& error) {
    EXPECT_EQ(error.number(), kFailure);
    EXPECT_THAT(error.description(), HasSubstr(program_.filename().string()));
  }
}

#ifndef _WIN32
TEST_F(LaunchTest, SharedWaitsDescriptorIsClosedAfterwards) {
  int handed = -1;
  ASSERT_EQ(RunAndWait(program_, "Demo",
                       [&](ProcessEndSignal processEnd) {
                         handed = processEnd;
                         return BlockUntilSignalled(processEnd);
                       }),
            std::nullopt);
  ASSERT_GE(handed, 0);
  EXPECT_EQ(::fcntl(handed, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(LaunchTest, ProgramInheritsTheLaunchersCurrentDirectoryNotItsOwnFolder) {
  const auto elsewhere = folder_ / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  {
    CurrentDirectory inElsewhere(elsewhere);
    ASSERT_EQ(RunAndWait(program_, "Demo"), std::nullopt);
  }
  EXPECT_THAT(Report(), HasSubstr("cwd: " + elsewhere.string() + "\n"));
}

TEST_F(LaunchTest, OnlyTheStandardStreamsReachTheProgram) {
  const int inheritable = ::open("/dev/null", O_RDONLY);  // no close-on-exec
  ASSERT_GE(inheritable, 3);
  const auto failure = RunAndWait(program_, "Demo");
  ::close(inheritable);
  ASSERT_EQ(failure, std::nullopt);
  std::istringstream lines(Report());
  std::string line;
  while (std::getline(lines, line) && line.rfind("descriptors:", 0) != 0) {
  }
  std::istringstream numbers(line.substr(std::string("descriptors:").size()));
  for (int descriptor = 0; numbers >> descriptor;) EXPECT_LE(descriptor, 2) << line;
}

TEST_F(LaunchTest, NeverStartsAProgramNamedAfterABlankSeparatedPrefixOfThePath) {
  // ".../Orvantis folder/orvantis.run" split at its blank gives ".../Orvantis".
  const auto decoy = folder_ / "Orvantis";
  const auto decoyMark = folder_ / "decoy-ran";
  {
    std::ofstream script(decoy);
    script << "#!/bin/sh\ntouch '" << decoyMark.string() << "'\n";
  }
  std::filesystem::permissions(decoy, std::filesystem::perms::owner_all);
  EXPECT_EQ(RunAndWait(program_, "Demo"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(decoyMark));
  EXPECT_THAT(Report(), HasSubstr("arguments: [Demo]\n"));
}

TEST_F(LaunchTest, ProgramKilledByASignalCountsAsEnded) {
  const auto script = folder_ / "killed.run";
  {
    std::ofstream file(script);
    file << "#!/bin/sh\nkill -9 $$\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  EXPECT_EQ(RunAndWait(script, "Demo"), std::nullopt);
  ExpectNoChildLeftOver();
}

// SIGCHLD set to "ignore", as a parent's setting that exec passes on: the system
// reaps the child itself, and waitpid fails with ECHILD once the child has ended.
// That is the end of a run that worked, not a failure.
TEST_F(LaunchTest, IgnoredSigchldStillWaitsForTheEndAndCountsAsARun) {
  const auto script = folder_ / "slow.run";
  const auto endMark = folder_ / "ended";
  {
    std::ofstream file(script);
    file << "#!/bin/sh\nsleep 0.5\ntouch '" << endMark.string() << "'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &saved), 0);
  const auto failure = RunAndWait(script, "Demo");
  sigaction(SIGCHLD, &saved, nullptr);
  EXPECT_EQ(failure, std::nullopt) << failure->description;
  EXPECT_TRUE(std::filesystem::exists(endMark)) << "returned before the program had ended";
}

struct NotStartable {
  const char* name;
  std::vector<unsigned char> contents;  // nothing at all when empty and not `create`
  bool create;
  std::filesystem::perms permissions;
  int expectedNumber;
};

void PrintTo(const NotStartable& program, std::ostream* out) { *out << program.name; }

class LaunchFailureTable : public ::testing::TestWithParam<NotStartable> {};

TEST_P(LaunchFailureTable, IsReportedWithTheSystemsNumberAndReason) {
  TempFolder folder;
  const auto program = folder / "orvantis.run";
  if (GetParam().create) {
    testing::WriteBytes(program, GetParam().contents);
    std::filesystem::permissions(program, GetParam().permissions);
  }
  const auto failure = RunAndWait(program, "Demo");
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->number, GetParam().expectedNumber);
  EXPECT_FALSE(failure->description.empty());
}

INSTANTIATE_TEST_SUITE_P(
    ProcessLaunch, LaunchFailureTable,
    ::testing::Values(
        NotStartable{"Missing", {}, false, std::filesystem::perms::none, ENOENT},
        NotStartable{"NotAnImage",
                     {'h', 'e', 'l', 'l', 'o', '\n'},
                     true,
                     std::filesystem::perms::owner_all,
                     ENOEXEC},
        NotStartable{"EmptyFile", {}, true, std::filesystem::perms::owner_all, ENOEXEC},
        NotStartable{"NotExecutable",
                     {0x7F, 'E', 'L', 'F'},
                     true,
                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                     EACCES}),
    [](const ::testing::TestParamInfo<NotStartable>& failure) {
      return std::string(failure.param.name);
    });
#endif

}  // namespace
}  // namespace orvantis
