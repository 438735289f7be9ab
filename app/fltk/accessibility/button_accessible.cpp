// A push button, Start or the message box's OK, with AtkAction's "click".

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "accessible_node.h"
#include "accessible_object.h"

namespace orvantis::atk {
namespace {

constexpr const char* kClick = "click";

gint GetNActions(AtkAction*) { return 1; }
const gchar* GetActionName(AtkAction*, gint index) { return index == 0 ? kClick : nullptr; }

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
  action->get_n_actions = GetNActions;
  action->get_name = GetActionName;
  action->get_localized_name = GetActionName;
  action->do_action = DoAction;
}

}  // namespace

void CancelPendingClick(Fl_Widget& button) { Fl::remove_timeout(ClickLater, &button); }

GType ButtonAccessibleType() {
  static const GType type = RegisterAccessibleType(
      "OrvantisButtonAccessible", {{loaded->atk_component_get_type(), InitComponent},
                                   {loaded->atk_action_get_type(), InitAction}});
  return type;
}

}  // namespace orvantis::atk
