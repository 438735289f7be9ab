#include "accessible_states.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvantis::atk {
namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;

// The start window's widgets, never shown: no display is needed to read what a
// reader is told of them, but for showing, which needs a mapped window.
// Fl::focus(widget) opens the display to move X's focus too: the tests set FLTK's
// own record of the focus, which is all that Fl::focus() reads back.
void FocusOn(Fl_Widget* widget) { Fl::focus_ = widget; }

class AccessibleStates : public ::testing::Test {
 protected:
  AccessibleStates() {
    window.end();
    start.shortcut(FL_Enter);
    frame.kind = Kind::kFrame;
    frame.role = ATK_ROLE_FRAME;
    frame.widget = &window;
    button.kind = Kind::kButton;
    button.role = ATK_ROLE_PUSH_BUTTON;
    button.widget = &start;
    text.kind = Kind::kText;
    text.role = ATK_ROLE_NOTIFICATION;
    text.widget = &warning;
  }
  ~AccessibleStates() override { FocusOn(nullptr); }

  Fl_Window window{400, 383, "Orvantis Demo"};
  Fl_Button start{236, 228, 73, 45, "Start"};
  Fl_Button other{10, 10, 73, 45, "Other"};
  Fl_Box warning{232, 28, 145, 25, "Do not close me !"};
  Node frame, button, text;
};

TEST_F(AccessibleStates, AnEnabledButtonIsSensitiveFocusableAndDefaultWhenReturnPressesIt) {
  EXPECT_THAT(StatesOf(button), IsSupersetOf({ATK_STATE_ENABLED, ATK_STATE_SENSITIVE,
                                              ATK_STATE_FOCUSABLE, ATK_STATE_DEFAULT}));
  EXPECT_EQ(KeyBindingOf(button), ";;Return");

  Node plain = button;
  plain.widget = &other;
  EXPECT_THAT(StatesOf(plain), Not(Contains(ATK_STATE_DEFAULT)));
  EXPECT_EQ(KeyBindingOf(plain), "");
}

TEST_F(AccessibleStates, ADisabledButtonOrOneInADisabledWindowIsNeitherEnabledNorSensitive) {
  start.deactivate();
  EXPECT_THAT(StatesOf(button), Not(Contains(ATK_STATE_SENSITIVE)));
  EXPECT_THAT(StatesOf(button), Not(Contains(ATK_STATE_ENABLED)));
  EXPECT_THAT(StatesOf(button), Contains(ATK_STATE_FOCUSABLE));
  start.activate();
  window.deactivate();
  EXPECT_THAT(StatesOf(button), Not(Contains(ATK_STATE_SENSITIVE)));
}

TEST_F(AccessibleStates, TheFocusMakesTheButtonFocusedAndItsFrameActive) {
  EXPECT_THAT(StatesOf(button), Not(Contains(ATK_STATE_FOCUSED)));
  EXPECT_THAT(StatesOf(frame), Not(Contains(ATK_STATE_ACTIVE)));
  FocusOn(&start);
  EXPECT_THAT(StatesOf(button), Contains(ATK_STATE_FOCUSED));
  EXPECT_THAT(StatesOf(frame), Contains(ATK_STATE_ACTIVE));
  EXPECT_THAT(StatesOf(frame), Not(Contains(ATK_STATE_MODAL)));
  FocusOn(&other);
  EXPECT_THAT(StatesOf(button), Not(Contains(ATK_STATE_FOCUSED)));
  EXPECT_THAT(StatesOf(frame), Contains(ATK_STATE_ACTIVE));  // still its window

  // Focus in another window leaves this one inactive.
  Fl_Window box(300, 100, "OrvantisDemo");
  Fl_Button ok(10, 10, 50, 30, "OK");
  box.end();
  FocusOn(&ok);
  EXPECT_THAT(StatesOf(frame), Not(Contains(ATK_STATE_ACTIVE)));
  Node alert = frame;
  alert.role = ATK_ROLE_ALERT;
  alert.widget = &box;
  EXPECT_THAT(StatesOf(alert), IsSupersetOf({ATK_STATE_ACTIVE, ATK_STATE_MODAL}));
  FocusOn(nullptr);
}

TEST_F(AccessibleStates, AWindowNeverShownShowsNothingAndTextOfTwoLinesIsMultiLine) {
  for (const Node* node : {&frame, &button, &text}) {
    EXPECT_THAT(StatesOf(*node), Not(Contains(ATK_STATE_SHOWING)));
    EXPECT_THAT(StatesOf(*node), Not(Contains(ATK_STATE_VISIBLE)));
  }
  text.text = "Do not close me !";
  EXPECT_THAT(StatesOf(text), Not(Contains(ATK_STATE_MULTI_LINE)));
  text.text = "The Orvantis software could not be started.\n\nNo such file (error 2)";
  EXPECT_THAT(StatesOf(text), Contains(ATK_STATE_MULTI_LINE));
  EXPECT_THAT(StatesOf(text), Not(Contains(ATK_STATE_FOCUSABLE)));
}

TEST_F(AccessibleStates, TheApplicationHasNoStatesOfAWidget) {
  Node application;
  application.kind = Kind::kApplication;
  application.role = ATK_ROLE_APPLICATION;
  EXPECT_THAT(StatesOf(application), ::testing::IsEmpty());
}

}  // namespace
}  // namespace orvantis::atk
