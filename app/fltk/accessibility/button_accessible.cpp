// A push button, Start or the message box's OK, with AtkAction's "click", described
// as GTK's buttons describe it. Its key binding names Return, the key that presses
// it wherever the focus is: GTK 3 gives a button's mnemonic there ("<Alt>s"), and
// these buttons have none, while a reader says the binding after the button.

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <string>

#include "accessible_node.h"
#include "accessible_object.h"
#include "accessible_states.h"
#include "atk_callback.h"

namespace orvantis::atk {
namespace {

constexpr const char* kClick = "click";
constexpr const char* kClickDescription = "Clicks the button";

gint GetNActions(AtkAction*) { return 1; }
const gchar* GetActionName(AtkAction*, gint index) { return index == 0 ? kClick : nullptr; }
const gchar* GetActionDescription(AtkAction*, gint index) {
  return index == 0 ? kClickDescription : nullptr;
}

// ATK hands the string out without freeing it: it lives in the node, and goes with
// it.
const gchar* GetKeyBinding(AtkAction* action, gint index) {
  Node* node = NodeOf(action);
  if (index != 0 || !node) return nullptr;
  node->keyBinding = KeyBindingOf(*node);
  return node->keyBinding.empty() ? nullptr : node->keyBinding.c_str();
}

// A click reaches a button only while it is enabled and shown, and no other window
// is modal over it.
bool TakesClicks(Fl_Widget& widget) {
  if (!widget.active_r() || !widget.visible_r()) return false;
  Fl_Window* own = widget.top_window();
  for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
    if (window != own && window->modal() && window->shown()) return false;
  }
  return true;
}

void ClickLater(void* data) {
  auto* widget = static_cast<Fl_Widget*>(data);
  if (TakesClicks(*widget)) widget->do_callback();
}

// Returns at once: the click is handled from FLTK's loop after the reader has its
// answer, as a mouse click would be, so a run never holds up the reply.
gboolean DoAction(AtkAction* action, gint index) {
  const Node* node = NodeOf(action);
  if (index != 0 || !node || !node->widget || !TakesClicks(*node->widget)) return FALSE;
  Fl::add_timeout(0.0, ClickLater, node->widget);
  return TRUE;
}

void InitAction(gpointer iface, gpointer) {
  auto* action = static_cast<AtkActionIface*>(iface);
  action->get_n_actions = Guarded<GetNActions>;
  action->get_name = Guarded<GetActionName>;
  action->get_localized_name = Guarded<GetActionName>;
  action->get_description = Guarded<GetActionDescription>;
  action->get_keybinding = Guarded<GetKeyBinding>;
  action->do_action = Guarded<DoAction>;
}

}  // namespace

void CancelPendingClick(Fl_Widget& button) { Fl::remove_timeout(ClickLater, &button); }

GType ButtonAccessibleType() {
  static const GType type = RegisterAccessibleType(
      "OrvantisButtonAccessible", {{loaded->atk_component_get_type(), Guarded<InitComponent>},
                                   {loaded->atk_action_get_type(), Guarded<InitAction>}});
  return type;
}

}  // namespace orvantis::atk
