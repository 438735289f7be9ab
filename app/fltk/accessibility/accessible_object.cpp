// The common AtkObject class of the window's objects: their children, their index
// in the parent and their states, and AtkComponent. GObject types are registered
// at run time through the loaded functions, as toolkits outside GTK do (Clutter's
// Cally, the Java ATK wrapper).

#include "accessible_object.h"

#include <FL/Fl_Window.H>

#include <cstdio>

#include "accessible_node.h"
#include "accessible_states.h"
#include "atk_callback.h"

namespace orvantis::atk {

const Functions* loaded = nullptr;

namespace {

gint GetNChildren(AtkObject* object) {
  const Node* node = NodeOf(object);
  return node ? static_cast<gint>(node->children.size()) : 0;
}

AtkObject* RefChild(AtkObject* object, gint index) {
  const Node* node = NodeOf(object);
  if (!node || index < 0 || static_cast<size_t>(index) >= node->children.size()) return nullptr;
  return static_cast<AtkObject*>(
      (loaded->g_object_ref)(node->children[static_cast<size_t>(index)]->object));
}

gint GetIndexInParent(AtkObject* object) {
  const Node* node = NodeOf(object);
  if (!node || !node->parent) return -1;
  const auto& siblings = node->parent->children;
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i] == node) return static_cast<gint>(i);
  }
  return -1;
}

AtkStateSet* RefStateSet(AtkObject* object) {
  AtkStateSet* set = loaded->atk_state_set_new();
  const Node* node = NodeOf(object);
  if (!node) {
    loaded->atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  for (const AtkStateType state : StatesOf(*node)) loaded->atk_state_set_add_state(set, state);
  return set;
}

void InitObjectClass(gpointer objectClass, gpointer) {
  auto* atkClass = static_cast<AtkObjectClass*>(objectClass);
  atkClass->get_n_children = Guarded<GetNChildren>;
  atkClass->ref_child = Guarded<RefChild>;
  atkClass->get_index_in_parent = Guarded<GetIndexInParent>;
  atkClass->ref_state_set = Guarded<RefStateSet>;
}

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                AtkCoordType coordinates) {
  const Node* node = NodeOf(component);
  Fl_Widget* widget = node ? node->widget : nullptr;
  if (!widget) {
    *x = *y = *width = *height = -1;
    return;
  }
  Fl_Window* top = widget->as_window() ? widget->as_window() : widget->top_window();
  *x = widget->as_window() ? 0 : widget->x();
  *y = widget->as_window() ? 0 : widget->y();
  if (coordinates == ATK_XY_SCREEN && top) {
    *x += top->x();
    *y += top->y();
  }
  *width = widget->w();
  *height = widget->h();
}

gboolean GrabFocus(AtkComponent* component) {
  const Node* node = NodeOf(component);
  return node && node->widget && node->widget->take_focus();
}

}  // namespace

void InitComponent(gpointer iface, gpointer) {
  auto* component = static_cast<AtkComponentIface*>(iface);
  component->get_extents = Guarded<GetExtents>;
  component->grab_focus = Guarded<GrabFocus>;
}

GType RegisterAccessibleType(
    const char* name, std::initializer_list<std::pair<GType, GInterfaceInitFunc>> interfaces) {
  GTypeInfo info{};
  info.class_size = sizeof(AtkObjectClass);
  info.class_init = Guarded<InitObjectClass>;
  info.instance_size = sizeof(AccessibleInstance);
  // GObject refuses a name that is taken, or a parent it cannot derive from, with
  // 0; an interface it refuses is missing from the type afterwards.
  const GType type =
      loaded->g_type_register_static(loaded->atk_object_get_type(), name, &info, GTypeFlags{});
  if (!type) {
    (void)std::fprintf(stderr, "OrvantisDemo: no screen reader support: type %s refused\n", name);
    return 0;
  }
  for (const auto& [interfaceType, init] : interfaces) {
    const GInterfaceInfo interfaceInfo{init, nullptr, nullptr};
    loaded->g_type_add_interface_static(type, interfaceType, &interfaceInfo);
    if (!(loaded->g_type_is_a)(type, interfaceType)) {
      (void)std::fprintf(
          stderr, "OrvantisDemo: no screen reader support: type %s refused an interface\n", name);
      return 0;
    }
  }
  return type;
}

}  // namespace orvantis::atk
