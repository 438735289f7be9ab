#pragma once

// The states a node has now, read from its widget: what a reader is told when it
// asks, and what is compared with the states last announced. Only FLTK is
// called here.

#include <atk/atk.h>

#include <string>
#include <vector>

#include "accessible_node.h"

namespace orvantis::atk {

// Shown on the screen: its window is shown and it and its parents are visible.
bool IsShowing(const Node& node);
// Has the keyboard focus.
bool IsFocused(const Node& node);
// A frame whose window has the focus, the frame itself or a widget in it.
bool IsActive(const Node& node);
// A button that Return presses wherever the focus is in its window: Start, OK.
bool IsDefault(const Node& node);

// The keys that press a button, in ATK's form "mnemonic;sequence;shortcut" with
// GTK's key names: ";;Return" for a default button. Empty when none.
std::string KeyBindingOf(const Node& node);

std::vector<AtkStateType> StatesOf(const Node& node);

}  // namespace orvantis::atk
