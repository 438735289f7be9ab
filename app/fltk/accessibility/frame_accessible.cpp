// A top-level window: the start window's frame, or the message box (an alert).
// AtkWindow gives it the activate and deactivate signals readers follow.

#include "accessible_node.h"
#include "accessible_object.h"
#include "atk_callback.h"

namespace orvantis::atk {
namespace {

// On the window layer, as GTK's windows are; a widget inside is on the widget
// layer, ATK's answer for a component that does not say.
AtkLayer GetLayer(AtkComponent*) { return ATK_LAYER_WINDOW; }

void InitFrameComponent(gpointer iface, gpointer data) {
  InitComponent(iface, data);
  static_cast<AtkComponentIface*>(iface)->get_layer = Guarded<GetLayer>;
}

void InitWindow(gpointer, gpointer) {}  // AtkWindow has only its signals

}  // namespace

GType FrameAccessibleType() {
  static const GType type = RegisterAccessibleType(
      "OrvantisFrameAccessible", {{loaded->atk_component_get_type(), Guarded<InitFrameComponent>},
                                  {loaded->atk_window_get_type(), Guarded<InitWindow>}});
  return type;
}

}  // namespace orvantis::atk
