#pragma once

// ATK's AtkUtil, which the bridge asks for the root of the tree, the toolkit's
// name and version, and hooks on the objects' signals: overridden with the
// window's own, as every toolkit does.

#include <atk/atk.h>

namespace orvantis::atk {

// Makes AtkUtil answer with `root` (the application's object) from now on.
// Call it once the functions are loaded, before the bridge starts.
void OverrideUtil(AtkObject* root);

// Calls `callback` with `data` each time the bridge has set up its hooks to
// forward announcements (its key listener comes last); nullptr stops it.
void OnBridgeListening(void (*callback)(void*), void* data);

// Hands `event` to every key listener added through AtkUtil (the bridge adds one,
// which asks the readers); true when one of them consumed it.
bool KeyListenersConsume(AtkKeyEventStruct& event);

}  // namespace orvantis::atk
