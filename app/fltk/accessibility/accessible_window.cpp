// The start window as ATK objects, exported over AT-SPI by the bridge: the
// application, its frame with Start and the warning, and the message box while it
// is shown. GObject types are registered at run time through the loaded functions,
// as toolkits outside GTK do (Clutter's Cally, the Java ATK wrapper).

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/x.H>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "atk_functions.h"
#include "glib_context_fltk.h"
#include "window_accessibility.h"

namespace orvantis {
namespace {

using atk::Functions;

enum class Kind { kApplication, kFrame, kButton, kText };

// One accessible object: the widget it stands for, and the states last announced.
struct Node {
  Kind kind = Kind::kText;
  AtkRole role = ATK_ROLE_UNKNOWN;
  std::string name;
  std::string text;             // what AtkText reads, for Kind::kText
  Fl_Widget* widget = nullptr;  // none for the application
  Node* parent = nullptr;
  std::vector<Node*> children;
  AtkObject* object = nullptr;  // one reference, held by the node
  bool sensitive = false;
  bool showing = false;
  bool focused = false;
  bool active = false;
};

// GObject calls back with the instance alone; the node rides along in it.
struct AccessibleInstance {
  AtkObject parent;
  Node* node;
};

// The one window's objects: GObject's callbacks find them here.
const Functions* loaded = nullptr;
Node* applicationNode = nullptr;

Node* NodeOf(gpointer instance) { return static_cast<AccessibleInstance*>(instance)->node; }

// ---- States --------------------------------------------------------------------

bool IsShowing(const Node& node) {
  if (!node.widget) return false;
  Fl_Window* window = node.widget->as_window();
  if (!window) window = node.widget->window();
  return window && window->shown() && node.widget->visible_r();
}

bool IsFocused(const Node& node) { return node.widget && Fl::focus() == node.widget; }

bool IsActive(const Node& node) {
  Fl_Widget* focus = Fl::focus();
  return node.kind == Kind::kFrame && focus &&
         (focus == node.widget || focus->top_window() == node.widget);
}

std::vector<AtkStateType> StatesOf(const Node& node) {
  std::vector<AtkStateType> states;
  if (!node.widget) return states;
  if (node.widget->active_r())
    states.insert(states.end(), {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE});
  if (IsShowing(node)) states.insert(states.end(), {ATK_STATE_VISIBLE, ATK_STATE_SHOWING});
  if (node.kind == Kind::kButton) {
    states.push_back(ATK_STATE_FOCUSABLE);
    if (IsFocused(node)) states.push_back(ATK_STATE_FOCUSED);
  }
  if (node.kind == Kind::kFrame) {
    if (IsActive(node)) states.push_back(ATK_STATE_ACTIVE);
    if (node.role != ATK_ROLE_FRAME) states.push_back(ATK_STATE_MODAL);
  }
  if (node.kind == Kind::kText && node.text.find('\n') != std::string::npos) {
    states.push_back(ATK_STATE_MULTI_LINE);
  }
  return states;
}

void Announce(Node& node, AtkStateType state, bool& known, bool now) {
  if (known == now) return;
  known = now;
  loaded->atk_object_notify_state_change(node.object, state, now);
}

// Reads each state again and announces the ones that changed, the frame's
// activation with AtkWindow's signals as well.
void AnnounceChanges(Node& node) {
  if (node.widget) {
    const bool sensitive = node.widget->active_r();
    if (sensitive != node.sensitive) {
      loaded->atk_object_notify_state_change(node.object, ATK_STATE_ENABLED, sensitive);
      Announce(node, ATK_STATE_SENSITIVE, node.sensitive, sensitive);
    }
    const bool showing = IsShowing(node);
    if (showing != node.showing) {
      loaded->atk_object_notify_state_change(node.object, ATK_STATE_VISIBLE, showing);
      Announce(node, ATK_STATE_SHOWING, node.showing, showing);
    }
    if (node.kind == Kind::kFrame && IsActive(node) != node.active) {
      loaded->g_signal_emit_by_name(node.object, node.active ? "deactivate" : "activate");
      Announce(node, ATK_STATE_ACTIVE, node.active, !node.active);
    }
    if (node.kind == Kind::kButton)
      Announce(node, ATK_STATE_FOCUSED, node.focused, IsFocused(node));
  }
  for (Node* child : node.children) AnnounceChanges(*child);
}

// ---- AtkObject -----------------------------------------------------------------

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
  atkClass->get_n_children = GetNChildren;
  atkClass->ref_child = RefChild;
  atkClass->get_index_in_parent = GetIndexInParent;
  atkClass->ref_state_set = RefStateSet;
}

// ---- AtkComponent: the widget's box, in screen or window coordinates -----------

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

void InitComponent(gpointer iface, gpointer) {
  auto* component = static_cast<AtkComponentIface*>(iface);
  component->get_extents = GetExtents;
  component->grab_focus = GrabFocus;
}

// ---- AtkAction: "click", as a mouse click --------------------------------------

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

// ---- AtkText: the warning's and the message's text ----------------------------

// The node's text as code points, which AtkText's offsets count.
std::u32string TextOf(gpointer instance) {
  const Node* node = NodeOf(instance);
  if (!node) return {};
  glong length = 0;
  gunichar* points = loaded->g_utf8_to_ucs4_fast(node->text.c_str(), -1, &length);
  std::u32string text(points, points + length);
  loaded->g_free(points);
  return text;
}

// Code points [from, to) of `points` as the UTF-8 string a reader receives and frees.
static_assert(sizeof(gunichar) == sizeof(char32_t));
gchar* NewString(const std::u32string& points, gint from, gint to) {
  return loaded->g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(points.data()) + from, to - from,
                                nullptr, nullptr, nullptr);
}

gchar* GetText(AtkText* text, gint start, gint end) {
  const std::u32string points = TextOf(text);
  const auto length = static_cast<gint>(points.size());
  if (end < 0 || end > length) end = length;
  if (start < 0) start = 0;
  if (start > end) start = end;
  return NewString(points, start, end);
}

gint GetCharacterCount(AtkText* text) { return static_cast<gint>(TextOf(text).size()); }

gunichar GetCharacterAtOffset(AtkText* text, gint offset) {
  const std::u32string points = TextOf(text);
  if (offset < 0 || static_cast<size_t>(offset) >= points.size()) return 0;
  return points[static_cast<size_t>(offset)];
}

gint GetCaretOffset(AtkText*) { return -1; }  // read-only text has no caret

// The character, the word or the line around `offset`; a sentence and a paragraph
// are a line here, since each line of these texts is one.
gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                         gint* end) {
  const std::u32string points = TextOf(text);
  const auto length = static_cast<gint>(points.size());
  if (offset < 0 || offset > length) {
    *start = *end = -1;
    return nullptr;
  }
  gint from = offset;
  gint to = offset;
  if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
    to = offset < length ? offset + 1 : offset;
  } else {
    const char32_t separator = granularity == ATK_TEXT_GRANULARITY_WORD ? U' ' : U'\n';
    while (from > 0 && points[static_cast<size_t>(from - 1)] != separator) --from;
    while (to < length && points[static_cast<size_t>(to)] != separator) ++to;
    if (to < length) ++to;  // the line or word takes its end with it
  }
  *start = from;
  *end = to;
  return NewString(points, from, to);
}

void InitText(gpointer iface, gpointer) {
  auto* textIface = static_cast<AtkTextIface*>(iface);
  textIface->get_text = GetText;
  textIface->get_character_count = GetCharacterCount;
  textIface->get_character_at_offset = GetCharacterAtOffset;
  textIface->get_caret_offset = GetCaretOffset;
  textIface->get_string_at_offset = GetStringAtOffset;
}

void InitWindow(gpointer, gpointer) {}  // AtkWindow has only its signals

// ---- Types ---------------------------------------------------------------------

struct Types {
  GType application, frame, button, text;
};

GType RegisterType(const char* name,
                   std::initializer_list<std::pair<GType, GInterfaceInitFunc>> interfaces) {
  GTypeInfo info{};
  info.class_size = sizeof(AtkObjectClass);
  info.class_init = InitObjectClass;
  info.instance_size = sizeof(AccessibleInstance);
  const GType type =
      loaded->g_type_register_static(loaded->atk_object_get_type(), name, &info, GTypeFlags{});
  for (const auto& [interfaceType, init] : interfaces) {
    const GInterfaceInfo interfaceInfo{init, nullptr, nullptr};
    loaded->g_type_add_interface_static(type, interfaceType, &interfaceInfo);
  }
  return type;
}

Types RegisterTypes() {
  const Functions& f = *loaded;
  return Types{
      RegisterType("OrvantisApplicationAccessible", {}),
      RegisterType("OrvantisFrameAccessible", {{f.atk_component_get_type(), InitComponent},
                                               {f.atk_window_get_type(), InitWindow}}),
      RegisterType("OrvantisButtonAccessible", {{f.atk_component_get_type(), InitComponent},
                                                {f.atk_action_get_type(), InitAction}}),
      RegisterType("OrvantisTextAccessible", {{f.atk_component_get_type(), InitComponent},
                                              {f.atk_text_get_type(), InitText}}),
  };
}

// ---- AtkUtil: the root, the toolkit, and the bridge's event hooks --------------

struct Hook {
  guint signal;
  gulong hook;
};
std::map<guint, Hook> hooks;
guint lastHookId = 0;

// "Toolkit:Type:signal" (as "Gtk:AtkObject:state-change" or "Atk:AtkWindow:activate"):
// an emission hook on that signal of that type. The bridge first tries the old
// "window:create"; refusing it makes the bridge use AtkWindow's signals.
guint AddGlobalEventListener(GSignalEmissionHook listener, const gchar* eventType) {
  const std::string_view event(eventType ? eventType : "");
  const size_t first = event.find(':');
  const size_t second = first == std::string_view::npos ? first : event.find(':', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string typeName(event.substr(first + 1, second - first - 1));
  const std::string signalName(event.substr(second + 1));
  const GType type = loaded->g_type_from_name(typeName.c_str());
  if (!type) return 0;
  const guint signal = loaded->g_signal_lookup(signalName.c_str(), type);
  if (!signal) return 0;
  const gulong hook = loaded->g_signal_add_emission_hook(signal, 0, listener, nullptr, nullptr);
  hooks[++lastHookId] = Hook{signal, hook};
  return lastHookId;
}

void RemoveGlobalEventListener(guint id) {
  const auto found = hooks.find(id);
  if (found == hooks.end()) return;
  loaded->g_signal_remove_emission_hook(found->second.signal, found->second.hook);
  hooks.erase(found);
}

AtkObject* GetRoot() { return applicationNode ? applicationNode->object : nullptr; }
const gchar* GetToolkitName() { return "FLTK"; }
#define ORVANTIS_TEXT(x) #x
#define ORVANTIS_VERSION_TEXT(major, minor, patch) \
  ORVANTIS_TEXT(major) "." ORVANTIS_TEXT(minor) "." ORVANTIS_TEXT(patch)
const gchar* GetToolkitVersion() {
  return ORVANTIS_VERSION_TEXT(FL_MAJOR_VERSION, FL_MINOR_VERSION, FL_PATCH_VERSION);
}

void OverrideUtil() {
  auto* util = static_cast<AtkUtilClass*>(loaded->g_type_class_ref(loaded->atk_util_get_type()));
  util->add_global_event_listener = AddGlobalEventListener;
  util->remove_global_event_listener = RemoveGlobalEventListener;
  util->get_root = GetRoot;
  util->get_toolkit_name = GetToolkitName;
  util->get_toolkit_version = GetToolkitVersion;
}

// ---- The tree --------------------------------------------------------------------

// The nodes of the application, its frame and, while shown, the message box.
class Tree {
 public:
  Tree(const Types& types, const AccessibleWidgets& widgets) : types_(types) {
    application_ = Add(nullptr, Kind::kApplication, ATK_ROLE_APPLICATION, "OrvantisDemo", nullptr);
    frame_ =
        Add(application_, Kind::kFrame, ATK_ROLE_FRAME, widgets.window.label(), &widgets.window);
    Add(frame_, Kind::kButton, ATK_ROLE_PUSH_BUTTON, widgets.start.label(), &widgets.start);
    // A notification: Orca speaks an object that becomes showing only for this role.
    Node* warning = Add(frame_, Kind::kText, ATK_ROLE_NOTIFICATION, widgets.closeWarning.label(),
                        &widgets.closeWarning);
    warning->text = warning->name;
    applicationNode = application_;
    Remember(*application_);
  }

  void WindowChanged() { AnnounceChanges(*application_); }

  void MessageOpened(Fl_Window& box, Fl_Widget& message, Fl_Button& ok) {
    MessageClosed();
    message_ = Add(application_, Kind::kFrame, ATK_ROLE_ALERT, box.label(), &box);
    Node* text = Add(message_, Kind::kText, ATK_ROLE_LABEL, message.label(), &message);
    text->text = text->name;
    Add(message_, Kind::kButton, ATK_ROLE_PUSH_BUTTON, ok.label(), &ok);
    loaded->g_signal_emit_by_name(application_->object, "children-changed::add",
                                  static_cast<gint>(application_->children.size() - 1),
                                  message_->object);
    loaded->g_signal_emit_by_name(message_->object, "create");
    // Its states, all new, are announced: the reader hears the box open and its OK
    // take the focus.
    AnnounceChanges(*application_);
  }

  void MessageClosed() {
    if (!message_) return;
    Node* message = message_;
    message_ = nullptr;
    for (Node* child : message->children) Fl::remove_timeout(ClickLater, child->widget);
    application_->children.pop_back();
    loaded->g_signal_emit_by_name(application_->object, "children-changed::remove",
                                  static_cast<gint>(application_->children.size()),
                                  message->object);
    loaded->g_signal_emit_by_name(message->object, "destroy");
    Forget(*message);
    AnnounceChanges(*application_);
  }

 private:
  Node* Add(Node* parent, Kind kind, AtkRole role, const std::string& name, Fl_Widget* widget) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->role = role;
    node->name = name;
    node->widget = widget;
    node->parent = parent;
    const GType type = kind == Kind::kApplication ? types_.application
                       : kind == Kind::kFrame     ? types_.frame
                       : kind == Kind::kButton    ? types_.button
                                                  : types_.text;
    node->object = static_cast<AtkObject*>(loaded->g_object_new(type, nullptr));
    static_cast<AccessibleInstance*>(static_cast<void*>(node->object))->node = node.get();
    loaded->atk_object_set_name(node->object, node->name.c_str());
    loaded->atk_object_set_role(node->object, role);
    if (parent) {
      loaded->atk_object_set_parent(node->object, parent->object);
      parent->children.push_back(node.get());
    }
    nodes_.push_back(std::move(node));
    return nodes_.back().get();
  }

  // The states as they are now count as announced.
  static void Remember(Node& node) {
    node.sensitive = node.widget && node.widget->active_r();
    node.showing = IsShowing(node);
    node.focused = IsFocused(node);
    node.active = IsActive(node);
    for (Node* child : node.children) Remember(*child);
  }

  // A node that goes: its object, which a reader may still hold, becomes defunct.
  void Forget(Node& node) {
    for (Node* child : node.children) Forget(*child);
    static_cast<AccessibleInstance*>(static_cast<void*>(node.object))->node = nullptr;
    loaded->g_object_unref(node.object);
    std::erase_if(nodes_, [&node](const auto& owned) { return owned.get() == &node; });
  }

  Types types_;
  std::vector<std::unique_ptr<Node>> nodes_;
  Node* application_ = nullptr;
  Node* frame_ = nullptr;
  Node* message_ = nullptr;
};

// ---- The window's side -----------------------------------------------------------

// Whether a reader could be listening: not turned off (NO_AT_BRIDGE=1, as GTK
// honours it; any value but 0 counts), and a
// session bus to find the accessibility bus on. Without one the bridge would have
// libdbus start a bus of its own (autolaunch) and complain on standard error.
bool ReadersMayListen() {
  const char* off = std::getenv("NO_AT_BRIDGE");
  if (off && *off && std::string_view(off) != "0") return false;
  for (const char* variable : {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat socket {};
  return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &socket) == 0 &&
         S_ISSOCK(socket.st_mode);
}

class AtkWindowAccessibility final : public WindowAccessibility {
 public:
  explicit AtkWindowAccessibility(const AccessibleWidgets& widgets) : widgets_(widgets) {
    Fl::add_check(BeforeFltkWaits, this);
  }
  ~AtkWindowAccessibility() override {
    Fl::remove_check(BeforeFltkWaits, this);
    Fl::remove_timeout(NothingToDo);
  }
  AtkWindowAccessibility(const AtkWindowAccessibility&) = delete;
  AtkWindowAccessibility& operator=(const AtkWindowAccessibility&) = delete;

  void WindowChanged() override {
    if (tree_) tree_->WindowChanged();
  }
  void MessageOpened(Fl_Window& box, Fl_Widget& message, Fl_Button& ok) override {
    if (tree_) tree_->MessageOpened(box, message, ok);
  }
  void MessageClosed() override {
    if (tree_) tree_->MessageClosed();
  }
  long WaitForProcessEnd(ProcessEndSignal processEnd) override {
    return context_ ? context_->ServeUntilReadable(processEnd) : BlockUntilSignalled(processEnd);
  }

 private:
  static void BeforeFltkWaits(void* data) {
    auto* self = static_cast<AtkWindowAccessibility*>(data);
    if (self->context_) {
      self->context_->ServeAndWatch();
    } else if (!self->tried_ && self->widgets_.window.shown()) {
      self->ConnectOnceDrawn();
    }
  }

  // Connects once the window has been drawn on the screen, so that the bus's round
  // trips stay out of the time to the first paint. FLTK draws what is damaged right
  // after these checks: one more round, then, to see it drawn. A drawing made before
  // the window was viewable (a window manager maps it later) was lost, and the
  // Expose that follows damages the window again.
  void ConnectOnceDrawn() {
    Fl_Window& window = widgets_.window;
    if (window.damage()) {
      Fl::add_timeout(0.0, NothingToDo);
      return;
    }
    XWindowAttributes attributes{};
    if (!fl_display || !XGetWindowAttributes(fl_display, fl_xid(&window), &attributes) ||
        attributes.map_state != IsViewable) {
      return;
    }
    tried_ = true;
    Connect();
  }
  static void NothingToDo(void*) {}

  void Connect() {
    if (!ReadersMayListen()) return;
    functions_ = atk::LoadFunctions();
    if (!functions_) return;
    loaded = functions_.get();
    tree_ = std::make_unique<Tree>(RegisterTypes(), widgets_);
    OverrideUtil();
    if (functions_->atk_bridge_adaptor_init(nullptr, nullptr) != 0) return;
    context_ = std::make_unique<atk::GlibContextInFltk>(*functions_);
  }

  AccessibleWidgets widgets_;
  bool tried_ = false;
  std::unique_ptr<const Functions> functions_;
  std::unique_ptr<Tree> tree_;
  std::unique_ptr<atk::GlibContextInFltk> context_;
};

}  // namespace

std::unique_ptr<WindowAccessibility> MakeWindowAccessibility(const AccessibleWidgets& widgets) {
  return std::make_unique<AtkWindowAccessibility>(widgets);
}

}  // namespace orvantis
