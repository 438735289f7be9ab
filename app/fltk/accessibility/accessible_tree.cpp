#include "accessible_tree.h"

#include <FL/Fl.H>

#include "accessible_object.h"
#include "accessible_states.h"

namespace orvantis::atk {
namespace {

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
    if (node.kind == Kind::kButton || node.kind == Kind::kFrame)
      Announce(node, ATK_STATE_FOCUSED, node.focused, IsFocused(node));
  }
  for (Node* child : node.children) AnnounceChanges(*child);
}

// The states as they are now count as announced.
void Remember(Node& node) {
  node.sensitive = node.widget && node.widget->active_r();
  node.showing = IsShowing(node);
  node.focused = IsFocused(node);
  node.active = IsActive(node);
  for (Node* child : node.children) Remember(*child);
}

// Names and texts go to the bus, which takes UTF-8 only: libdbus ends a program
// that sends it anything else. A folder's name may be in any encoding; what is not
// UTF-8 reads as U+FFFD.
std::string ValidUtf8(const char* text) {
  if (!text) return {};
  gchar* valid = loaded->g_utf8_make_valid(text, -1);
  std::string result(valid);
  loaded->g_free(valid);
  return result;
}

// The focus and the activation count as never announced.
void ForgetFocus(Node& node) {
  node.focused = false;
  node.active = false;
  for (Node* child : node.children) ForgetFocus(*child);
}

GType TypeOf(Kind kind) {
  switch (kind) {
    case Kind::kApplication:
      return ApplicationAccessibleType();
    case Kind::kFrame:
      return FrameAccessibleType();
    case Kind::kButton:
      return ButtonAccessibleType();
    case Kind::kText:
      break;
  }
  return TextAccessibleType();
}

// Every kind the tree makes: a message box needs all of them as well.
bool TypesRegistered() {
  for (const Kind kind : {Kind::kApplication, Kind::kFrame, Kind::kButton, Kind::kText}) {
    if (!TypeOf(kind)) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Tree> Tree::Make(const AccessibleWidgets& widgets) {
  if (!TypesRegistered()) return nullptr;
  return std::unique_ptr<Tree>(new Tree(&widgets));
}

std::unique_ptr<Tree> Tree::MakeWithoutWindow() {
  if (!TypesRegistered()) return nullptr;
  return std::unique_ptr<Tree>(new Tree(nullptr));
}

Tree::~Tree() { Forget(*application_); }

Tree::Tree(const AccessibleWidgets* widgets) {
  application_ = Add(nullptr, Kind::kApplication, ATK_ROLE_APPLICATION, "OrvantisDemo", nullptr);
  if (widgets) {
    frame_ =
        Add(application_, Kind::kFrame, ATK_ROLE_FRAME, widgets->window.label(), &widgets->window);
    Add(frame_, Kind::kButton, ATK_ROLE_PUSH_BUTTON, widgets->start.label(), &widgets->start);
    // A notification: Orca speaks an object that becomes showing only for this role.
    Node* warning = Add(frame_, Kind::kText, ATK_ROLE_NOTIFICATION, widgets->closeWarning.label(),
                        &widgets->closeWarning);
    warning->text = warning->name;
  }
  Remember(*application_);
}

void Tree::WindowChanged() { AnnounceChanges(*application_); }

void Tree::AnnounceFocusAgain() {
  ForgetFocus(*application_);
  AnnounceChanges(*application_);
}

void Tree::MessageOpened(Fl_Window& box, Fl_Widget& message, Fl_Button& ok) {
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

void Tree::MessageClosed() {
  if (!message_) return;
  Node* message = message_;
  message_ = nullptr;
  application_->children.pop_back();
  loaded->g_signal_emit_by_name(application_->object, "children-changed::remove",
                                static_cast<gint>(application_->children.size()), message->object);
  loaded->g_signal_emit_by_name(message->object, "destroy");
  Forget(*message);
  AnnounceChanges(*application_);
}

Node* Tree::Add(Node* parent, Kind kind, AtkRole role, const char* label, Fl_Widget* widget) {
  auto node = std::make_unique<Node>();
  node->kind = kind;
  node->role = role;
  node->name = ValidUtf8(label);
  node->widget = widget;
  node->parent = parent;
  node->object = static_cast<AtkObject*>(loaded->g_object_new(TypeOf(kind), nullptr));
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

// Its object, which a reader may still hold, answers as defunct from now on, and
// says so.
void Tree::Forget(Node& node) {
  for (Node* child : node.children) Forget(*child);
  if (node.kind == Kind::kButton) CancelPendingClick(*node.widget);
  static_cast<AccessibleInstance*>(static_cast<void*>(node.object))->node = nullptr;
  loaded->atk_object_notify_state_change(node.object, ATK_STATE_DEFUNCT, TRUE);
  loaded->g_object_unref(node.object);
  std::erase_if(nodes_, [&node](const auto& owned) { return owned.get() == &node; });
}

}  // namespace orvantis::atk
