// The application: the root of the tree, with the frame and, while shown, the
// message box as its children. It has no interface beyond AtkObject's.

#include "accessible_node.h"
#include "accessible_object.h"

namespace orvantis::atk {

GType ApplicationAccessibleType() {
  static const GType type = RegisterAccessibleType("OrvantisApplicationAccessible", {});
  return type;
}

}  // namespace orvantis::atk
