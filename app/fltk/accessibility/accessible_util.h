#pragma once

// ATK's AtkUtil, which the bridge asks for the root of the tree, the toolkit's
// name and version, and hooks on the objects' signals: overridden with the
// window's own, as every toolkit does.

#include <atk/atk.h>

namespace orvantis::atk {

// Makes AtkUtil answer with `root` (the application's object), which it holds a
// reference on, from now on. Call it once, once the functions are loaded, before
// the bridge starts.
// False, said on standard error, when ATK gives no AtkUtil class to override.
bool OverrideUtil(AtkObject* root);

// Calls `callback` with `data` each time the bridge has set up its hooks to
// forward announcements (its key listener comes last); nullptr stops it.
void OnBridgeListening(void (*callback)(void*), void* data);

// Hands `event` to every key listener added through AtkUtil (the bridge adds one,
// which asks the readers); true when one of them consumed it.
bool KeyListenersConsume(AtkKeyEventStruct& event);

}  // namespace orvantis::atk
