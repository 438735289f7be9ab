// The Win32 start window itself: its creation, its end, a close that comes while
// the presence check yields, its wait for the main program and what that wait
// costs, the session's end during a run, and a change of the display's
// resolution; and its picture when scaling fails. The window is created but never
// shown.
#include "start_window_win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "embedded_assets.h"
#include "gdi_handles_win32.h"
#include "import_slot_win32.h"
#include "picture_win32.h"
#include "wait_answering_readers_win32.h"
#include "window_layout.h"

namespace orvantis {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int kStartId = 101;               // Command1's control id
constexpr int kWarningId = 102;             // LblClose's
constexpr UINT kGetDpiScaledSize = 0x02E4;  // WM_GETDPISCALEDSIZE, Windows 10's
const std::array<unsigned char, 15> kNotAPicture = {'n', 'o', 't', ' ', 'a', ' ',  'p', 'i',
                                                    'c', 't', 'u', 'r', 'e', '\r', '\n'};

// A named callback, not a lambda: on 32-bit Windows the callback must be stdcall,
// which a lambda does not convert to.
BOOL CALLBACK KeepIfForm1(HWND window, LPARAM result) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (std::wstring_view(name) != L"Form1") return TRUE;
  *reinterpret_cast<HWND*>(result) = window;
  return FALSE;
}

// The Form1 window of this thread, if there is one: other programs under the same
// Wine server may show theirs.
HWND FormWindow() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), KeepIfForm1, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Services that record what they were asked; the presence check posts a close of
// the window first, when told to, then yields like the real one.
class RecordingServices final : public LauncherServices {
 public:
  bool FileExists(const NativePath&, StartWindowView& view) override {
    if (closeBeforeYield) PostMessageW(FormWindow(), WM_CLOSE, 0, 0);
    view.YieldToPendingEvents();
    checkReturned = true;
    return true;
  }
  void WriteNameRecord(const NativePath&) override {
    ++writes;
    windowAtWrites.push_back(IsWindow(FormWindow()) != FALSE);
    if (onWrite) onWrite();
  }
  std::optional<LaunchFailure> RunAndWait(const NativePath&, const std::string&,
                                          const ProcessEndWait& wait) override {
    ++runs;
    if (duringRun) duringRun(wait);
    return std::nullopt;
  }

  bool closeBeforeYield = false;
  bool checkReturned = false;
  int writes = 0;
  int runs = 0;
  // Whether the window still existed at each write.
  std::vector<bool> windowAtWrites;
  // What the main program's run does with the window, if anything.
  std::function<void(const ProcessEndWait&)> duringRun;
  // What the test notes at each write, if anything.
  std::function<void()> onWrite;
};

// An event that another thread sets, standing for the main program's end.
class ProgramEnd {
 public:
  ProgramEnd() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~ProgramEnd() { CloseHandle(event_); }
  ProgramEnd(const ProgramEnd&) = delete;
  ProgramEnd& operator=(const ProgramEnd&) = delete;
  HANDLE Handle() const { return event_; }

 private:
  HANDLE event_;
};

// Another thread, as a screen reader or another program is: it sends `message` to
// `window` and then ends the program. A window that does not answer while it waits
// keeps the sender waiting for good; the sender gives up after 5 s.
struct SentDuringTheWait {
  bool answered = false;
  void Run(HWND window, UINT message, HANDLE programEnd) {
    DWORD_PTR result = 0;
    answered = SendMessageTimeoutW(window, message, 0, 0, SMTO_BLOCK, 5000, &result) != 0;
    SetEvent(programEnd);
  }
};

// Takes the quit a test left in this thread's queue; says whether there was one.
std::optional<WPARAM> TakeQuit() {
  MSG message{};
  if (!PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return std::nullopt;
  return message.wParam;
}

class StartWindowWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    TakeQuit();
  }
  void TearDown() override {
    TakeQuit();
    CoUninitialize();
  }

  RecordingServices services;
  std::span<const unsigned char> picture{assets::kBackgroundJpeg, assets::kBackgroundJpegSize};
};

// When WM_CREATE fails, Windows destroys the window, with WM_DESTROY, before
// CreateWindowEx returns; Wine frees it without one. This procedure, put in the
// class's place, does what Windows does, so that the tests see what Windows users
// would see.
WNDPROC formProcedure = nullptr;

LRESULT CALLBACK DestroyLikeWindows(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallWindowProcW(formProcedure, window, message, wParam, lParam);
  if (message == WM_CREATE && result == -1) {
    CallWindowProcW(formProcedure, window, WM_DESTROY, 0, 0);
  }
  return result;
}

// Puts DestroyLikeWindows in the Form1 class, once, through a window of the class.
void DestroyFailedWindowsLikeWindows(RecordingServices& services,
                                     std::span<const unsigned char> picture) {
  if (formProcedure) return;
  Form1 form(std::filesystem::path("C:\\Orvantis"), services, picture);
  ASSERT_EQ(form.Create(GetModuleHandleW(nullptr)), std::nullopt);
  const HWND window = FormWindow();
  formProcedure = reinterpret_cast<WNDPROC>(
      SetClassLongPtrW(window, GCLP_WNDPROC, reinterpret_cast<LONG_PTR>(DestroyLikeWindows)));
  ASSERT_NE(formProcedure, nullptr);
}

// The start-up report is shown right after Create returns: a quit in the queue
// then would close that message box at once, on Windows.
TEST_F(StartWindowWin32, FailedCreationSaysWhatFailedAndLeavesNoQuitPending) {
  DestroyFailedWindowsLikeWindows(services, picture);
  TakeQuit();
  Form1 form(std::filesystem::path("C:\\Orvantis"), services, kNotAPicture);
  SetLastError(ERROR_SUCCESS);
  const std::optional<std::string> failure = form.Create(GetModuleHandleW(nullptr));
  ASSERT_TRUE(failure.has_value());
  EXPECT_THAT(*failure, StartsWith("the picture: "));
  EXPECT_THAT(*failure, HasSubstr("(0x8"));  // the decoder's own result, a failure code
  EXPECT_EQ(TakeQuit(), std::nullopt) << "a quit is pending when the failure is reported";
}

TEST_F(StartWindowWin32, CreatedWindowEndsTheProgramWhenClosed) {
  {
    Form1 form(std::filesystem::path("C:\\Orvantis"), services, picture);
    ASSERT_EQ(form.Create(GetModuleHandleW(nullptr)), std::nullopt);
    EXPECT_EQ(TakeQuit(), std::nullopt);
    const HWND window = FormWindow();
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(form.RunMessageLoop(), 0);
    EXPECT_EQ(FormWindow(), nullptr);
  }
  EXPECT_EQ(services.writes + services.runs, 0);
}

TEST_F(StartWindowWin32, CloseDuringThePresenceChecksYieldEndsTheRunThenTheLoop) {
  Form1 form(std::filesystem::path("C:\\Orvantis"), services, picture);
  ASSERT_EQ(form.Create(GetModuleHandleW(nullptr)), std::nullopt);
  const HWND window = FormWindow();
  ASSERT_NE(window, nullptr);
  services.closeBeforeYield = true;
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(kStartId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, kStartId)));
  // The handler came back: the program was not ended from inside the yield.
  EXPECT_TRUE(services.checkReturned);
  EXPECT_EQ(services.writes, 0);
  EXPECT_EQ(services.runs, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(form.RunMessageLoop(), 0);  // ends on the quit the yield took
}

// The wait answers what other threads and processes send (a reader's question) and
// leaves what was posted (the user's input) in the queue for after the run.
TEST_F(StartWindowWin32, WaitAnswersSentMessagesAndLeavesPostedOnesQueued) {
  Form1 form(std::filesystem::path("C:\\Orvantis"), services, picture);
  ASSERT_EQ(form.Create(GetModuleHandleW(nullptr)), std::nullopt);
  const HWND window = FormWindow();
  ASSERT_NE(window, nullptr);
  const HWND start = GetDlgItem(window, kStartId);
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(kStartId, BN_CLICKED),
               reinterpret_cast<LPARAM>(start));
  ProgramEnd programEnd;
  SentDuringTheWait reader;
  std::thread other([&] { reader.Run(window, WM_GETTEXTLENGTH, programEnd.Handle()); });
  const long waited = form.WaitForProcessEnd(programEnd.Handle());
  other.join();
  EXPECT_EQ(waited, 0);
  EXPECT_TRUE(reader.answered) << "the message sent during the wait was not answered";
  MSG click{};
  EXPECT_TRUE(PeekMessageW(&click, window, WM_COMMAND, WM_COMMAND, PM_REMOVE))
      << "the click posted before the wait is no longer queued";
  EXPECT_EQ(services.runs, 0) << "the posted click was handled during the wait";
}

TEST_F(StartWindowWin32, AFailedWaitIsTheSystemsNumber) {
  Form1 form(std::filesystem::path("C:\\Orvantis"), services, picture);
  ASSERT_EQ(form.Create(GetModuleHandleW(nullptr)), std::nullopt);
  EXPECT_EQ(form.WaitForProcessEnd(nullptr), ERROR_INVALID_HANDLE);
}

// A close that another program sends while the main program runs is answered at
// once, but the window stays until the run's second write, and goes after it.
TEST_F(StartWindowWin32, CloseSentDuringTheRunWaitsForTheSecondWrite) {
  Form1 form(std::filesystem::path("C:\\Orvantis"), services, picture);
  ASSERT_EQ(form.Create(GetModuleHandleW(nullptr)), std::nullopt);
  const HWND window = FormWindow();
  ASSERT_NE(window, nullptr);
  SentDuringTheWait closer;
  long waited = -1;
  services.duringRun = [&](const ProcessEndWait& wait) {
    ProgramEnd programEnd;
    std::thread other([&] { closer.Run(window, WM_CLOSE, programEnd.Handle()); });
    waited = wait(programEnd.Handle());
    other.join();
  };
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(kStartId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, kStartId)));
  EXPECT_EQ(waited, 0);
  EXPECT_TRUE(closer.answered) << "the close sent during the wait was not answered";
  EXPECT_EQ(services.runs, 1);
  EXPECT_EQ(services.windowAtWrites, (std::vector<bool>{true, true}))
      << "the window was gone before a write";
  EXPECT_FALSE(IsWindow(window)) << "the close was lost";
  EXPECT_EQ(form.RunMessageLoop(), 0);
}

// The CPU time the calling thread has used so far, in seconds.
double ThreadCpuSeconds() {
  FILETIME created{}, exited{}, kernel{}, user{};
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  const auto seconds = [](const FILETIME& time) {
    return static_cast<double>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) |
                               time.dwLowDateTime) /
           1e7;
  };
  return seconds(kernel) + seconds(user);
}

// The user clicks and types while the main program runs. The wait leaves that input
// queued, and must not wake for it over and over: a wait woken by input it does not
// take spins until the program ends. The bound holds such a spin (about a second
// of CPU in these 3 s) from a wait that sleeps (near zero), with room for a loaded
// machine; it is no speed goal.
TEST_F(StartWindowWin32, InputPostedDuringTheRunLeavesTheWaitAsleep) {
  Form1 form(std::filesystem::path("C:\\Orvantis"), services, picture);
  ASSERT_EQ(form.Create(GetModuleHandleW(nullptr)), std::nullopt);
  const HWND window = FormWindow();
  ASSERT_NE(window, nullptr);
  constexpr double kCpuBoundSeconds = 0.2;
  double cpuDuringTheWait = -1;
  long waited = -1;
  services.duringRun = [&](const ProcessEndWait& wait) {
    ProgramEnd programEnd;
    std::thread user([&] {
      Sleep(100);  // the wait has begun
      // A point of the window where no control lies.
      const LPARAM inTheWindow = MAKELPARAM(380, 360);
      PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, inTheWindow);
      PostMessageW(window, WM_LBUTTONUP, 0, inTheWindow);
      PostMessageW(window, WM_KEYDOWN, 'A', 1);
      PostMessageW(window, WM_KEYUP, 'A', 1);
      Sleep(2900);
      SetEvent(programEnd.Handle());
    });
    const double before = ThreadCpuSeconds();
    waited = wait(programEnd.Handle());
    cpuDuringTheWait = ThreadCpuSeconds() - before;
    // Still queued: the wait took none of it.
    MSG input{};
    EXPECT_TRUE(PeekMessageW(&input, window, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
    EXPECT_TRUE(PeekMessageW(&input, window, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    user.join();
  };
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(kStartId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, kStartId)));
  EXPECT_EQ(waited, 0);
  EXPECT_GE(cpuDuringTheWait, 0.0);
  EXPECT_LT(cpuDuringTheWait, kCpuBoundSeconds)
      << "the wait used " << cpuDuringTheWait << " s of CPU in 3 s with input queued";
}

// A limited wait gives up when its time is over, counted from its start, and
// answers what is sent meanwhile. Readers keep asking, more often than the limit: a
// wait that started its time over at each answer would last as long as they ask.
TEST_F(StartWindowWin32, LimitedWaitAnswersSentMessagesAndGivesUpOnTime) {
  Form1 form(std::filesystem::path("C:\\Orvantis"), services, picture);
  ASSERT_EQ(form.Create(GetModuleHandleW(nullptr)), std::nullopt);
  const HWND window = FormWindow();
  ASSERT_NE(window, nullptr);
  constexpr DWORD kLimit = 600;
  constexpr ULONGLONG kAskingFor = 6000;  // ten limits
  ProgramEnd neverEnds;
  ProgramEnd readersDone;
  std::atomic<bool> waitOver = false;
  std::atomic<int> answered = 0;
  std::thread readers([&] {
    const ULONGLONG asking = GetTickCount64();
    for (UINT message = WM_NULL; !waitOver && GetTickCount64() - asking < kAskingFor;
         message = message == WM_NULL ? WM_GETOBJECT : WM_NULL) {
      Sleep(50);
      DWORD_PTR result = 0;
      if (SendMessageTimeoutW(window, message, 0, OBJID_CLIENT, SMTO_BLOCK, 5000, &result)) {
        ++answered;
      }
    }
    SetEvent(readersDone.Handle());
  });
  const ULONGLONG start = GetTickCount64();
  const long waited = win32::accessibility::WaitAnsweringSentMessages(neverEnds.Handle(), kLimit);
  const ULONGLONG spent = GetTickCount64() - start;
  waitOver = true;
  // The readers' last message is answered, not left to time out.
  win32::accessibility::WaitAnsweringSentMessages(readersDone.Handle(), 10000);
  readers.join();
  EXPECT_EQ(waited, static_cast<long>(WAIT_TIMEOUT));
  EXPECT_GE(answered.load(), 3) << "the readers' messages were not answered during the wait";
  EXPECT_GE(spent, kLimit - 10);  // the system's tick is coarser than a millisecond
  // Room for a loaded machine, and far below the readers' 6 s.
  EXPECT_LT(spent, 3 * ULONGLONG{kLimit})
      << "the wait lasted " << spent << " ms: the messages answered started the time over";
}

// What the window tells the system about holding the session's end. Wine keeps no
// reason (its functions answer that they are not implemented), so the window's
// calls are taken here, as Windows takes them.
class ShutdownReasons {
 public:
  ShutdownReasons() {
    created.clear();
    destroyed.clear();
  }
  static inline std::vector<std::pair<HWND, std::wstring>> created;
  static inline std::vector<HWND> destroyed;

 private:
  static BOOL WINAPI Create(HWND window, LPCWSTR reason) {
    created.emplace_back(window, reason ? reason : L"");
    return TRUE;
  }
  static BOOL WINAPI Destroy(HWND window) {
    destroyed.push_back(window);
    return TRUE;
  }
  testing::ScopedImportReplacement create_{ImportedShutdownBlockReasonCreate,
                                           reinterpret_cast<void*>(&Create)};
  testing::ScopedImportReplacement destroy_{ImportedShutdownBlockReasonDestroy,
                                            reinterpret_cast<void*>(&Destroy)};
};

// Outside a run the session ends as it would without the launcher. During the run
// the window asks it to wait, gives the warning as the reason, and withdraws the
// reason when the run is over; a session end that is called off writes nothing.
TEST_F(StartWindowWin32, SessionEndIsHeldDuringTheRunWithTheWarningAsItsReason) {
  ShutdownReasons reasons;
  Form1 form(std::filesystem::path("C:\\Orvantis"), services, picture);
  ASSERT_EQ(form.Create(GetModuleHandleW(nullptr)), std::nullopt);
  const HWND window = FormWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_NE(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), FALSE) << "idle, the session waits";
  EXPECT_TRUE(reasons.created.empty());
  SendMessageW(window, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(services.writes, 0) << "idle, the session's end wrote the record";

  std::optional<LRESULT> duringTheRun;
  std::vector<HWND> destroyedDuringTheRun;
  services.duringRun = [&](const ProcessEndWait& wait) {
    ProgramEnd programEnd;
    std::thread system([&] {
      DWORD_PTR result = 0;
      if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 5000, &result)) {
        duringTheRun = static_cast<LRESULT>(result);
      }
      // Another program said no, or the user cancelled: the session goes on.
      SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, 0, SMTO_BLOCK, 5000, &result);
      SetEvent(programEnd.Handle());
    });
    EXPECT_EQ(wait(programEnd.Handle()), 0);
    system.join();
    destroyedDuringTheRun = reasons.destroyed;
  };
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(kStartId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, kStartId)));
  ASSERT_TRUE(duringTheRun.has_value()) << "the session's end was not answered during the run";
  EXPECT_EQ(*duringTheRun, FALSE) << "the session did not wait for the run";
  ASSERT_EQ(reasons.created.size(), 1u);
  EXPECT_EQ(reasons.created[0].first, window);
  EXPECT_EQ(reasons.created[0].second, L"Do not close me !");
  EXPECT_TRUE(destroyedDuringTheRun.empty()) << "the reason was withdrawn before the run ended";
  EXPECT_EQ(reasons.destroyed, std::vector<HWND>{window});
  EXPECT_EQ(services.writes, 2);

  EXPECT_NE(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), FALSE) << "idle again";
  EXPECT_EQ(reasons.created.size(), 1u);
  SendMessageW(window, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(services.writes, 2) << "after the run, the session's end wrote the record";
}

// The waits of the window's thread with a time limit (the session end's wait for
// the main program; the run's own wait has none), each as the number of writes
// `services` had made before it. Every wait goes on to the system's function.
class LimitedWaits {
 public:
  explicit LimitedWaits(const RecordingServices& services) {
    services_ = &services;
    writesBefore.clear();
  }
  ~LimitedWaits() { services_ = nullptr; }
  LimitedWaits(const LimitedWaits&) = delete;
  LimitedWaits& operator=(const LimitedWaits&) = delete;
  static inline std::vector<int> writesBefore;

 private:
  using WaitFunction = DWORD(WINAPI*)(DWORD, const HANDLE*, BOOL, DWORD, DWORD);
  static void* Prepare() {
    systemWait_ = reinterpret_cast<WaitFunction>(ImportedMsgWaitForMultipleObjects);
    windowThread_ = GetCurrentThreadId();
    return reinterpret_cast<void*>(&Wait);
  }
  static DWORD WINAPI Wait(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds,
                           DWORD wakeMask) {
    if (GetCurrentThreadId() == windowThread_ && milliseconds != INFINITE && services_) {
      writesBefore.push_back(services_->writes);
    }
    return systemWait_(count, handles, all, milliseconds, wakeMask);
  }
  static inline WaitFunction systemWait_ = nullptr;
  static inline DWORD windowThread_ = 0;
  static inline const RecordingServices* services_ = nullptr;
  testing::ScopedImportReplacement replacement_{ImportedMsgWaitForMultipleObjects, Prepare()};
};

// The session ends for good while the main program runs; from then on the system
// may end the launcher at any moment. The record is written at once, before any
// wait for the main program; then the window waits for the main program, which
// has a session end of its own, and writes again once it has ended; only then does
// it answer. The sequence's own write follows, the launcher still being there.
TEST_F(StartWindowWin32, SessionEndDuringTheRunWritesAtOnceAndAgainAfterTheProgramsEnd) {
  Form1 form(std::filesystem::path("C:\\Orvantis"), services, picture);
  ASSERT_EQ(form.Create(GetModuleHandleW(nullptr)), std::nullopt);
  const HWND window = FormWindow();
  ASSERT_NE(window, nullptr);
  std::atomic<bool> programEnded = false;
  std::vector<int> programEndedAtWrites;  // 0 or 1 for each write
  services.onWrite = [&] { programEndedAtWrites.push_back(programEnded ? 1 : 0); };
  std::optional<LRESULT> answer;
  bool programHadEndedAtTheAnswer = false;
  int writesAtTheAnswer = -1;
  LimitedWaits waits(services);
  services.duringRun = [&](const ProcessEndWait& wait) {
    ProgramEnd programEnd;
    std::thread program([&] {
      Sleep(500);
      programEnded = true;
      SetEvent(programEnd.Handle());
    });
    std::thread system([&] {
      DWORD_PTR result = 0;
      if (SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, 0, SMTO_BLOCK, 8000, &result)) {
        answer = static_cast<LRESULT>(result);
        programHadEndedAtTheAnswer = programEnded;
        writesAtTheAnswer = services.writes;
      }
    });
    EXPECT_EQ(wait(programEnd.Handle()), 0);
    program.join();
    system.join();
  };
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(kStartId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, kStartId)));
  ASSERT_TRUE(answer.has_value()) << "the session's end was not answered within 8 s";
  ASSERT_FALSE(LimitedWaits::writesBefore.empty()) << "the session's end waited for nothing";
  EXPECT_EQ(LimitedWaits::writesBefore.front(), 2)
      << "the session's end waited for the main program before it wrote the record";
  EXPECT_TRUE(programHadEndedAtTheAnswer) << "answered before the main program ended";
  EXPECT_EQ(writesAtTheAnswer, 3) << "answered before the record was written again";
  // The run's write, the session end's at once and after the program's end, and
  // the run's after the wait.
  EXPECT_EQ(programEndedAtWrites, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(services.windowAtWrites, (std::vector<bool>{true, true, true, true}));
}

// Where a control is, in its window's client coordinates.
RECT PlaceOf(HWND window, int id) {
  RECT rect{};
  GetWindowRect(GetDlgItem(window, id), &rect);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

LONG FontHeightOf(HWND window, int id) {
  const auto font = reinterpret_cast<HFONT>(SendDlgItemMessageW(window, id, WM_GETFONT, 0, 0));
  LOGFONTW description{};
  if (!font || !GetObjectW(font, sizeof description, &description)) return 0;
  return description.lfHeight;
}

// The window moved to a monitor of another scale: the system's message with the new
// resolution and a suggested frame must give the whole layout at that resolution.
TEST_F(StartWindowWin32, DpiChangeLaysTheWindowOutAgainInTheSuggestedFrame) {
  Form1 form(std::filesystem::path("C:\\Orvantis"), services, picture);
  ASSERT_EQ(form.Create(GetModuleHandleW(nullptr)), std::nullopt);
  const HWND window = FormWindow();
  ASSERT_NE(window, nullptr);
  struct Case {
    int dpi;
    SIZE client;
    RECT start, warning;  // left, top, right, bottom
    LONG startFont, warningFont;
  };
  // To 150 % and 200 %, then back to 100 %.
  const Case cases[] = {
      {144, {600, 575}, {354, 342, 464, 410}, {348, 42, 566, 80}, -20, -24},
      {192, {800, 766}, {472, 456, 618, 546}, {464, 56, 754, 106}, -26, -32},
      {96, {400, 383}, {236, 228, 309, 273}, {232, 28, 377, 53}, -13, -16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    RECT suggested = {40 + c.dpi, 30, 40 + c.dpi + c.client.cx, 30 + c.client.cy};
    AdjustWindowRectEx(&suggested, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                 reinterpret_cast<LPARAM>(&suggested));

    RECT frame{}, client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    EXPECT_TRUE(EqualRect(&frame, &suggested)) << "the window is not in the suggested frame";
    EXPECT_EQ(client.right, c.client.cx);
    EXPECT_EQ(client.bottom, c.client.cy);
    const RECT start = PlaceOf(window, kStartId);
    const RECT warning = PlaceOf(window, kWarningId);
    EXPECT_TRUE(EqualRect(&start, &c.start)) << "Start at " << start.left << "," << start.top << ","
                                             << start.right << "," << start.bottom;
    EXPECT_TRUE(EqualRect(&warning, &c.warning))
        << "the warning at " << warning.left << "," << warning.top << "," << warning.right << ","
        << warning.bottom;
    EXPECT_EQ(FontHeightOf(window, kStartId), c.startFont);
    EXPECT_EQ(FontHeightOf(window, kWarningId), c.warningFont);
  }
}

// The borders of a window of `window`'s style at `dpi`, as Windows 10 gives them
// (the system's own metrics where it lacks the function).
SIZE BordersAt(HWND window, int dpi) {
  using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  const auto adjustForDpi = reinterpret_cast<AdjustForDpi>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  const auto extendedStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  RECT frame = {0, 0, 0, 0};
  if (adjustForDpi) {
    adjustForDpi(&frame, style, FALSE, extendedStyle, static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
  }
  return {frame.right - frame.left, frame.bottom - frame.top};
}

// Before a move to a monitor of another scale the system asks for the window's
// frame there: inside its borders at that resolution must be the layout's client
// area, to the pixel. A frame scaled as a whole, the system's own guess, misses it
// at 120 and 168 dpi. Wine keeps a window's borders at the system's resolution,
// so only there does the window itself show the answer's client area.
TEST_F(StartWindowWin32, DpiScaledSizeIsTheFrameOfTheLayoutsClientArea) {
  Form1 form(std::filesystem::path("C:\\Orvantis"), services, picture);
  ASSERT_EQ(form.Create(GetModuleHandleW(nullptr)), std::nullopt);
  const HWND window = FormWindow();
  ASSERT_NE(window, nullptr);
  for (const int dpi : {120, 144, 168, 192, kDesignDpi}) {
    SCOPED_TRACE(dpi);
    SIZE frame = {1, 1};
    ASSERT_TRUE(SendMessageW(window, kGetDpiScaledSize, static_cast<WPARAM>(dpi),
                             reinterpret_cast<LPARAM>(&frame)))
        << "the window left the frame to the system";
    const StartWindowLayout layout = LayoutForDpi(dpi);
    const SIZE borders = BordersAt(window, dpi);
    EXPECT_EQ(frame.cx - borders.cx, layout.clientWidth);
    EXPECT_EQ(frame.cy - borders.cy, layout.clientHeight);
  }
  // At the system's resolution, the window put in the answered frame.
  HDC screen = GetDC(nullptr);
  const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  SIZE frame{};
  SendMessageW(window, kGetDpiScaledSize, static_cast<WPARAM>(systemDpi),
               reinterpret_cast<LPARAM>(&frame));
  RECT answered = {30, 20, 30 + frame.cx, 20 + frame.cy};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(systemDpi, systemDpi),
               reinterpret_cast<LPARAM>(&answered));
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, LayoutForDpi(systemDpi).clientWidth);
  EXPECT_EQ(client.bottom, LayoutForDpi(systemDpi).clientHeight);
}

// A 32-bit top-down bitmap of `width` x `height`, all magenta (a colour the picture
// lacks), selected into a memory device context, whose pixels can be read straight.
class MarkedCanvas {
 public:
  static constexpr DWORD kMark = 0xFF00FFu;
  MarkedCanvas(int width, int height) : width_(width) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap_ = win32::GdiObject<HBITMAP>(
        CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    pixels_ = static_cast<const DWORD*>(bits);
    if (pixels_) {
      std::fill_n(static_cast<DWORD*>(bits),
                  static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kMark);
    }
    selection_.emplace(dc_.Get(), bitmap_.Get());
  }
  HDC Dc() const { return dc_.Get(); }
  bool IsMarked(int x, int y) const {
    GdiFlush();
    return (pixels_[static_cast<std::size_t>(y * width_ + x)] & 0xFFFFFFu) == kMark;
  }
  bool Ready() const { return pixels_ != nullptr; }

 private:
  int width_;
  win32::MemoryDc dc_{nullptr};
  win32::GdiObject<HBITMAP> bitmap_;
  const DWORD* pixels_ = nullptr;
  std::optional<win32::Selection> selection_;
};

// When the scaled picture cannot be made, the decoded one is drawn at its own size,
// and nothing is drawn beyond it; when it can, the scaled one fills its place.
TEST_F(StartWindowWin32, PictureIsDrawnAtItsOwnSizeWhenScalingFails) {
  win32::Picture decoded;
  ASSERT_EQ(decoded.Load(picture), std::nullopt);
  const SIZE own = decoded.DecodedSize();
  ASSERT_EQ(own.cx, 398);
  ASSERT_EQ(own.cy, 385);
  struct Case {
    const char* name;
    LayoutRect place;
    bool scales;
    SIZE drawn;
  };
  const Case cases[] = {
      // Far more pixels than any system gives one bitmap.
      {"too large to scale", {0, 0, 60000, 60000}, false, own},
      {"150 %", {0, 0, 597, 578}, true, {597, 578}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decoded.ScaleTo({c.place.width, c.place.height}), c.scales);
    const SIZE drawn = decoded.DrawnSize(c.place);
    EXPECT_EQ(drawn.cx, c.drawn.cx);
    EXPECT_EQ(drawn.cy, c.drawn.cy);
    MarkedCanvas canvas(640, 640);
    ASSERT_TRUE(canvas.Ready());
    decoded.Draw(canvas.Dc(), c.place);
    // Drawn up to its corners, and nothing beyond them.
    EXPECT_FALSE(canvas.IsMarked(0, 0));
    EXPECT_FALSE(canvas.IsMarked(c.drawn.cx - 1, c.drawn.cy - 1));
    EXPECT_TRUE(canvas.IsMarked(c.drawn.cx, 0)) << "drawn past the picture's right edge";
    EXPECT_TRUE(canvas.IsMarked(0, c.drawn.cy)) << "drawn past the picture's bottom edge";
  }
}

// What SystemParametersInfoW answers about high contrast, in the place of the
// system's answer, which under Wine is always off. It checks the sizes as Windows
// does; every other question goes on to the system.
class HighContrastAnswers {
 public:
  HighContrastAnswers() { on = false; }
  static inline bool on = false;

 private:
  using AskFunction = BOOL(WINAPI*)(UINT, UINT, void*, UINT);
  static void* Prepare() {
    systemAsk_ = reinterpret_cast<AskFunction>(ImportedSystemParametersInfoW);
    return reinterpret_cast<void*>(&Ask);
  }
  static BOOL WINAPI Ask(UINT action, UINT size, void* value, UINT update) {
    if (action != SPI_GETHIGHCONTRAST) return systemAsk_(action, size, value, update);
    auto* highContrast = static_cast<HIGHCONTRASTW*>(value);
    if (!highContrast || size != sizeof *highContrast ||
        highContrast->cbSize != sizeof *highContrast) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The other flags are set either way: only HCF_HIGHCONTRASTON says it is on.
    highContrast->dwFlags =
        HCF_AVAILABLE | HCF_HOTKEYAVAILABLE | HCF_CONFIRMHOTKEY | (on ? HCF_HIGHCONTRASTON : 0);
    highContrast->lpszDefaultScheme = nullptr;
    return TRUE;
  }
  static inline AskFunction systemAsk_ = nullptr;
  testing::ScopedImportReplacement replacement_{ImportedSystemParametersInfoW, Prepare()};
};

// The system's colours set for the life of the object, and put back after it: they
// are the whole session's, and other windows of this Wine prefix draw with them.
class SystemColours {
 public:
  SystemColours() {
    for (std::size_t index = 0; index < kElements.size(); ++index) {
      saved_[index] = GetSysColor(kElements[index]);
    }
  }
  ~SystemColours() {
    SetSysColors(static_cast<int>(kElements.size()), kElements.data(), saved_.data());
  }
  SystemColours(const SystemColours&) = delete;
  SystemColours& operator=(const SystemColours&) = delete;
  // Returns whether the system took them.
  bool Set(COLORREF window, COLORREF windowText) {
    const std::array<COLORREF, 2> values = {window, windowText};
    return SetSysColors(static_cast<int>(kElements.size()), kElements.data(), values.data()) &&
           GetSysColor(COLOR_WINDOW) == window && GetSysColor(COLOR_WINDOWTEXT) == windowText;
  }

 private:
  static constexpr std::array<int, 2> kElements = {COLOR_WINDOW, COLOR_WINDOWTEXT};
  std::array<COLORREF, 2> saved_{};
};

// The colours the window gives the warning (WM_CTLCOLORSTATIC) and the colour its
// background is erased with (WM_ERASEBKGND), read from a bitmap they draw into.
struct DrawnColours {
  COLORREF warningText;
  COLORREF warningBackground;
  COLORREF background;
};

DrawnColours ColoursDrawnBy(HWND window) {
  win32::MemoryDc context(nullptr);
  win32::GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(win32::WindowDc(nullptr).Get(), 8, 8));
  win32::Selection selected(context.Get(), bitmap.Get());
  const auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(context.Get()),
                   reinterpret_cast<LPARAM>(GetDlgItem(window, kWarningId))));
  DrawnColours drawn{GetTextColor(context.Get()), GetBkColor(context.Get()), CLR_INVALID};
  const RECT all = {0, 0, 8, 8};
  FillRect(context.Get(), &all, brush);
  EXPECT_EQ(GetPixel(context.Get(), 4, 4), drawn.warningBackground) << "the warning's brush";
  SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(context.Get()), 0);
  drawn.background = GetPixel(context.Get(), 4, 4);
  return drawn;
}

// The launcher's own question (SPI_GETHIGHCONTRAST) decides, and the system's
// colours are ones that neither the form's white nor its red could pass for, nor
// each other.
TEST_F(StartWindowWin32, HighContrastTakesTheSystemsWindowColoursAndFollowsEachChange) {
  HighContrastAnswers highContrast;
  SystemColours system;
  const COLORREF windowColour = RGB(0x20, 0x40, 0x60);
  const COLORREF windowText = RGB(0xE0, 0xC0, 0x10);
  ASSERT_TRUE(system.Set(windowColour, windowText)) << "the system's colours could not be set";
  Form1 form(std::filesystem::path("C:\\Orvantis"), services, picture);
  ASSERT_EQ(form.Create(GetModuleHandleW(nullptr)), std::nullopt);
  const HWND window = FormWindow();
  ASSERT_NE(window, nullptr);
  const auto expect = [&](const char* when, COLORREF text, COLORREF background) {
    const DrawnColours drawn = ColoursDrawnBy(window);
    EXPECT_EQ(drawn.warningText, text) << when;
    EXPECT_EQ(drawn.warningBackground, background) << when;
    EXPECT_EQ(drawn.background, background) << when;
  };
  const COLORREF white = RGB(255, 255, 255);
  const COLORREF red = RGB(255, 0, 0);
  expect("off", red, white);
  // Turned on: nothing changes until the system says so.
  HighContrastAnswers::on = true;
  SendMessageW(window, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  expect("on, before any word of it", red, white);
  SendMessageW(window, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
  expect("on", windowText, windowColour);
  // Another scheme while it is on.
  const COLORREF otherWindowColour = RGB(0x10, 0x10, 0x10);
  const COLORREF otherWindowText = RGB(0x40, 0xF0, 0xF0);
  ASSERT_TRUE(system.Set(otherWindowColour, otherWindowText));
  SendMessageW(window, WM_SYSCOLORCHANGE, 0, 0);
  expect("on, another scheme", otherWindowText, otherWindowColour);
  HighContrastAnswers::on = false;
  SendMessageW(window, WM_SYSCOLORCHANGE, 0, 0);
  expect("off again", red, white);
  DestroyWindow(window);
  TakeQuit();
}

}  // namespace
}  // namespace orvantis
