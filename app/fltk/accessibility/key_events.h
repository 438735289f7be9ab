#pragma once

// Keys for screen readers. On X11 a reader hears keys only through the focused
// program: each key press and release is handed to the readers' key listeners
// (AtkUtil's, see accessible_util.h) as FLTK is about to dispatch it, and a key
// that a listener consumes (Orca's own commands, such as where am I on keypad
// Enter) never reaches the window.

#include <FL/Fl.H>
#include <X11/Xlib.h>

#include "atk_functions.h"

namespace orvantis::atk {

// Hands every key event that FLTK dispatches to the key listeners while it lives.
// FLTK has already filtered it by then: an input method has had it (a key that it
// hands back comes once, a key it keeps for a composition not at all). X is asked
// not to send the release it sends before each repeat of a held key, which FLTK
// would otherwise merge with the repeat, so a held key reaches the listeners as
// press, press, ..., release.
class KeysToListeners {
 public:
  explicit KeysToListeners(const Functions& functions);
  ~KeysToListeners();
  KeysToListeners(const KeysToListeners&) = delete;
  KeysToListeners& operator=(const KeysToListeners&) = delete;

 private:
  // FLTK's dispatch of each event it has converted (Fl::event_dispatch): a key
  // the listeners consume goes no further.
  static int Dispatch(int event, Fl_Window* window);
  // True when a listener consumes the key of `xkey`, pressed or released.
  bool ListenersConsume(bool pressed, const XKeyEvent& xkey) const;

  const Functions& functions_;
  // The dispatch that was there before, given every event that goes on.
  Fl_Event_Dispatch previous_;
};

}  // namespace orvantis::atk
