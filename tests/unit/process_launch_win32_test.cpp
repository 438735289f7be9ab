// The launch on Windows: the command line the program sees, the folders it runs
// from, the failures the system reports and the handles it leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <set>
#include <vector>

#include "import_slot_win32.h"
#include "process_launch.h"
#include "standin_core.h"
#include "test_support.h"
#include "win32_text.h"

namespace orvantis {
namespace {

using testing::CurrentDirectory;
using ::testing::HasSubstr;
using testing::ReadText;
using testing::ScopedVariable;
using testing::TempFolder;
using win32::ToUtf8;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The stand-in in a folder whose name has blanks and letters that no ANSI code
// page holds all of, with a copy of it waiting at the blank-separated prefix.
class LaunchWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(programFolder_);
    std::filesystem::copy_file(ORVANTIS_STANDIN_PATH, program_);
    // "...\Jürgen 日本\orvantis.run" split at its blank gives "...\Jürgen".
    std::filesystem::copy_file(ORVANTIS_STANDIN_PATH, folder_ / L"J\u00fcrgen.exe");
    std::filesystem::copy_file(ORVANTIS_STANDIN_PATH, folder_ / L"J\u00fcrgen");
  }

  std::string Report() const { return ReadText(log_); }

  TempFolder folder_{"orvantis-launch"};
  std::filesystem::path programFolder_ = folder_ / L"J\u00fcrgen \u65e5\u672c";
  std::filesystem::path program_ = programFolder_ / "orvantis.run";
  std::filesystem::path log_ = folder_ / "standin.log";
  ScopedVariable logVariable_{standin::kLogVariable, log_};
  ScopedVariable exitVariable_{standin::kExitAfterVariable, "0"};
};

TEST_F(LaunchWin32Test, CommandLineIsTheQuotedPathThenDemoAndNoPrefixEverRuns) {
  ASSERT_EQ(RunAndWait(program_, "Demo"), std::nullopt);
  const std::string report = Report();
  EXPECT_EQ(Count(report, "command line: "), 1u) << report;  // one program ran
  EXPECT_THAT(report, HasSubstr("command line: \"" + ToUtf8(program_.native()) + "\" Demo\n"));
  EXPECT_THAT(report, HasSubstr("arguments: [Demo]\n"));
  EXPECT_THAT(report, HasSubstr("program: " + ToUtf8(program_.native()) + "\n"));
}

TEST_F(LaunchWin32Test, ProgramInheritsTheLaunchersCurrentDirectoryNotItsOwnFolder) {
  const auto elsewhere = folder_ / L"elsewhere \u00e9\u65e5";
  std::filesystem::create_directory(elsewhere);
  {
    CurrentDirectory inElsewhere(elsewhere);
    ASSERT_EQ(RunAndWait(program_, "Demo"), std::nullopt);
  }
  EXPECT_THAT(Report(), HasSubstr("cwd: " + ToUtf8(elsewhere.native()) + "\n"));
}

TEST_F(LaunchWin32Test, ReturnsOnlyWhenTheProgramHasEnded) {
  ScopedVariable slow(standin::kExitAfterVariable, "600");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunAndWait(program_, "Demo"), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
}

// The values of this process's handles that name a process or a thread. Wine's
// GetProcessHandleCount always says 0, so each small handle value is asked
// instead; handle values are multiples of 4, handed out lowest first.
std::set<std::uintptr_t> ProcessAndThreadHandles() {
  std::set<std::uintptr_t> found;
  for (std::uintptr_t value = 4; value <= 0x4000; value += 4) {
    const auto handle = reinterpret_cast<HANDLE>(value);
    if (GetProcessId(handle) != 0 || GetThreadId(handle) != 0) found.insert(value);
  }
  return found;
}

// Process creation gives a handle to the process and one to its thread; each run
// must release both, or a launcher left open all day collects them.
TEST_F(LaunchWin32Test, LeavesNoProcessOrThreadHandleBehind) {
  // A first run, for whatever the system sets up once on a first process creation.
  ASSERT_EQ(RunAndWait(program_, "Demo"), std::nullopt);
  const std::set<std::uintptr_t> before = ProcessAndThreadHandles();
  for (int run = 0; run < 3; ++run) ASSERT_EQ(RunAndWait(program_, "Demo"), std::nullopt);
  const std::set<std::uintptr_t> after = ProcessAndThreadHandles();
  std::vector<std::uintptr_t> left;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(left));
  EXPECT_TRUE(left.empty()) << left.size() << " process or thread handles more after three runs";
  // The probe sees such handles: the test's own process and thread, opened here.
  const HANDLE self = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
  const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentThreadId());
  const std::set<std::uintptr_t> withOwn = ProcessAndThreadHandles();
  EXPECT_TRUE(withOwn.count(reinterpret_cast<std::uintptr_t>(self)));
  EXPECT_TRUE(withOwn.count(reinterpret_cast<std::uintptr_t>(thread)));
  CloseHandle(thread);
  CloseHandle(self);
}

// Waits of the test's own thread fail as the system fails one; GoogleTest waits on
// threads of its own and gets the system's wait.
class FailingWaits {
 private:
  using WaitFunction = DWORD(WINAPI*)(HANDLE, DWORD);

  static void* Prepare() {
    systemWait_ = reinterpret_cast<WaitFunction>(ImportedWaitForSingleObject);
    failingThread_ = GetCurrentThreadId();
    return reinterpret_cast<void*>(&WaitThatFails);
  }
  static DWORD WINAPI WaitThatFails(HANDLE handle, DWORD milliseconds) {
    if (GetCurrentThreadId() != failingThread_) return systemWait_(handle, milliseconds);
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }

  static inline WaitFunction systemWait_ = nullptr;
  static inline DWORD failingThread_ = 0;
  testing::ScopedImportReplacement replacement_{ImportedWaitForSingleObject, Prepare()};
};

TEST_F(LaunchWin32Test, AFailedWaitIsAnErrorWithTheSystemsNumberAndTextNotAnEnd) {
  {
    FailingWaits failing;
    try {
      (void)RunAndWait(program_, "Demo");
      ADD_FAILURE() << "a failed wait counted as the end of the program";
    } catch (const ProcessWaitError& error) {
      EXPECT_EQ(error.number(), ERROR_INVALID_HANDLE);
      EXPECT_THAT(error.description(), HasSubstr(win32::SystemMessage(ERROR_INVALID_HANDLE)));
      EXPECT_THAT(error.description(), HasSubstr(ToUtf8(program_.native())));
    }
  }
  // The program was started all the same. Nothing waited for it, so its report is
  // awaited here before the next run adds one of its own.
  ASSERT_TRUE(testing::WaitUntil([this] {
    const std::string report = Report();
    return Count(report, "arguments: [Demo]") == 1 && report.size() >= 2 &&
           report.compare(report.size() - 2, 2, "\n\n") == 0;
  })) << "no whole report from the program whose wait failed within 30 s: "
      << Report();
  // With the wait back, the next run is whole.
  ASSERT_EQ(RunAndWait(program_, "Demo"), std::nullopt);
  EXPECT_EQ(Count(Report(), "arguments: [Demo]"), 2u);
}

struct NotStartable {
  const char* name;
  void (*make)(const std::filesystem::path& path);
  DWORD expectedNumber;  // 0: systems differ (Windows says access denied, Wine invalid handle)
};

void PrintTo(const NotStartable& program, std::ostream* out) { *out << program.name; }

void MakeNothing(const std::filesystem::path&) {}
void MakeText(const std::filesystem::path& path) {
  testing::WriteBytes(path, {'h', 'e', 'l', 'l', 'o', '\r', '\n'});
}
void MakeDirectory(const std::filesystem::path& path) { std::filesystem::create_directory(path); }

class LaunchFailureWin32Table : public ::testing::TestWithParam<NotStartable> {};

TEST_P(LaunchFailureWin32Table, IsReportedWithTheSystemsNumberAndText) {
  TempFolder folder;
  const auto program = folder / "orvantis.run";
  GetParam().make(program);
  const auto failure = RunAndWait(program, "Demo");
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->number, 0);
  if (GetParam().expectedNumber != 0) {
    EXPECT_EQ(failure->number, static_cast<long>(GetParam().expectedNumber));
  }
  const std::string systemText = win32::SystemMessage(static_cast<DWORD>(failure->number));
  EXPECT_FALSE(failure->description.empty());
  EXPECT_THAT(failure->description, ::testing::Not(HasSubstr("%1")));
  if (systemText.find("%1") != std::string::npos) {
    // Appended rather than "\"" + ...: GCC 12 warns falsely (-Wrestrict) on that
    // insertion when fortified and inlined for 32-bit.
    std::string quotedProgram = "\"";
    quotedProgram += ToUtf8(program.native());
    quotedProgram += '"';
    EXPECT_THAT(failure->description, HasSubstr(quotedProgram));
  } else {
    EXPECT_EQ(failure->description, systemText);
  }
  EXPECT_THAT(failure->description, ::testing::Not(HasSubstr("\n")));
}

INSTANTIATE_TEST_SUITE_P(
    Win32, LaunchFailureWin32Table,
    ::testing::Values(NotStartable{"Missing", MakeNothing, ERROR_FILE_NOT_FOUND},
                      NotStartable{"NotAnImage", MakeText, ERROR_BAD_EXE_FORMAT},
                      NotStartable{"Directory", MakeDirectory, 0}),
    [](const ::testing::TestParamInfo<NotStartable>& failure) {
      return std::string(failure.param.name);
    });

}  // namespace
}  // namespace orvantis
