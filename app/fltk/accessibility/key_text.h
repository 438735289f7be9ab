#pragma once

// The text a screen reader is given for a key, from its X keysym and modifiers.

#include <X11/X.h>

#include <string>

#include "atk_functions.h"

namespace orvantis::atk {

// As GTK 3 gives it: the character the key types when that is a visible one ("a",
// "é", "а" on a Russian layout, "ą", any Unicode keysym), else the keysym's name
// ("Return", "KP_Enter", "space"). With Control held it is the character with
// Control applied as Xlib applies it (Control+a is "\x01"), a control character
// included, or the name where there is none. The character comes from
// libxkbcommon's conversion; without it (`xkb_keysym_to_utf32` null) every key is
// given by its name. Only the GLib and libxkbcommon functions of `functions` are
// used.
std::string KeyEventString(const Functions& functions, KeySym keysym, unsigned int state);

}  // namespace orvantis::atk
