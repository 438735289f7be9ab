#include <FL/Fl.H>
#include <FL/x.H>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app_folder.h"
#include "desktop_dpi_x11.h"
#include "start_window_fltk.h"
#include "window_layout.h"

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
  const int dpi = orvantis::DesktopDpi(XResourceManagerString(fl_display), std::getenv("GDK_SCALE"),
                                       std::getenv("GDK_DPI_SCALE"));
  orvantis::Form1 form(appFolder, orvantis::LayoutForDpi(dpi));
  form.show();
  form.KeepFixedSingleBorder();
  return Fl::run();
}
