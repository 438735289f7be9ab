#pragma once

// The text a screen reader is given for a key, from its X keysym.

#include <X11/X.h>

#include <string>

#include "atk_functions.h"

namespace orvantis::atk {

// As GTK gives it: the character the key types when that is a visible one ("a",
// "é", and any Unicode keysym), else the keysym's name ("Return", "KP_Enter",
// "space", and the keysyms of the older national sets, "Cyrillic_a"). Only
// GLib's character functions of `glib` are used.
std::string KeyEventString(const Functions& glib, KeySym keysym);

}  // namespace orvantis::atk
