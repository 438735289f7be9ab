#include "key_events.h"

#include <FL/Enumerations.H>
#include <FL/x.H>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include <exception>
#include <string>

#include "accessible_util.h"
#include "key_text.h"

namespace orvantis::atk {
namespace {

// FLTK keeps a single dispatch function: the one instance that has it.
const KeysToListeners* installed = nullptr;

}  // namespace

KeysToListeners::KeysToListeners(const Functions& functions)
    : functions_(functions), previous_(Fl::event_dispatch()) {
  installed = this;
  Fl::event_dispatch(Dispatch);
  // X sends a release before each repeated press of a held key. FLTK drops it only
  // when the repeated press is already queued with the very same time, and now and
  // then it is not (a release between the first two presses reached the listeners
  // here in one run of six). X leaves those releases out for a client that asks, as
  // GTK 3 asks; where the server cannot, FLTK's merge is what remains. FLTK's
  // widgets get the same presses either way, and the one release when the key
  // comes up.
  Bool detectable = False;
  (void)XkbSetDetectableAutoRepeat(fl_display, True, &detectable);
}

KeysToListeners::~KeysToListeners() {
  Fl::event_dispatch(previous_);
  installed = nullptr;
}

int KeysToListeners::Dispatch(int event, Fl_Window* window) {
  const KeysToListeners* self = installed;
  // fl_xevent is the X event FLTK converted. For a held key's repeat it is the
  // release X sent before the repeated press, which FLTK took from the queue and
  // dispatches as FL_KEYDOWN: the FLTK event says which it is, the X event gives
  // the keycode, the modifiers and the time, the same in both.
  if (self && (event == FL_KEYDOWN || event == FL_KEYUP) && fl_xevent &&
      (fl_xevent->type == KeyPress || fl_xevent->type == KeyRelease) &&
      self->ListenersConsume(event == FL_KEYDOWN, fl_xevent->xkey)) {
    return 1;
  }
  const Fl_Event_Dispatch previous = self ? self->previous_ : nullptr;
  return previous ? previous(event, window) : Fl::handle_(event, window);
}

bool KeysToListeners::ListenersConsume(bool pressed, const XKeyEvent& xkey) const {
  try {
    // The keysym with the modifiers applied (Shift, Num Lock, the layout's group),
    // as a toolkit reports it; no compose state is passed, so nothing of FLTK's
    // input changes.
    XKeyEvent key = xkey;
    KeySym keysym = NoSymbol;
    char ignored[8];
    XLookupString(&key, ignored, sizeof ignored, &keysym, nullptr);
    std::string text = KeyEventString(functions_, keysym, key.state);
    AtkKeyEventStruct atkEvent{};
    atkEvent.type = pressed ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
    atkEvent.state = key.state;
    atkEvent.keyval = static_cast<guint>(keysym);
    atkEvent.length = static_cast<gint>(text.size());
    atkEvent.string = text.data();
    atkEvent.keycode = static_cast<guint16>(key.keycode);
    atkEvent.timestamp = static_cast<guint32>(key.time);
    return KeyListenersConsume(atkEvent);
  } catch (const std::exception&) {
    return false;  // the key goes to the window as if no reader listened
  }
}

}  // namespace orvantis::atk
