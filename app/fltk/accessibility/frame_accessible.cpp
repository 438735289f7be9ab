// A top-level window: the start window's frame, or the message box (an alert).
// AtkWindow gives it the activate and deactivate signals readers follow.

#include "accessible_node.h"
#include "accessible_object.h"

namespace orvantis::atk {
namespace {

void InitWindow(gpointer, gpointer) {}  // AtkWindow has only its signals

}  // namespace

GType FrameAccessibleType() {
  static const GType type = RegisterAccessibleType(
      "OrvantisFrameAccessible", {{loaded->atk_component_get_type(), InitComponent},
                                  {loaded->atk_window_get_type(), InitWindow}});
  return type;
}

}  // namespace orvantis::atk
