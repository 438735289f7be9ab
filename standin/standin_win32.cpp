// The stand-in main program on Windows: reports how it was started, then either
// ends after a while (for tests) or shows a small window until it is closed.
// A GUI program, so that Wine opens no console over the launcher.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "app_folder.h"
#include "name_record_file.h"
#include "standin_core.h"
#include "win32_text.h"

namespace {

using namespace orvantis::standin;
using orvantis::win32::ToUtf8;
using orvantis::win32::ToWide;

constexpr int kCloseId = 1;

// An environment variable as UTF-8, read wide so that no code page spoils a path.
std::optional<std::string> Variable(const char* name) {
  const std::wstring wideName = ToWide(name);
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  value.resize(length);
  return ToUtf8(value);
}

int ExitStatus() {
  const auto status = Variable(kExitStatusVariable);
  return status ? std::atoi(status->c_str()) : 0;
}

// The command line split the way the C runtime splits it: the program, then the rest.
std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int index = 0; arguments && index < count; ++index)
    result.push_back(ToUtf8(arguments[index]));
  if (arguments) LocalFree(arguments);
  return result;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kCloseId) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void ShowDemoWindow(HINSTANCE instance, const std::string& text) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = L"OrvantisStandIn";
  RegisterClassW(&windowClass);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  RECT frame = {0, 0, 320, 120};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Orvantis - demo mode", style, 420,
                                40, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, instance, nullptr);
  const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HWND label = CreateWindowExW(0, L"STATIC", ToWide(text).c_str(), WS_CHILD | WS_VISIBLE, 10, 10,
                               300, 60, window, nullptr, instance, nullptr);
  HWND close = CreateWindowExW(0, L"BUTTON", L"Close",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 230, 80, 80,
                               30, window, reinterpret_cast<HMENU>(kCloseId), instance, nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(close, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ShowWindow(window, SW_SHOWNORMAL);
  SetFocus(close);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const std::filesystem::path dataPath = (orvantis::AppFolder() / kNameRecordFileName).native();
  const std::vector<unsigned char> record = ReadFileBytes(dataPath);
  // Before the report: a test that waits for a write after the report waits for the
  // launcher's, not for this one.
  const std::string recordLeft = ChangeRecordFile(dataPath, record);

  if (const auto logPath = Variable(kLogVariable)) {
    const std::vector<std::string> arguments = Arguments();
    const std::string program = arguments.empty() ? std::string() : arguments.front();
    std::ofstream log(std::filesystem::path(ToWide(*logPath)), std::ios::app | std::ios::binary);
    log << "command line: " << ToUtf8(GetCommandLineW()) << '\n'
        << FormatReport({arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()}, program,
                        std::filesystem::current_path(), record, recordLeft);
  }
  if (const auto exitAfter = Variable(kExitAfterVariable)) {
    Sleep(static_cast<DWORD>(std::atol(exitAfter->c_str())));
    return ExitStatus();
  }

  const auto name = DecodeNameRecord(record, orvantis::NameRecordKey);
  ShowDemoWindow(instance, name ? "Demo mode for " + ToUtf8(*name)
                                : "No name record in " + ToUtf8(dataPath.native()));
  return ExitStatus();
}
