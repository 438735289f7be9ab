#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app_folder.h"
#include "desktop_colours_x11.h"
#include "desktop_dpi_x11.h"
#include "start_window_fltk.h"
#include "start_window_texts.h"
#include "untrapped_error.h"
#include "window_accessibility.h"
#include "window_layout.h"
#include "xsettings_x11.h"

namespace {

// The desktop's resolution, from the open display, what its XSETTINGS manager
// publishes (none: `published` is null) and the environment.
int DesktopDpiOfDisplay(const orvantis::XSettings* published) {
  return orvantis::DesktopDpi(XResourceManagerString(fl_display), published,
                              std::getenv("GDK_SCALE"), std::getenv("GDK_DPI_SCALE"));
}

// The events FLTK selects on the root window when it opens the display (to follow
// the desktop's work area); the watch of the XSETTINGS manager keeps them.
constexpr long kFltkRootEvents = PropertyChangeMask;

// Follows the desktop's XSETTINGS manager whenever FLTK's loop handles X events
// (idle, under a message box, and during a run when the wait runs the loop): each
// change of the manager or its settings lays the window out and colours it anew
// from what is published then, as GTK 3 programs follow the manager.
class DesktopFollower {
 public:
  DesktopFollower(orvantis::XSettingsWatch& watch, orvantis::Form1& form)
      : watch_(watch), form_(form) {
    Fl::add_system_handler(OnXEvent, this);
  }
  ~DesktopFollower() { Fl::remove_system_handler(OnXEvent); }
  DesktopFollower(const DesktopFollower&) = delete;
  DesktopFollower& operator=(const DesktopFollower&) = delete;

 private:
  // Every X event passes here before FLTK handles it; FLTK still handles each one.
  static int OnXEvent(void* event, void* data) {
    auto* follower = static_cast<DesktopFollower*>(data);
    if (follower->watch_.Handle(*static_cast<XEvent*>(event))) {
      orvantis::RunEventHandler(follower->form_, [follower] { follower->Follow(); });
    }
    return 0;
  }

  void Follow();

  orvantis::XSettingsWatch& watch_;
  orvantis::Form1& form_;
};

// An error that stops the launcher before its window appears goes to standard
// error and, where a display can be opened, into a message box: a launcher started
// from a file manager has no terminal to show the line. Returns the exit status.
int ReportStartUpFailure(const std::string& text) {
  (void)std::fprintf(stderr, "%s: %s\n", orvantis::kApplicationTitle, text.c_str());
  // Opened here rather than by FLTK, which ends the program when it cannot.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  fl_open_display(display);
  Fl_Window::default_xclass(orvantis::kApplicationTitle);
  const std::optional<orvantis::XSettings> xsettings = orvantis::ReadXSettings(fl_display);
  const orvantis::XSettings* published = xsettings ? &*xsettings : nullptr;
  orvantis::ShowStartUpErrorMessage(
      text, orvantis::MessageBoxLayoutForDpi(DesktopDpiOfDisplay(published)),
      orvantis::DesktopColours(published));
  return 1;
}

void DesktopFollower::Follow() {
  const std::optional<orvantis::XSettings>& settings = watch_.Settings();
  const orvantis::XSettings* published = settings ? &*settings : nullptr;
  form_.FollowDesktop(orvantis::LayoutForDpi(DesktopDpiOfDisplay(published)),
                      orvantis::DesktopColours(published));
}

}  // namespace

// The launcher reads no command line: argv is not handed to FLTK either.
int main() {
  // A parent that ignores SIGCHLD passes that on through exec, and the system would
  // then reap the main program itself instead of letting the launcher wait for it.
  (void)std::signal(SIGCHLD, SIG_DFL);
  orvantis::NativePath appFolder;
  try {
    appFolder = orvantis::AppFolder();
  } catch (const std::exception& error) {
    return ReportStartUpFailure(std::string("Cannot find the launcher's own folder: ") +
                                error.what());
  }
  // The display is opened here rather than by show(), so that the window can be
  // laid out at the desktop's resolution before it is made.
  fl_open_display();
  orvantis::XSettingsWatch desktopSettings(fl_display, kFltkRootEvents);
  const orvantis::XSettings* published =
      desktopSettings.Settings() ? &*desktopSettings.Settings() : nullptr;
  const int dpi = DesktopDpiOfDisplay(published);
  // Task bars and docks group and name windows by their WM_CLASS, which is FLTK's
  // own "FLTK" unless a program names itself. Set for every window before any is
  // made, so that the error message joins the start window's group.
  Fl_Window::default_xclass(orvantis::kApplicationTitle);
  orvantis::Form1 form(appFolder, orvantis::LayoutForDpi(dpi), orvantis::DesktopColours(published));
  const DesktopFollower follower(desktopSettings, form);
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
