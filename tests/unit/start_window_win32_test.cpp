// The Win32 start window itself: its creation, its end, and a close that comes
// while the presence check yields. The window is created but never shown.
#include "start_window_win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <array>
#include <filesystem>
#include <string_view>

#include "embedded_assets.h"

namespace orvantis {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int kStartId = 101;  // Command1's control id
const std::array<unsigned char, 15> kNotAPicture = {'n', 'o', 't', ' ', 'a', ' ',  'p', 'i',
                                                    'c', 't', 'u', 'r', 'e', '\r', '\n'};

// The Form1 window of this thread, if there is one: other programs under the same
// Wine server may show theirs.
HWND FormWindow() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM result) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (std::wstring_view(name) != L"Form1") return TRUE;
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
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
  void WriteNameRecord(const NativePath&) override { ++writes; }
  std::optional<LaunchFailure> RunAndWait(const NativePath&, const std::string&) override {
    ++runs;
    return std::nullopt;
  }

  bool closeBeforeYield = false;
  bool checkReturned = false;
  int writes = 0;
  int runs = 0;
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

}  // namespace
}  // namespace orvantis
