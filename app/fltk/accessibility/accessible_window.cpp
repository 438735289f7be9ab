// WindowAccessibility on Linux: the window's accessible tree, exported over AT-SPI
// by the bridge once it connects, and the wait that serves GLib's context
// meanwhile.

#include <memory>

#include "accessible_node.h"
#include "accessible_tree.h"
#include "accessible_util.h"
#include "bridge_connection.h"
#include "window_accessibility.h"

namespace orvantis {
namespace {

class AtkWindowAccessibility final : public WindowAccessibility {
 public:
  explicit AtkWindowAccessibility(const AccessibleWidgets& widgets)
      : widgets_(widgets), connection_(widgets.window, [this](const atk::Functions& functions) {
          atk::loaded = &functions;
          tree_ = atk::Tree::Make(widgets_);
          return tree_ && atk::OverrideUtil(tree_->Root());
        }) {}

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
    atk::GlibContextInFltk* context = connection_.Context();
    return context ? context->ServeUntilReadable(processEnd) : BlockUntilSignalled(processEnd);
  }

 private:
  AccessibleWidgets widgets_;
  atk::BridgeConnection connection_;
  // After the connection, so that it goes first, while the functions are loaded.
  std::unique_ptr<atk::Tree> tree_;
};

}  // namespace

std::unique_ptr<WindowAccessibility> MakeWindowAccessibility(const AccessibleWidgets& widgets) {
  return std::make_unique<AtkWindowAccessibility>(widgets);
}

}  // namespace orvantis
