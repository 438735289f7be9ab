// The window's accessible objects as the bridge would read them, with GLib, GObject
// and ATK loaded as the launcher loads them, and no bus: what goes out is checked
// where it is made.

// The older AtkText calls are deprecated in ATK, and still what readers use.
#define ATK_DISABLE_DEPRECATION_WARNINGS
#include "accessible_tree.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <atk/atk.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "accessible_node.h"

namespace orvantis::atk {
namespace {

class AccessibleTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const std::unique_ptr<const Functions> functions = LoadFunctions();
    loaded = functions.get();
  }

  void SetUp() override {
    ASSERT_NE(loaded, nullptr) << "GLib, ATK or the AT-SPI bridge is not installed";
    window.end();
    start.shortcut(FL_Enter);
    tree = Tree::Make(AccessibleWidgets{window, start, warning});
    ASSERT_NE(tree, nullptr);
  }

  AtkObject* Child(AtkObject* parent, int index) {
    AtkObject* child = atk_object_ref_accessible_child(parent, index);
    held.push_back(child);
    return child;
  }
  AtkObject* Frame() { return Child(tree->Root(), 0); }

  void TearDown() override {
    tree.reset();
    for (AtkObject* object : held) g_object_unref(object);
  }

  // "Données" as Latin-1, the name of a folder that is not UTF-8.
  Fl_Window window{400, 383,
                   "Donn\xe9"
                   "es"};
  Fl_Button start{236, 228, 73, 45, "Start"};
  Fl_Box warning{232, 28, 145, 25, "Do not close me !"};
  std::unique_ptr<Tree> tree;
  std::vector<AtkObject*> held;
};

// libdbus ends a program that hands it a string that is not UTF-8: every name is
// made UTF-8 here, what is not reading as U+FFFD.
TEST_F(AccessibleTree, ANameThatIsNotUtf8GoesOutAsValidUtf8) {
  const gchar* name = atk_object_get_name(Frame());
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(g_utf8_validate(name, -1, nullptr));
  EXPECT_STREQ(name,
               "Donn\xef\xbf\xbd"
               "es");
}

TEST_F(AccessibleTree, TheMessageTextThatIsNotUtf8IsReadAsValidTextToItsEnd) {
  Fl_Window box(300, 100, "OrvantisDemo");
  // A cut sequence at the very end: a reader that trusted it would read past it.
  Fl_Box message(10, 10, 200, 40,
                 "cannot open \"/tmp/Donn\xe9"
                 "es/orvantis.dat\xe2\x82");
  Fl_Button ok(10, 60, 50, 30, "OK");
  box.end();
  tree->MessageOpened(box, message, ok);
  AtkObject* alert = Child(tree->Root(), 1);
  AtkText* text = ATK_TEXT(Child(alert, 0));
  gchar* all = atk_text_get_text(text, 0, -1);
  EXPECT_STREQ(all,
               "cannot open \"/tmp/Donn\xef\xbf\xbd"
               "es/orvantis.dat\xef\xbf\xbd\xef\xbf\xbd");
  g_free(all);
  EXPECT_EQ(atk_text_get_character_count(text), 40);  // each byte of the cut one is one
  EXPECT_EQ(atk_text_get_character_at_offset(text, 22), 0xfffdu);
  gint from = 0, to = 0;
  gchar* word = atk_text_get_text_at_offset(text, 15, ATK_TEXT_BOUNDARY_WORD_START, &from, &to);
  EXPECT_STREQ(word,
               "\"/tmp/Donn\xef\xbf\xbd"
               "es/orvantis.dat\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(from, 12);
  EXPECT_EQ(to, 40);
  g_free(word);
  tree->MessageClosed();
}

// The older AtkText calls, which readers still use: at, before and after.
TEST_F(AccessibleTree, TheOlderTextCallsGiveThePiecesAroundAnOffset) {
  AtkText* text = ATK_TEXT(Child(Frame(), 1));
  struct Case {
    gchar* (*call)(AtkText*, gint, AtkTextBoundary, gint*, gint*);
    AtkTextBoundary boundary;
    const char* expected;
    gint start, end;
  } const cases[] = {
      {atk_text_get_text_at_offset, ATK_TEXT_BOUNDARY_WORD_START, "not ", 3, 7},
      {atk_text_get_text_before_offset, ATK_TEXT_BOUNDARY_WORD_START, "Do ", 0, 3},
      {atk_text_get_text_after_offset, ATK_TEXT_BOUNDARY_WORD_START, "close ", 7, 13},
      {atk_text_get_text_at_offset, ATK_TEXT_BOUNDARY_WORD_END, " not", 2, 6},
      {atk_text_get_text_after_offset, ATK_TEXT_BOUNDARY_CHAR, "t", 5, 6},
      {atk_text_get_text_at_offset, ATK_TEXT_BOUNDARY_SENTENCE_START, "Do not close me !", 0, 17},
      {atk_text_get_text_before_offset, ATK_TEXT_BOUNDARY_LINE_START, "", 0, 0},
  };
  for (const Case& c : cases) {
    gint from = -2, to = -2;
    gchar* piece = c.call(text, 4, c.boundary, &from, &to);
    EXPECT_STREQ(piece, c.expected) << "boundary " << c.boundary;
    EXPECT_EQ(from, c.start) << "boundary " << c.boundary;
    EXPECT_EQ(to, c.end) << "boundary " << c.boundary;
    g_free(piece);
  }
}

TEST_F(AccessibleTree, TheFrameIsOnTheWindowLayerAndStartDescribesItsClickAndKey) {
  AtkObject* frame = Frame();
  EXPECT_EQ(atk_component_get_layer(ATK_COMPONENT(frame)), ATK_LAYER_WINDOW);
  AtkObject* button = Child(frame, 0);
  EXPECT_EQ(atk_component_get_layer(ATK_COMPONENT(button)), ATK_LAYER_WIDGET);
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(button), 0), "click");
  EXPECT_STREQ(atk_action_get_description(ATK_ACTION(button), 0), "Clicks the button");
  EXPECT_STREQ(atk_action_get_keybinding(ATK_ACTION(button), 0), ";;Return");
  AtkStateSet* states = atk_object_ref_state_set(button);
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFAULT));
  g_object_unref(states);
}

// An error before the start window exists is shown in a box alone: the application
// holds that box, with its text and OK, and nothing of a window that never came.
TEST_F(AccessibleTree, WithoutAWindowTheApplicationHoldsTheMessageBoxAlone) {
  const std::unique_ptr<Tree> alone = Tree::MakeWithoutWindow();
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(atk_object_get_n_accessible_children(alone->Root()), 0);
  Fl_Window box(300, 100, "OrvantisDemo");
  Fl_Box message(10, 10, 200, 40, "Cannot find the launcher's own folder");
  Fl_Button ok(10, 60, 50, 30, "OK");
  ok.shortcut(FL_Enter);
  box.end();
  alone->MessageOpened(box, message, ok);
  ASSERT_EQ(atk_object_get_n_accessible_children(alone->Root()), 1);
  AtkObject* frame = Child(alone->Root(), 0);
  EXPECT_EQ(atk_object_get_role(frame), ATK_ROLE_ALERT);
  EXPECT_STREQ(atk_object_get_name(frame), "OrvantisDemo");
  ASSERT_EQ(atk_object_get_n_accessible_children(frame), 2);
  AtkObject* text = Child(frame, 0);
  EXPECT_EQ(atk_object_get_role(text), ATK_ROLE_LABEL);
  gchar* read = atk_text_get_text(ATK_TEXT(text), 0, -1);
  EXPECT_STREQ(read, "Cannot find the launcher's own folder");
  g_free(read);
  AtkObject* button = Child(frame, 1);
  EXPECT_EQ(atk_object_get_role(button), ATK_ROLE_PUSH_BUTTON);
  EXPECT_STREQ(atk_object_get_name(button), "OK");
  EXPECT_STREQ(atk_action_get_keybinding(ATK_ACTION(button), 0), ";;Return");
  alone->MessageClosed();
  EXPECT_EQ(atk_object_get_n_accessible_children(alone->Root()), 0);
}

void NoteStateChange(AtkObject*, gchar* name, gboolean value, gpointer changes) {
  static_cast<std::vector<std::string>*>(changes)->push_back(std::string(name) +
                                                             (value ? " on" : " off"));
}

// An object a reader still holds when the window goes answers as defunct, and said
// so as it went.
TEST_F(AccessibleTree, ObjectsTurnDefunctWhenTheTreeGoes) {
  AtkObject* button = Child(Frame(), 0);
  std::vector<std::string> changes;
  g_signal_connect(button, "state-change", G_CALLBACK(NoteStateChange), &changes);
  tree.reset();
  EXPECT_EQ(changes, std::vector<std::string>{"defunct on"});
  AtkStateSet* states = atk_object_ref_state_set(button);
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
  EXPECT_FALSE(atk_state_set_contains_state(states, ATK_STATE_SENSITIVE));
  g_object_unref(states);
  EXPECT_EQ(atk_object_get_n_accessible_children(button), 0);
}

}  // namespace
}  // namespace orvantis::atk
