#include "key_text.h"

#include <X11/Xlib.h>

namespace orvantis::atk {
namespace {

// The character `keysym` types, or 0: Latin-1 keysyms are their own code points,
// and keysyms from 0x01000000 on carry a Unicode code point.
gunichar CharacterOf(KeySym keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
    return static_cast<gunichar>(keysym);
  }
  if (keysym >= 0x01000100 && keysym <= 0x0110ffff) {
    return static_cast<gunichar>(keysym - 0x01000000);
  }
  return 0;
}

}  // namespace

std::string KeyEventString(const Functions& glib, KeySym keysym) {
  const gunichar character = CharacterOf(keysym);
  if (character && glib.g_unichar_isgraph(character)) {
    gchar utf8[6];
    return std::string(utf8, static_cast<size_t>(glib.g_unichar_to_utf8(character, utf8)));
  }
  const char* name = XKeysymToString(keysym);
  return name ? name : "";
}

}  // namespace orvantis::atk
