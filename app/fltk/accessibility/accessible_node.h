#pragma once

// One accessible object of the start window, as every kind of it sees it: the
// widget it stands for, its place in the tree and the states last announced.

#include <FL/Fl_Widget.H>
#include <atk/atk.h>

#include <string>
#include <vector>

#include "atk_functions.h"

namespace orvantis::atk {

enum class Kind { kApplication, kFrame, kButton, kText };

struct Node {
  Kind kind = Kind::kText;
  AtkRole role = ATK_ROLE_UNKNOWN;
  std::string name;
  std::string text;             // what AtkText reads, for Kind::kText
  std::string keyBinding;       // the last one handed out, for Kind::kButton
  Fl_Widget* widget = nullptr;  // none for the application
  Node* parent = nullptr;
  std::vector<Node*> children;
  AtkObject* object = nullptr;  // one reference, held by the node
  bool sensitive = false;
  bool showing = false;
  bool focused = false;
  bool active = false;
};

// GObject calls back with the instance alone; the node rides along in it. A node
// that has gone leaves nullptr behind: its object is defunct.
struct AccessibleInstance {
  AtkObject parent;
  Node* node;
};

inline Node* NodeOf(gpointer instance) { return static_cast<AccessibleInstance*>(instance)->node; }

// The loaded libraries' functions, which GObject's callbacks reach through this,
// set once they are loaded; they stay loaded for the program's life.
extern const Functions* loaded;

}  // namespace orvantis::atk
