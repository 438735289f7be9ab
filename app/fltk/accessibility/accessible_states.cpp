#include "accessible_states.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include <string>

namespace orvantis::atk {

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

bool IsDefault(const Node& node) {
  const auto* button = node.kind == Kind::kButton ? dynamic_cast<Fl_Button*>(node.widget) : nullptr;
  return button && (button->shortcut() == FL_Enter || button->shortcut() == FL_KP_Enter);
}

std::string KeyBindingOf(const Node& node) { return IsDefault(node) ? ";;Return" : ""; }

std::vector<AtkStateType> StatesOf(const Node& node) {
  std::vector<AtkStateType> states;
  if (!node.widget) return states;
  if (node.widget->active_r())
    states.insert(states.end(), {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE});
  if (IsShowing(node)) states.insert(states.end(), {ATK_STATE_VISIBLE, ATK_STATE_SHOWING});
  if (node.kind == Kind::kButton) {
    states.push_back(ATK_STATE_FOCUSABLE);
    if (IsFocused(node)) states.push_back(ATK_STATE_FOCUSED);
    if (IsDefault(node)) states.push_back(ATK_STATE_DEFAULT);
  }
  if (node.kind == Kind::kFrame) {
    // The window holds the keyboard itself while none of its widgets can (Start
    // while disabled): a reader follows the focus there, and back to Start.
    states.push_back(ATK_STATE_FOCUSABLE);
    if (IsFocused(node)) states.push_back(ATK_STATE_FOCUSED);
    if (IsActive(node)) states.push_back(ATK_STATE_ACTIVE);
    if (node.role != ATK_ROLE_FRAME) states.push_back(ATK_STATE_MODAL);
  }
  if (node.kind == Kind::kText && node.text.find('\n') != std::string::npos) {
    states.push_back(ATK_STATE_MULTI_LINE);
  }
  return states;
}

}  // namespace orvantis::atk
