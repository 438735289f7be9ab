#pragma once

// The launcher's whole run on Windows, shared by the program (main_win32.cpp) and
// the start-up bench's build of it (bench/startup_launcher_win32.cpp).

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <exception>
#include <optional>
#include <string>

#include "app_folder.h"
#include "com_apartment_win32.h"
#include "dll_search.h"
#include "embedded_assets.h"
#include "launcher_services.h"
#include "start_window_texts.h"
#include "start_window_win32.h"
#include "system_launcher_services.h"
#include "win32_text.h"

namespace orvantis::win32 {

inline int ReportStartUpFailure(const std::string& text) {
  MessageBoxW(nullptr, ToWide(text).c_str(), ToWide(kApplicationTitle).c_str(),
              MB_OK | MB_ICONERROR);
  return 1;
}

// From the narrowing of the DLL search to the end of the message loop; returns the
// exit status. `beforeShow(form)` runs once the window exists, before it is shown.
// The program passes a callable that does nothing, which the compiler drops; the
// start-up bench watches the first paint from there. A template, so that the
// shipped exe carries no hook at all.
template <typename BeforeShow>
int RunLauncher(HINSTANCE instance, int showCommand, BeforeShow&& beforeShow) {
  // First, before any call that can load a DLL.
  NarrowDllSearch();
  // The picture loader is an OLE component. The apartment is declared before the
  // window, which holds OLE's picture until it is destroyed: C++ destroys the window
  // first, so that every COM object is released before COM ends on this thread.
  const ComApartment ole;
  if (!ole.Entered()) return ReportStartUpFailure("OLE could not be initialised.");
  // The button wants common controls 6.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  NativePath appFolder;
  try {
    appFolder = AppFolder();
  } catch (const std::exception& error) {
    return ReportStartUpFailure(std::string("Cannot find the launcher's own folder: ") +
                                error.what());
  }
  // While the main program runs the window reads none of the user's input, and
  // after 5 s Windows would show a ghost in its place, whose close offers to end
  // the launcher at once: the record's second write would be lost. Without the
  // ghost, a close waits in the queue until the run is over.
  DisableProcessWindowsGhosting();
  SystemLauncherServices services;
  Form1 form(appFolder, services, {assets::kBackgroundJpeg, assets::kBackgroundJpegSize});
  if (const std::optional<std::string> failure = form.Create(instance)) {
    return ReportStartUpFailure("The start window could not be created: " + *failure);
  }
  beforeShow(form);
  form.Show(showCommand);
  return form.RunMessageLoop();
}

}  // namespace orvantis::win32
