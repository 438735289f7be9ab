#pragma once

// Keys for screen readers. On X11 a reader hears keys only through the focused
// program: each key press and release is handed to the readers' key listeners
// (AtkUtil's, see accessible_util.h) before FLTK sees it, and a key that a
// listener consumes (Orca's own commands, such as where am I on keypad Enter)
// never reaches the window.

#include <X11/Xlib.h>

#include "atk_functions.h"

namespace orvantis::atk {

// Hands every key event of the X connection to the key listeners while it lives.
class KeysToListeners {
 public:
  explicit KeysToListeners(const Functions& functions);
  ~KeysToListeners();
  KeysToListeners(const KeysToListeners&) = delete;
  KeysToListeners& operator=(const KeysToListeners&) = delete;

 private:
  // FLTK's system handler: nonzero keeps the event from FLTK.
  static int BeforeFltk(void* event, void* self);

  const Functions& functions_;
};

}  // namespace orvantis::atk
