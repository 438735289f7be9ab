#pragma once

// The window's accessible objects as a tree: the application, its frame with Start
// and the warning, and the message box while it is shown. It announces to readers
// what changed since they were last told. An error before the window exists leaves
// a tree of the application and its message box alone.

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
  // The tree of `widgets`, which must outlive it, or nothing when GObject refused
  // a type. Needs the loaded functions (`loaded`).
  static std::unique_ptr<Tree> Make(const AccessibleWidgets& widgets);
  // The application with no start window: a message box that MessageOpened adds
  // is all it holds.
  static std::unique_ptr<Tree> MakeWithoutWindow();
  // Every object, which a reader may still hold, turns defunct, and the reader
  // is told.
  ~Tree();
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
  // With the start window's frame when `widgets` is set.
  explicit Tree(const AccessibleWidgets* widgets);
  // A node for `widget`, named `label` (a widget's label, which may be null).
  Node* Add(Node* parent, Kind kind, AtkRole role, const char* label, Fl_Widget* widget);
  // A node that goes, and its children: each object turns defunct.
  void Forget(Node& node);

  std::vector<std::unique_ptr<Node>> nodes_;
  Node* application_ = nullptr;
  Node* frame_ = nullptr;
  Node* message_ = nullptr;
};

}  // namespace orvantis::atk
