// Faults of real machines around a real launcher folder: a record file that cannot
// be written, a folder that disappears, main programs that end badly or vanish
// between the presence check and the launch.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstring>
#include <iterator>

#include "launcher_fixture.h"

namespace orvantis::robustness {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::ReadBytes;
using testing::ReadText;
using ::testing::StartsWith;
using testing::WriteBytes;

using Bytes = std::vector<unsigned char>;

std::string ErrorReport(int number) {
  return "message: Run-time error " + std::to_string(number) + ": ";
}

// ---------------------------------------------------------------------------
// The record file cannot be written: the report with the system's reason, the
// program ends with status 1, and nothing has been started.

struct RecordFault {
  const char* name;
  void (*prepare)(const fs::path& appFolder, const fs::path& dataPath);
  void (*inChild)();  // limits of the launcher's process, or null
  bool asNobody;
  int expectedNumber;
  void (*verify)(const fs::path& dataPath);  // what the record file looks like afterwards
};

void PrintTo(const RecordFault& fault, std::ostream* out) { *out << fault.name; }

const Bytes kOldBytes = {1, 2, 3, 4, 5, 6, 7};

class RecordFaultTable : public LauncherFolderTest,
                         public ::testing::WithParamInterface<RecordFault> {};

TEST_P(RecordFaultTable, IsReportedWithTheSystemsReasonAndNothingStarts) {
  const RecordFault& fault = GetParam();
  InstallStandIn(appFolder_);
  fault.prepare(appFolder_, dataPath_);

  const Journal journal = InChild(
      [&] {
        if (fault.inChild) fault.inChild();
        Launcher launcher(appFolder_);
        Journal result = launcher.Click();
        result.push_back(launcher.view.startEnabled ? "Start enabled" : "Start disabled");
        return result;
      },
      fault.asNobody);

  const int number = fault.expectedNumber;
  EXPECT_THAT(journal,
              ElementsAre("yield", "check: present", "disable Start", "show warning", "repaint",
                          "write failed: " + std::to_string(number),
                          AllOf(StartsWith(ErrorReport(number)), HasSubstr(std::strerror(number)),
                                HasSubstr(dataPath_.string())),
                          "end program 1", "Start disabled"));
  EXPECT_FALSE(StandInStarted()) << StandInReport();
  fault.verify(dataPath_);
}

void LinkToDevFull(const fs::path&, const fs::path& dataPath) {
  fs::create_symlink("/dev/full", dataPath);
}
void MakeDirectory(const fs::path&, const fs::path& dataPath) { fs::create_directory(dataPath); }
void LinkIntoMissingFolder(const fs::path&, const fs::path& dataPath) {
  fs::create_symlink("missing/orvantis.dat", dataPath);
}
void LinkToItself(const fs::path&, const fs::path& dataPath) {
  fs::create_symlink(kNameRecordFileName, dataPath);
}
void Nothing(const fs::path&, const fs::path&) {}
void FolderReadOnlyForOthers(const fs::path& appFolder, const fs::path&) {
  fs::permissions(appFolder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
}
void ReadOnlyRecordInOpenFolder(const fs::path& appFolder, const fs::path& dataPath) {
  fs::permissions(appFolder, fs::perms::all);
  WriteBytes(dataPath, kOldBytes);
  fs::permissions(dataPath, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

void MakeNamedPipe(const fs::path&, const fs::path& dataPath) {
  ASSERT_EQ(::mkfifo(dataPath.c_str(), 0666), 0);
}
void MakeNamedPipeWithAReader(const fs::path& appFolder, const fs::path& dataPath) {
  MakeNamedPipe(appFolder, dataPath);
  // Held open by the test process (and so by the launcher's process too) to its end.
  static int reader = -1;
  if (reader >= 0) ::close(reader);
  reader = ::open(dataPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
}

void FileSizeLimitOfThreeBytes() {
  ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing us
  const rlimit limit{3, 3};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

void IsDevFull(const fs::path& dataPath) { EXPECT_EQ(fs::read_symlink(dataPath), "/dev/full"); }
void IsAnEmptyDirectory(const fs::path& dataPath) {
  EXPECT_TRUE(fs::is_directory(dataPath));
  EXPECT_TRUE(fs::is_empty(dataPath));
}
void WasNotCreated(const fs::path& dataPath) {
  EXPECT_FALSE(fs::exists(fs::symlink_status(dataPath)));
}
void StillDangles(const fs::path& dataPath) {
  EXPECT_TRUE(fs::is_symlink(dataPath));
  EXPECT_FALSE(fs::exists(dataPath.parent_path() / "missing"));
}
void KeepsItsOldBytes(const fs::path& dataPath) {
  EXPECT_THAT(ReadBytes(dataPath), ElementsAreArray(kOldBytes));
}
void IsStillANamedPipe(const fs::path& dataPath) { EXPECT_TRUE(fs::is_fifo(dataPath)); }
void HoldsNoMoreThanTheLimit(const fs::path& dataPath) {
  // The cut record is on the disk, but the launcher has said that it failed.
  EXPECT_LE(fs::file_size(dataPath), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Robustness, RecordFaultTable,
    ::testing::Values(
        RecordFault{"DiskFull", LinkToDevFull, nullptr, false, ENOSPC, IsDevFull},
        RecordFault{"RecordIsADirectory", MakeDirectory, nullptr, false, EISDIR,
                    IsAnEmptyDirectory},
        RecordFault{"RecordIsALinkIntoAMissingFolder", LinkIntoMissingFolder, nullptr, false,
                    ENOENT, StillDangles},
        RecordFault{"RecordIsALinkToItself", LinkToItself, nullptr, false, ELOOP,
                    [](const fs::path& dataPath) { EXPECT_TRUE(fs::is_symlink(dataPath)); }},
        // Nobody reads the pipe: opening it for writing must not wait for a reader.
        RecordFault{"RecordIsANamedPipe", MakeNamedPipe, nullptr, false, ENXIO, IsStillANamedPipe},
        RecordFault{"RecordIsANamedPipeWithAReader", MakeNamedPipeWithAReader, nullptr, false,
                    ESPIPE, IsStillANamedPipe},
        RecordFault{"FileSizeLimitCutsTheRecordShort", Nothing, FileSizeLimitOfThreeBytes, false,
                    EFBIG, HoldsNoMoreThanTheLimit},
        RecordFault{"FolderNotWritableForAnOrdinaryUser", FolderReadOnlyForOthers, nullptr, true,
                    EACCES, WasNotCreated},
        RecordFault{"ReadOnlyRecordForAnOrdinaryUser", ReadOnlyRecordInOpenFolder, nullptr, true,
                    EACCES, KeepsItsOldBytes}),
    CaseName<RecordFault>);

// ---------------------------------------------------------------------------
// The launcher's folder goes away.

class FolderFaultTest : public LauncherFolderTest {};

TEST_F(FolderFaultTest, FolderRemovedWhileTheWindowIsOpenGivesTheMissingProgramMessage) {
  InstallStandIn(appFolder_);
  Launcher launcher(appFolder_);
  fs::remove_all(appFolder_);
  for (int press = 0; press < 2; ++press) {
    EXPECT_THAT(launcher.Click(),
                ElementsAre("yield", "check: absent",
                            std::string("message: ") + kMissingMainProgramMessage));
  }
  EXPECT_FALSE(fs::exists(appFolder_)) << "something was written";
  EXPECT_TRUE(launcher.view.startEnabled);
  EXPECT_FALSE(StandInStarted());
}

TEST_F(FolderFaultTest, FolderRemovedByTheMainProgramFailsTheSecondWrite) {
  InstallScript(appFolder_, "rm -rf \"$(dirname \"$0\")\"\n");
  Launcher launcher(appFolder_);
  EXPECT_THAT(launcher.Click(),
              ElementsAre("yield", "check: present", "disable Start", "show warning", "repaint",
                          "write", "run", "write failed: " + std::to_string(ENOENT),
                          StartsWith(ErrorReport(ENOENT)), "end program 1"));
  EXPECT_FALSE(fs::exists(appFolder_));
}

TEST_F(FolderFaultTest, DiskFillingWhileTheMainProgramRunsFailsTheSecondWrite) {
  InstallScript(appFolder_, "ln -sf /dev/full \"$(dirname \"$0\")/orvantis.dat\"\n");
  Launcher launcher(appFolder_);
  EXPECT_THAT(launcher.Click(),
              ElementsAre("yield", "check: present", "disable Start", "show warning", "repaint",
                          "write", "run", "write failed: " + std::to_string(ENOSPC),
                          AllOf(StartsWith(ErrorReport(ENOSPC)), HasSubstr(std::strerror(ENOSPC))),
                          "end program 1"));
  EXPECT_FALSE(launcher.view.startEnabled) << "the program ends in the busy state";
}

// ---------------------------------------------------------------------------
// Main programs that end badly: each is a run like any other, with the second
// write, the return to Idle and a Start that works again.

struct MainProgramEnd {
  const char* name;
  const char* ending;  // shell lines after the program has marked the record and its run
};

void PrintTo(const MainProgramEnd& end, std::ostream* out) { *out << end.name; }

class MainProgramEndTable : public LauncherFolderTest,
                            public ::testing::WithParamInterface<MainProgramEnd> {
 protected:
  void TearDown() override {
    // A child that the main program left behind is ours to stop.
    const std::string pid = ReadText(base_ / "grandchild");
    if (!pid.empty()) ::kill(std::atoi(pid.c_str()), SIGKILL);
  }
};

TEST_P(MainProgramEndTable, StillGivesTheSecondWriteAndAReturnToIdle) {
  // The program spoils the record in place (longer than it is), so that only a
  // second write can bring it back, and counts its runs.
  InstallScript(appFolder_, std::string("d=$(dirname \"$0\")\n"
                                        "printf ZZZZZZZZ 1<> \"$d/orvantis.dat\"\n"
                                        "echo \"ran $*\" >> \"$d/../runs\"\n") +
                                GetParam().ending);
  Launcher launcher(appFolder_);

  EXPECT_THAT(launcher.Click(), ElementsAreArray(kCleanRun));
  Bytes expected = DemoRecord();
  expected.insert(expected.end(), 8 - expected.size(), 'Z');
  EXPECT_THAT(ReadBytes(dataPath_), ElementsAreArray(expected));
  EXPECT_TRUE(launcher.view.startEnabled);
  EXPECT_FALSE(launcher.view.warningShown);

  EXPECT_THAT(launcher.Click(), ElementsAreArray(kCleanRun));
  EXPECT_EQ(ReadText(base_ / "runs"), "ran Demo\nran Demo\n");
}

TEST_P(MainProgramEndTable, LeavesNoChildOfTheLauncherBehind) {
  InstallScript(appFolder_, GetParam().ending);
  Launcher launcher(appFolder_);
  EXPECT_THAT(launcher.Click(), ElementsAreArray(kCleanRun));
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

INSTANTIATE_TEST_SUITE_P(
    Robustness, MainProgramEndTable,
    ::testing::Values(MainProgramEnd{"ExitsWithStatus127", "exit 127\n"},
                      MainProgramEnd{"ExitsWithStatus255", "exit 255\n"},
                      MainProgramEnd{"KilledBySignal", "kill -KILL $$\n"},
                      MainProgramEnd{"CrashesWithACoreSignal", "kill -SEGV $$\n"},
                      // Its own child keeps none of the launcher's pipes open and lives on.
                      MainProgramEnd{"StartsAChildAndEndsAtOnce",
                                     "sleep 30 </dev/null >/dev/null 2>&1 &\n"
                                     "echo $! > \"$(dirname \"$0\")/../grandchild\"\n"}),
    CaseName<MainProgramEnd>);

TEST_F(LauncherFolderTest, MainProgramsOwnChildIsNotWaitedFor) {
  InstallScript(appFolder_,
                "sleep 30 </dev/null >/dev/null 2>&1 &\n"
                "echo $! > \"$(dirname \"$0\")/../grandchild\"\n");
  Launcher launcher(appFolder_);
  EXPECT_THAT(launcher.Click(), ElementsAreArray(kCleanRun));
  const pid_t grandchild = std::atoi(ReadText(base_ / "grandchild").c_str());
  ASSERT_GT(grandchild, 0);
  EXPECT_EQ(::kill(grandchild, 0), 0) << "the launcher waited for the whole process tree";
  ::kill(grandchild, SIGKILL);
}

// ---------------------------------------------------------------------------
// The main program starts, but the wait for its end fails: it may still run, so
// this is no end of a run. No second write, no return to Idle: the report with
// the system's reason, and the program ends with status 1.

// Makes every `call` system call of this process fail with `number`, the way the
// kernel fails it. Returns 0 or the reason it could not.
int FailEvery(long call, int number) {
#if defined(__x86_64__)
  constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
  return ENOSYS;
#endif
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned>(offsetof(seccomp_data, arch))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned>(offsetof(seccomp_data, nr))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1),
      BPF_STMT(BPF_RET | BPF_K,
               SECCOMP_RET_ERRNO | (static_cast<unsigned>(number) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) return errno;
  return 0;
}

TEST_F(LauncherFolderTest, AFailedWaitIsReportedWithTheSystemsReasonAndIsNoEndOfTheRun) {
  // The main program inherits the filter, so it must wait for nothing: shell
  // built-ins only. It marks that it ran.
  InstallScript(appFolder_, ": > \"${0%/*}/../ran\"\n");
  const int number = EINVAL;
  const Journal journal = InChild(
      [&] {
        if (const int reason = FailEvery(__NR_wait4, number)) {
          return Journal{"cannot make waits fail: " + std::string(std::strerror(reason))};
        }
        Launcher launcher(appFolder_);
        Journal result = launcher.Click();
        result.push_back(launcher.view.startEnabled ? "Start enabled" : "Start disabled");
        return result;
      },
      false);

  EXPECT_THAT(
      journal,
      ElementsAre("yield", "check: present", "disable Start", "show warning", "repaint", "write",
                  AllOf(StartsWith(ErrorReport(number)), HasSubstr(std::strerror(number)),
                        HasSubstr(runPath_.string())),
                  "end program 1", "Start disabled"));
  // Nothing waited for the main program; its mark is awaited here, so that the
  // folder is not removed from under it while it starts.
  EXPECT_TRUE(testing::WaitUntil([this] { return fs::exists(base_ / "ran"); }))
      << "the main program left no mark within 30 s";
}

// A kernel without process descriptors (before Linux 5.3), or a sandbox or tool
// that refuses them (valgrind 3.19 does): the launcher still waits for the main
// program's end, in waitpid alone, and the run goes on as ever. Only the window
// cannot answer screen readers meanwhile: its own wait is never called.
TEST_F(LauncherFolderTest, WithoutProcessDescriptorsTheRunStillWaitsForTheEnd) {
  // The shell waits for sleep with wait4, which the filter allows.
  InstallScript(appFolder_, "sleep 0.3\n: > \"${0%/*}/../ran\"\n");
  const Journal journal = InChild(
      [&] {
        if (const int reason = FailEvery(__NR_pidfd_open, ENOSYS)) {
          return Journal{"cannot refuse pidfd_open: " + std::string(std::strerror(reason))};
        }
        Launcher launcher(appFolder_);
        Journal result = launcher.Click();
        result.push_back(fs::exists(base_ / "ran") ? "ended before the return"
                                                   : "still running at the return");
        result.push_back("window waits: " + std::to_string(launcher.view.waits));
        return result;
      },
      false);
  EXPECT_THAT(journal,
              ElementsAre("yield", "check: present", "disable Start", "show warning", "repaint",
                          "write", "run", "write", "enable Start", "hide warning", "repaint",
                          "yield", "ended before the return", "window waits: 0"));
}

// ---------------------------------------------------------------------------
// The main program is present at the check and something else is there at the
// launch: a launch failure, reported after both writes and the return to Idle.

struct Replacement {
  const char* name;
  void (*replace)(const fs::path& runPath);
  int expectedNumber;
};

void PrintTo(const Replacement& replacement, std::ostream* out) { *out << replacement.name; }

class ReplacedAfterTheCheckTable : public LauncherFolderTest,
                                   public ::testing::WithParamInterface<Replacement> {};

TEST_P(ReplacedAfterTheCheckTable, IsALaunchFailureAfterBothWrites) {
  InstallStandIn(appFolder_);
  Launcher launcher(appFolder_);
  // The yield inside the presence check comes after the lookup has answered.
  launcher.view.onNextYield = [this] { GetParam().replace(runPath_); };

  const int number = GetParam().expectedNumber;
  EXPECT_THAT(launcher.Click(),
              ElementsAre("yield", "check: present", "disable Start", "show warning", "repaint",
                          "write", "run failed: " + std::to_string(number), "write", "enable Start",
                          "hide warning", "repaint", "yield",
                          AllOf(StartsWith(std::string("message: ") + kLaunchFailedMessage),
                                HasSubstr(std::strerror(number)))));
  EXPECT_FALSE(StandInStarted());
  EXPECT_THAT(ReadBytes(dataPath_), ElementsAreArray(DemoRecord()));
  EXPECT_TRUE(launcher.view.startEnabled);

  // With the program back in its place, Start works again.
  fs::remove_all(runPath_);
  InstallStandIn(appFolder_);
  EXPECT_THAT(launcher.Click(), ElementsAreArray(kCleanRun));
  EXPECT_THAT(StandInReport(), HasSubstr("arguments: [Demo]\nprogram: " + runPath_.string()));
}

INSTANTIATE_TEST_SUITE_P(
    Robustness, ReplacedAfterTheCheckTable,
    ::testing::Values(Replacement{"Removed", [](const fs::path& runPath) { fs::remove(runPath); },
                                  ENOENT},
                      Replacement{"ReplacedByAFolder",
                                  [](const fs::path& runPath) {
                                    fs::remove(runPath);
                                    fs::create_directory(runPath);
                                  },
                                  EACCES},
                      Replacement{"ReplacedByText",
                                  [](const fs::path& runPath) {
                                    fs::remove(runPath);
                                    WriteExecutable(runPath, "not a program\n");
                                  },
                                  ENOEXEC},
                      Replacement{"LostItsExecutePermission",
                                  [](const fs::path& runPath) {
                                    fs::permissions(runPath,
                                                    fs::perms::owner_read | fs::perms::owner_write);
                                  },
                                  EACCES},
                      Replacement{"ReplacedByADanglingLink",
                                  [](const fs::path& runPath) {
                                    fs::remove(runPath);
                                    fs::create_symlink("gone.run", runPath);
                                  },
                                  ENOENT},
                      Replacement{"ReplacedByAScriptWithoutItsInterpreter",
                                  [](const fs::path& runPath) {
                                    fs::remove(runPath);
                                    WriteExecutable(runPath, "#!/nonexistent/interpreter\n");
                                  },
                                  ENOENT}),
    CaseName<Replacement>);

}  // namespace
}  // namespace orvantis::robustness
