// WindowAccessibility on Linux: the window's accessible tree, exported over AT-SPI
// by the bridge once it connects.

#include <FL/Fl.H>

#include <memory>
#include <optional>
#include <utility>

#include "accessible_node.h"
#include "accessible_tree.h"
#include "accessible_util.h"
#include "bridge_connection.h"
#include "key_events.h"
#include "window_accessibility.h"

namespace orvantis {
namespace {

class AtkWindowAccessibility final : public WindowAccessibility {
 public:
  // The start window's `widgets`, or none while a message box is shown before the
  // window exists; the bridge connects once `drawnFirst` has been drawn.
  AtkWindowAccessibility(Fl_Window& drawnFirst, std::optional<AccessibleWidgets> widgets)
      : widgets_(std::move(widgets)),
        connection_(drawnFirst, [this](const atk::Functions& functions) {
          atk::loaded = &functions;
          tree_ = widgets_ ? atk::Tree::Make(*widgets_) : atk::Tree::MakeWithoutWindow();
          if (!tree_ || !atk::OverrideUtil(tree_->Root())) return false;
          // A message box that opened before the bridge connected is in the tree
          // from the start.
          if (openMessage_)
            tree_->MessageOpened(openMessage_->box, openMessage_->text, openMessage_->ok);
          keys_ = std::make_unique<atk::KeysToListeners>(functions);
          atk::OnBridgeListening(BridgeListens, this);
          return true;
        }) {
    Fl::add_check(AnnounceFocus, this);
  }
  ~AtkWindowAccessibility() override {
    Fl::remove_check(AnnounceFocus, this);
    Fl::remove_timeout(AnnounceFocusAgain, this);
    if (tree_) atk::OnBridgeListening(nullptr, nullptr);
  }
  AtkWindowAccessibility(const AtkWindowAccessibility&) = delete;
  AtkWindowAccessibility& operator=(const AtkWindowAccessibility&) = delete;

  void WindowChanged() override {
    if (tree_) tree_->WindowChanged();
  }
  void MessageOpened(Fl_Window& box, Fl_Widget& message, Fl_Button& ok) override {
    openMessage_.emplace(OpenMessage{box, message, ok});
    if (tree_) tree_->MessageOpened(box, message, ok);
  }
  void MessageClosed() override {
    openMessage_.reset();
    if (tree_) tree_->MessageClosed();
  }

 private:
  // The keyboard moves between windows and widgets in FLTK's own handling, the
  // message box's included: what it settled on is announced before FLTK waits,
  // once, rather than from each step of a change.
  static void AnnounceFocus(void* self) {
    static_cast<AtkWindowAccessibility*>(self)->WindowChanged();
  }

  // The bridge forwards announcements only once a reader listens, and it starts
  // listening after the window has the focus when a window manager gives it at the
  // map: the readers are then told, from FLTK's next round, what they would have
  // heard, the window's activation and the focused widget.
  static void BridgeListens(void* self) { Fl::add_timeout(0.0, AnnounceFocusAgain, self); }
  static void AnnounceFocusAgain(void* self) {
    auto* accessibility = static_cast<AtkWindowAccessibility*>(self);
    if (accessibility->tree_) accessibility->tree_->AnnounceFocusAgain();
  }

  struct OpenMessage {
    Fl_Window& box;
    Fl_Widget& text;
    Fl_Button& ok;
  };

  std::optional<AccessibleWidgets> widgets_;
  // The message box shown now, if any.
  std::optional<OpenMessage> openMessage_;
  atk::BridgeConnection connection_;
  // After the connection, so that they go first, while the functions are loaded.
  std::unique_ptr<atk::Tree> tree_;
  std::unique_ptr<atk::KeysToListeners> keys_;
};

}  // namespace

std::unique_ptr<WindowAccessibility> MakeWindowAccessibility(const AccessibleWidgets& widgets) {
  return std::make_unique<AtkWindowAccessibility>(widgets.window, widgets);
}

std::unique_ptr<WindowAccessibility> MakeMessageBoxAccessibility(Fl_Window& box) {
  return std::make_unique<AtkWindowAccessibility>(box, std::nullopt);
}

}  // namespace orvantis
