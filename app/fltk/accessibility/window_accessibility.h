#pragma once

// What the start window tells screen readers about. Free of GLib and ATK: the
// window knows only this, and the implementation loads the accessibility libraries
// at run time. They are served from FLTK's loop, which runs during the wait for the
// main program too.

#include <FL/Fl_Button.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <memory>

namespace orvantis {

class WindowAccessibility {
 public:
  virtual ~WindowAccessibility() = default;
  // Start's sensitivity, the warning's visibility, the focus or the window's
  // activation may have changed: each is read again and a change is announced.
  virtual void WindowChanged() = 0;
  // A message box is shown over the window (modal): its text is `message`'s label,
  // and `ok` closes it. It stays readable until MessageClosed.
  virtual void MessageOpened(Fl_Window& box, Fl_Widget& message, Fl_Button& ok) = 0;
  virtual void MessageClosed() = 0;
};

// The widgets a screen reader is shown.
struct AccessibleWidgets {
  Fl_Window& window;
  Fl_Button& start;
  Fl_Widget& closeWarning;
};

// Screen reader support for `widgets`, which must outlive it. It connects to the
// accessibility bus once the window has first been drawn, unless NO_AT_BRIDGE=1, no
// session bus is set, or the libraries are missing: then it stays off, and the
// window behaves as it would without it.
std::unique_ptr<WindowAccessibility> MakeWindowAccessibility(const AccessibleWidgets& widgets);

// Screen reader support for a message box shown while no start window exists (an
// error at start-up): the application holds the box alone, which MessageOpened
// hands it as the window's message boxes are handed over. It connects once `box`,
// which must outlive it, has been drawn, and stays off where
// MakeWindowAccessibility's would.
std::unique_ptr<WindowAccessibility> MakeMessageBoxAccessibility(Fl_Window& box);

}  // namespace orvantis
