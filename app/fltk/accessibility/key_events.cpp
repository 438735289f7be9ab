#include "key_events.h"

#include <FL/Fl.H>
#include <X11/Xutil.h>

#include <exception>
#include <string>

#include "accessible_util.h"
#include "key_text.h"

namespace orvantis::atk {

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
