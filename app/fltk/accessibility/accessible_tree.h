#pragma once

// The window's accessible objects as a tree: the application, its frame with Start
// and the warning, and the message box while it is shown. It announces to readers
// what changed since they were last told.

#include <FL/Fl_Button.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <atk/atk.h>

#include <memory>
#include <string>
#include <vector>

#include "accessible_node.h"
#include "window_accessibility.h"

namespace orvantis::atk {

class Tree {
 public:
  // Needs the loaded functions (`loaded`).
  explicit Tree(const AccessibleWidgets& widgets);
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  AtkObject* Root() const { return application_->object; }

  // Reads each state again and announces the ones that changed.
  void WindowChanged();
  // Announces the window's activation and the focused widget as if nothing had
  // been said of them: for readers that could not hear them when they happened.
  void AnnounceFocusAgain();
  void MessageOpened(Fl_Window& box, Fl_Widget& message, Fl_Button& ok);
  void MessageClosed();

 private:
  Node* Add(Node* parent, Kind kind, AtkRole role, const std::string& name, Fl_Widget* widget);
  void Forget(Node& node);

  std::vector<std::unique_ptr<Node>> nodes_;
  Node* application_ = nullptr;
  Node* frame_ = nullptr;
  Node* message_ = nullptr;
};

}  // namespace orvantis::atk
