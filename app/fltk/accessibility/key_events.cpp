#include "key_events.h"

#include <FL/Fl.H>
#include <X11/Xutil.h>

#include <exception>

#include "accessible_util.h"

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

KeysToListeners::KeysToListeners(const Functions& functions) : functions_(functions) {
  Fl::add_system_handler(BeforeFltk, this);
}

KeysToListeners::~KeysToListeners() { Fl::remove_system_handler(BeforeFltk); }

int KeysToListeners::BeforeFltk(void* event, void* data) {
  auto* xevent = static_cast<XEvent*>(event);
  if (xevent->type != KeyPress && xevent->type != KeyRelease) return 0;
  const auto* self = static_cast<KeysToListeners*>(data);
  try {
    // The keysym with the modifiers applied (Shift, Num Lock), as a toolkit
    // reports it; no compose state is passed, so nothing of FLTK's input changes.
    XKeyEvent key = xevent->xkey;
    KeySym keysym = NoSymbol;
    char ignored[8];
    XLookupString(&key, ignored, sizeof ignored, &keysym, nullptr);
    std::string text = KeyEventString(self->functions_, keysym);
    AtkKeyEventStruct atkEvent{};
    atkEvent.type = xevent->type == KeyPress ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
    atkEvent.state = key.state;
    atkEvent.keyval = static_cast<guint>(keysym);
    atkEvent.length = static_cast<gint>(text.size());
    atkEvent.string = text.data();
    atkEvent.keycode = static_cast<guint16>(key.keycode);
    atkEvent.timestamp = static_cast<guint32>(key.time);
    return KeyListenersConsume(atkEvent) ? 1 : 0;
  } catch (const std::exception&) {
    return 0;  // the key goes to the window as if no reader listened
  }
}

}  // namespace orvantis::atk
