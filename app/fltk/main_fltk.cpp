#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "app_folder.h"
#include "desktop_colours_x11.h"
#include "desktop_dpi_x11.h"
#include "start_window_fltk.h"
#include "start_window_texts.h"
#include "window_accessibility.h"
#include "window_layout.h"
#include "xsettings_x11.h"

// The launcher reads no command line: argv is not handed to FLTK either.
int main() {
  // A parent that ignores SIGCHLD passes that on through exec, and the system would
  // then reap the main program itself instead of letting the launcher wait for it.
  (void)std::signal(SIGCHLD, SIG_DFL);
  orvantis::NativePath appFolder;
  try {
    appFolder = orvantis::AppFolder();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: cannot find the launcher's own folder: %s\n",
                 orvantis::kApplicationTitle, error.what());
    return 1;
  }
  // The display is opened here rather than by show(), so that the window can be
  // laid out at the desktop's resolution before it is made.
  fl_open_display();
  // Read once, as the window is laid out once: no manager's later change is followed.
  const std::optional<orvantis::XSettings> xsettings = orvantis::ReadXSettings(fl_display);
  const orvantis::XSettings* published = xsettings ? &*xsettings : nullptr;
  const int dpi = orvantis::DesktopDpi(XResourceManagerString(fl_display), published,
                                       std::getenv("GDK_SCALE"), std::getenv("GDK_DPI_SCALE"));
  // Task bars and docks group and name windows by their WM_CLASS, which is FLTK's
  // own "FLTK" unless a program names itself. Set for every window before any is
  // made, so that the error message joins the start window's group.
  Fl_Window::default_xclass(orvantis::kApplicationTitle);
  orvantis::Form1 form(appFolder, orvantis::LayoutForDpi(dpi), orvantis::DesktopColours(published));
  form.show();
  form.KeepFixedSingleBorder();
  // Screen readers: it stays off, and the form as it is, where they cannot listen.
  const std::unique_ptr<orvantis::WindowAccessibility> accessibility =
      orvantis::MakeWindowAccessibility(form.ReadableWidgets());
  form.SetAccessibility(accessibility.get());
  const int status = Fl::run();
  form.SetAccessibility(nullptr);
  return status;
}
