// The start window with its high contrast said by a file, for the screenshots
// under Wine, which cannot turn Windows' high contrast on (SPI_SETHIGHCONTRAST
// fails there). Everything else is the launcher's own Form1: its colour choice,
// the system's colours it reads and its answer to a change of theme.
//
//   orvantis_high_contrast_window FLAG_FILE   the window with its warning shown;
//                                             high contrast is on while FLAG_FILE exists
//   orvantis_high_contrast_window --announce-high-contrast
//   orvantis_high_contrast_window --announce-colours
//       tell every window that high contrast, or the system's colours, changed, as
//       Windows does (WM_SETTINGCHANGE with SPI_SETHIGHCONTRAST, WM_SYSCOLORCHANGE)
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "com_apartment_win32.h"
#include "embedded_assets.h"
#include "launcher_services.h"
#include "start_window_win32.h"

namespace {

std::wstring highContrastFlag;

bool FlagFileExists() {
  return GetFileAttributesW(highContrastFlag.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The window's warning is shown from the start: Start is never pressed.
class NoServices final : public orvantis::LauncherServices {
 public:
  bool FileExists(const orvantis::NativePath&, orvantis::StartWindowView&) override {
    return false;
  }
  void WriteNameRecord(const orvantis::NativePath&) override {}
  std::optional<orvantis::LaunchFailure> RunAndWait(const orvantis::NativePath&, const std::string&,
                                                    const orvantis::ProcessEndWait&) override {
    return std::nullopt;
  }
};

int Announce(UINT message, WPARAM wParam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(HWND_BROADCAST, message, wParam, 0, SMTO_ABORTIFHUNG, 5000, &result)) {
    std::fprintf(stderr, "the broadcast failed: error %lu\n", GetLastError());
    return 1;
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvantis_high_contrast_window FLAG_FILE|--announce-...\n");
    return 2;
  }
  const std::wstring_view argument = argv[1];
  if (argument == L"--announce-high-contrast")
    return Announce(WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST);
  if (argument == L"--announce-colours") return Announce(WM_SYSCOLORCHANGE, 0);
  highContrastFlag = argument;

  const orvantis::win32::ComApartment ole;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  NoServices services;
  orvantis::Form1 form(L"C:\\", services,
                       {orvantis::assets::kBackgroundJpeg, orvantis::assets::kBackgroundJpegSize},
                       FlagFileExists);
  if (const std::optional<std::string> failure = form.Create(GetModuleHandleW(nullptr))) {
    std::fprintf(stderr, "the window could not be created: %s\n", failure->c_str());
    return 1;
  }
  form.ShowCloseWarning();
  form.Show(SW_SHOWNORMAL);
  return form.RunMessageLoop();
}
