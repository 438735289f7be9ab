#include <FL/Fl.H>

#include <csignal>
#include <cstdio>
#include <exception>

#include "app_folder.h"
#include "start_window_fltk.h"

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
  orvantis::Form1 form(appFolder);
  form.show();
  form.KeepFixedSingleBorder();
  return Fl::run();
}
