#include "key_text.h"

#include <X11/Xlib.h>

namespace orvantis::atk {
namespace {

// Control applied to a character as Xlib's and GDK's key lookups apply it: the
// letters and "@[\]^_" (and space) become C0 controls, "3" to "7" ESC to US, "8"
// DEL and "/" US. Control+2 types NUL, which GTK reports by the key's name: 0 here.
gunichar WithControl(gunichar character) {
  if ((character >= '@' && character < 0x7f) || character == ' ') return character & 0x1f;
  if (character == '2') return 0;
  if (character >= '3' && character <= '7') return character - ('3' - 0x1b);
  if (character == '8') return 0x7f;
  if (character == '/') return '_' & 0x1f;
  return character;
}

}  // namespace

std::string KeyEventString(const Functions& functions, KeySym keysym, unsigned int state) {
  gunichar character =
      functions.xkb_keysym_to_utf32
          ? static_cast<gunichar>(functions.xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym)))
          : 0;
  const bool control = (state & ControlMask) != 0;
  if (control) character = WithControl(character);
  if (character && (control || functions.g_unichar_isgraph(character))) {
    gchar utf8[6];
    return std::string(utf8, static_cast<size_t>(functions.g_unichar_to_utf8(character, utf8)));
  }
  const char* name = XKeysymToString(keysym);
  return name ? name : "";
}

}  // namespace orvantis::atk
