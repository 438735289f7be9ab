// The launcher on Windows: the start window is the whole program. It reads no
// command line.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <objbase.h>

#include <exception>

#include "app_folder.h"
#include "dll_search.h"
#include "embedded_assets.h"
#include "start_window_texts.h"
#include "start_window_win32.h"
#include "win32_text.h"
#ifdef ORVANTIS_STARTUP_BENCH
#include "startup_clock_win32.h"
#endif

namespace {

int ReportStartUpFailure(const std::string& text) {
  MessageBoxW(nullptr, orvantis::win32::ToWide(text).c_str(),
              orvantis::win32::ToWide(orvantis::kApplicationTitle).c_str(), MB_OK | MB_ICONERROR);
  return 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  orvantis::win32::NarrowDllSearchToSystem32();
#ifdef ORVANTIS_STARTUP_BENCH
  const orvantis::win32::StartupClock startupClock;
#endif
  // The picture loader is an OLE component; the button wants common controls 6.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    return ReportStartUpFailure("OLE could not be initialised.");
  }
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  orvantis::NativePath appFolder;
  try {
    appFolder = orvantis::AppFolder();
  } catch (const std::exception& error) {
    return ReportStartUpFailure(std::string("Cannot find the launcher's own folder: ") +
                                error.what());
  }
  orvantis::SystemLauncherServices services;
  orvantis::Form1 form(appFolder, services,
                       {orvantis::assets::kBackgroundJpeg, orvantis::assets::kBackgroundJpegSize});
  if (const std::optional<std::string> failure = form.Create(instance)) {
    return ReportStartUpFailure("The start window could not be created: " + *failure);
  }
#ifdef ORVANTIS_STARTUP_BENCH
  form.CallAfterFirstPaint([&startupClock] { startupClock.FirstPaintEnded(); });
#endif
  form.Show(showCommand);
  const int status = form.RunMessageLoop();
  CoUninitialize();
  return status;
}
