#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

#include "name_record_file.h"
#include "standin_core.h"
#include "start_window.h"
#include "test_support.h"

namespace orvantis {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string NameOf(const NativePath& path) {
  return std::filesystem::path(path.native()).filename().string();
}

// Everything the window and the services were asked to do, in order, as one list.
using Journal = std::vector<std::string>;

class FakeStartWindow final : public StartWindowView {
 public:
  explicit FakeStartWindow(Journal& journal) : journal_(journal) {}

  void EnableStart() override { Note("enable Start"), startEnabled = true; }
  void DisableStart() override { Note("disable Start"), startEnabled = false; }
  void ShowCloseWarning() override { Note("show warning"), warningShown = true; }
  void HideCloseWarning() override { Note("hide warning"), warningShown = false; }
  void RepaintNow() override { Note("repaint"); }
  void YieldToPendingEvents() override {
    Note("yield");
    DeliverPendingEvents();
  }
  // What the event loop does once a handler has returned.
  void DeliverPendingEvents() {
    if (onYield) std::exchange(onYield, nullptr)();
  }
  void ShowErrorMessage(const std::string& text) override {
    Note("message");
    messages.push_back(text);
  }
  long WaitForProcessEnd(ProcessEndSignal processEnd) override {
    Note("wait for end");
    return BlockUntilSignalled(processEnd);
  }
  void EndProgram(int status) override { Note("end program " + std::to_string(status)); }

  bool startEnabled = true;
  bool warningShown = true;
  std::vector<std::string> messages;
  std::function<void()> onYield;  // events pending until the next yield or return to the loop

 private:
  void Note(const std::string& call) { journal_.push_back(call); }
  Journal& journal_;
};

class FakeServices final : public LauncherServices {
 public:
  explicit FakeServices(Journal& journal) : journal_(journal) {}

  bool FileExists(const NativePath& path, StartWindowView& view) override {
    journal_.push_back("check " + NameOf(path));
    view.YieldToPendingEvents();
    return mainProgramPresent;
  }
  void WriteNameRecord(const NativePath& path) override {
    journal_.push_back("write " + NameOf(path));
    if (failingWrite != 0 && ++writes == failingWrite) {
      throw NameRecordError(13, "Permission denied: cannot open \"" + path.ToUtf8() + "\"");
    }
  }
  std::optional<LaunchFailure> RunAndWait(const NativePath& program, const std::string& argument,
                                          const ProcessEndWait&) override {
    journal_.push_back("run " + NameOf(program) + " " + argument);
    if (whileRunning) whileRunning();
    return launchFailure;
  }

  bool mainProgramPresent = true;
  int failingWrite = 0;  // 1 or 2 makes that write fail
  int writes = 0;
  std::optional<LaunchFailure> launchFailure;
  std::function<void()> whileRunning;

 private:
  Journal& journal_;
};

class StartSequenceTest : public ::testing::Test {
 protected:
  StartSequenceTest() { sequence.OnLoad(); }

  Journal journal;
  FakeStartWindow window{journal};
  FakeServices services{journal};
  StartSequence sequence{std::filesystem::path("/opt/Orvantis"), window, services};
};

TEST_F(StartSequenceTest, LoadHidesTheWarning) {
  EXPECT_THAT(journal, ElementsAre("hide warning"));
  EXPECT_FALSE(window.warningShown);
}

TEST_F(StartSequenceTest, PathsLieInTheLaunchersFolder) {
  EXPECT_EQ(sequence.RunPath().native(),
            (std::filesystem::path("/opt/Orvantis") / "orvantis.run").native());
  EXPECT_EQ(sequence.DataPath().native(),
            (std::filesystem::path("/opt/Orvantis") / "orvantis.dat").native());
}

TEST_F(StartSequenceTest, PresentMainProgramRunsBetweenTwoWritesInTheBusyState) {
  journal.clear();
  services.whileRunning = [&] {
    EXPECT_FALSE(window.startEnabled);
    EXPECT_TRUE(window.warningShown);
  };
  sequence.OnStartClicked();
  EXPECT_THAT(journal,
              ElementsAre("check orvantis.run", "yield", "disable Start", "show warning", "repaint",
                          "write orvantis.dat", "run orvantis.run Demo", "write orvantis.dat",
                          "enable Start", "hide warning", "repaint", "yield"));
  EXPECT_TRUE(window.startEnabled);
  EXPECT_FALSE(window.warningShown);
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(StartSequenceTest, MissingMainProgramShowsTheMessageAndTouchesNothing) {
  services.mainProgramPresent = false;
  for (int press = 0; press < 2; ++press) {
    journal.clear();
    sequence.OnStartClicked();
    EXPECT_THAT(journal, ElementsAre("check orvantis.run", "yield", "message"));
  }
  EXPECT_THAT(window.messages,
              ElementsAre("The Demo starter should be copied in the same folder than Orvantis "
                          "software",
                          "The Demo starter should be copied in the same folder than Orvantis "
                          "software"));
  EXPECT_TRUE(window.startEnabled);
}

TEST_F(StartSequenceTest, LaunchFailureIsReportedAfterBothWritesAndTheReturnToIdle) {
  services.launchFailure = LaunchFailure{8, "Exec format error"};
  journal.clear();
  sequence.OnStartClicked();
  EXPECT_THAT(journal,
              ElementsAre("check orvantis.run", "yield", "disable Start", "show warning", "repaint",
                          "write orvantis.dat", "run orvantis.run Demo", "write orvantis.dat",
                          "enable Start", "hide warning", "repaint", "yield", "message"));
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_THAT(window.messages[0], HasSubstr("The Orvantis software could not be started."));
  EXPECT_THAT(window.messages[0], HasSubstr("Exec format error"));
}

TEST_F(StartSequenceTest, FirstWriteFailingEndsTheProgramBeforeAnythingStarts) {
  services.failingWrite = 1;
  journal.clear();
  sequence.OnStartClicked();
  EXPECT_THAT(journal, ElementsAre("check orvantis.run", "yield", "disable Start", "show warning",
                                   "repaint", "write orvantis.dat", "message", "end program 1"));
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_THAT(window.messages[0], HasSubstr("13"));
  EXPECT_THAT(window.messages[0], HasSubstr("Permission denied"));
}

TEST_F(StartSequenceTest, SecondWriteFailingEndsTheProgramAfterTheRun) {
  services.failingWrite = 2;
  journal.clear();
  sequence.OnStartClicked();
  EXPECT_THAT(journal, ElementsAre("check orvantis.run", "yield", "disable Start", "show warning",
                                   "repaint", "write orvantis.dat", "run orvantis.run Demo",
                                   "write orvantis.dat", "message", "end program 1"));
}

TEST_F(StartSequenceTest, ClickDuringThePresenceChecksYieldStartsNoSecondRun) {
  window.onYield = [&] { sequence.OnStartClicked(); };
  sequence.OnStartClicked();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "run orvantis.run Demo"), 1);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "write orvantis.dat"), 2);
}

TEST_F(StartSequenceTest, ClicksQueuedDuringTheWaitStartNoSecondRunButALaterClickDoes) {
  // Clicks made while the window was blocked arrive at the yield after the return
  // to Idle, when Start is enabled again.
  services.whileRunning = [&] { window.onYield = [&] { sequence.OnStartClicked(); }; };
  sequence.OnStartClicked();
  window.DeliverPendingEvents();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "run orvantis.run Demo"), 1);

  services.whileRunning = nullptr;
  sequence.OnStartClicked();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "run orvantis.run Demo"), 2);
}

TEST(StartSequence, CloseDuringThePresenceChecksYieldEndsTheRunBeforeAnythingHappens) {
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present ? "main program present" : "main program missing");
    Journal closedJournal;
    FakeStartWindow closedWindow{closedJournal};
    FakeServices closedServices{closedJournal};
    closedServices.mainProgramPresent = present;
    StartSequence closing{std::filesystem::path("/opt/Orvantis"), closedWindow, closedServices};
    closedWindow.onYield = [&] { closing.OnWindowClosed(); };
    closing.OnStartClicked();
    // No write, no launch, no message over a window that is gone, no busy state.
    EXPECT_THAT(closedJournal, ElementsAre("check orvantis.run", "yield"));
  }
}

TEST_F(StartSequenceTest, CloseQueuedDuringTheWaitLetsTheRunFinishAndStillReportsItsFailure) {
  services.launchFailure = LaunchFailure{8, "Exec format error"};
  services.whileRunning = [&] { window.onYield = [&] { sequence.OnWindowClosed(); }; };
  journal.clear();
  sequence.OnStartClicked();
  EXPECT_THAT(journal,
              ElementsAre("check orvantis.run", "yield", "disable Start", "show warning", "repaint",
                          "write orvantis.dat", "run orvantis.run Demo", "write orvantis.dat",
                          "enable Start", "hide warning", "repaint", "yield", "message"));
}

// A session that ends for good while the main program runs may end the launcher
// before its wait returns: the record is written again at once, and once more
// after the wait should the launcher live on. At any other time the session's end
// writes nothing; a write that fails then is reported like any other.
TEST_F(StartSequenceTest, SessionEndingDuringTheWaitWritesTheRecordAtOnce) {
  services.whileRunning = [&] { sequence.OnSessionEnding(); };
  journal.clear();
  sequence.OnStartClicked();
  EXPECT_THAT(journal, ElementsAre("check orvantis.run", "yield", "disable Start", "show warning",
                                   "repaint", "write orvantis.dat", "run orvantis.run Demo",
                                   "write orvantis.dat", "write orvantis.dat", "enable Start",
                                   "hide warning", "repaint", "yield"));

  services.whileRunning = nullptr;
  window.onYield = [&] { sequence.OnSessionEnding(); };  // during the presence check
  journal.clear();
  sequence.OnStartClicked();
  sequence.OnSessionEnding();  // idle, after the run
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "write orvantis.dat"), 2);

  services.failingWrite = 2;  // counted from here: the session end's write
  services.whileRunning = [&] { sequence.OnSessionEnding(); };
  journal.clear();
  sequence.OnStartClicked();
  // The fake's end of the program returns; the real one does not.
  ASSERT_GE(journal.size(), 10u);
  EXPECT_THAT(Journal(journal.begin(), journal.begin() + 10),
              ElementsAre("check orvantis.run", "yield", "disable Start", "show warning", "repaint",
                          "write orvantis.dat", "run orvantis.run Demo", "write orvantis.dat",
                          "message", "end program 1"));
}

// Errors other than the record's reach the same report: number and description
// in the message box and on standard error, then the end with status 1.
TEST_F(StartSequenceTest, AnyErrorFromTheServicesIsReportedAndEndsTheProgram) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    std::string report;
  };
  const Case cases[] = {
      {"runtime_error", [] { throw std::runtime_error("lost the handle"); },
       "Run-time error 51: Internal error: lost the handle"},
      {"system_error", [] { throw std::system_error(ENOSPC, std::generic_category(), "waiting"); },
       "Run-time error " + std::to_string(ENOSPC) +
           ": waiting: " + std::generic_category().message(ENOSPC)},
      {"bad_alloc", [] { throw std::bad_alloc(); }, "Run-time error 7: Out of memory"},
      {"not an exception class", [] { throw 42; }, "Run-time error 51: Internal error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    window.messages.clear();
    services.whileRunning = c.fault;
    ::testing::internal::CaptureStderr();
    sequence.OnStartClicked();
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(journal, ElementsAre("check orvantis.run", "yield", "disable Start", "show warning",
                                     "repaint", "write orvantis.dat", "run orvantis.run Demo",
                                     "message", "end program 1"));
    EXPECT_THAT(window.messages, ElementsAre(c.report));
    EXPECT_EQ(stderrText, "OrvantisDemo: " + c.report + "\n");
  }
}

// The real presence check: a fault in a handler run by its yield is no missing
// main program; it ends the program with its own number and description.
TEST(StartSequence, AnErrorDuringThePresenceChecksYieldIsReportedNotTakenForAMissingProgram) {
  Journal journal;
  FakeStartWindow window{journal};
  SystemLauncherServices services;
  StartSequence sequence{std::filesystem::path("/nonexistent-orvantis"), window, services};
  window.onYield = [] { throw std::out_of_range("no such control"); };
  ::testing::internal::CaptureStderr();
  sequence.OnStartClicked();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "OrvantisDemo: Run-time error 51: Internal error: no such control\n");
  EXPECT_THAT(journal, ElementsAre("yield", "message", "end program 1"));
  EXPECT_THAT(window.messages, ElementsAre("Run-time error 51: Internal error: no such control"));
}

// The real services wait for the main program through the window, between the two
// writes, so that a window can keep answering screen readers while it runs.
TEST(StartSequence, SharedWaitGoesThroughTheWindow) {
  testing::TempFolder folder{"orvantis-sequence"};
  std::filesystem::copy_file(ORVANTIS_STANDIN_PATH, folder / "orvantis.run");
  testing::ScopedVariable headless(standin::kExitAfterVariable, "0");
  Journal journal;
  FakeStartWindow window{journal};
  SystemLauncherServices services;
  StartSequence sequence{folder.path(), window, services};
  sequence.OnStartClicked();
  EXPECT_THAT(journal,
              ElementsAre("yield", "disable Start", "show warning", "repaint", "wait for end",
                          "enable Start", "hide warning", "repaint", "yield"));
  EXPECT_EQ(standin::ReadFileBytes(folder / "orvantis.dat").size(), 5U);
}

TEST(RunEventHandler, KeepsEveryExceptionInsideAndReportsIt) {
  Journal journal;
  FakeStartWindow window{journal};
  bool ran = false;
  RunEventHandler(window, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(journal.empty());

  ::testing::internal::CaptureStderr();
  RunEventHandler(window, [] { throw std::out_of_range("no such control"); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "OrvantisDemo: Run-time error 51: Internal error: no such control\n");
  EXPECT_THAT(journal, ElementsAre("message", "end program 1"));
}

TEST(FormatRunTimeError, ShowsNumberAndDescription) {
  EXPECT_EQ(FormatRunTimeError(28, "No space left on device"),
            "Run-time error 28: No space left on device");
}

}  // namespace
}  // namespace orvantis
