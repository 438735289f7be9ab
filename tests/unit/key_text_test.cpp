// The text a screen reader gets for a key: Orca echoes it, and matches its own
// commands by it.

// gtest before X's headers, whose macros (None) clash with its names: the order
// is kept by hand.
// clang-format off
#include <glib.h>
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include "key_text.h"
#include <X11/X.h>
#include <X11/keysym.h>
// clang-format on

namespace orvantis::atk {
namespace {

// GLib's character functions and libxkbcommon's conversion, as the launcher loads
// them.
Functions Loaded() {
  Functions functions;
  functions.g_unichar_isgraph = ::g_unichar_isgraph;
  functions.g_unichar_to_utf8 = ::g_unichar_to_utf8;
  functions.xkb_keysym_to_utf32 = ::xkb_keysym_to_utf32;
  return functions;
}

TEST(KeyEventString, TheCharacterTypedOrElseTheKeysName) {
  const struct {
    KeySym keysym;
    unsigned int state;
    const char* text;
  } cases[] = {
      {XK_a, 0, "a"},
      {XK_A, ShiftMask, "A"},
      {XK_eacute, 0, "\xc3\xa9"},            // Latin-1
      {XK_aogonek, 0, "\xc4\x85"},           // Latin-2, a Polish layout's
      {XK_Cyrillic_a, 0, "\xd0\xb0"},        // a Russian layout's
      {XK_Greek_alpha, 0, "\xce\xb1"},       // a Greek layout's
      {XK_hebrew_aleph, 0, "\xd7\x90"},      // a Hebrew layout's
      {XK_Thai_kokai, 0, "\xe0\xb8\x81"},    // a Thai layout's
      {0x010020ac, 0, "\xe2\x82\xac"},       // a Unicode keysym: the euro sign
      {XK_Return, 0, "Return"},              // no visible character
      {XK_KP_Enter, 0, "KP_Enter"},          // Orca's where am I, by this name
      {XK_space, 0, "space"},                // a character, but not a visible one
      {XK_nobreakspace, 0, "nobreakspace"},  // nor this
      {XK_Shift_L, ShiftMask, "Shift_L"},    // no character at all
      {XK_Escape, 0, "Escape"},
      // With Control, the character Control makes of it, visible or not.
      {XK_a, ControlMask, "\x01"},
      {XK_bracketleft, ControlMask, "\x1b"},
      {XK_space, ControlMask, "space"},  // NUL: by its name
      {XK_3, ControlMask, "\x1b"},
      {XK_8, ControlMask, "\x7f"},
      {XK_slash, ControlMask, "\x1f"},
      {XK_Return, ControlMask, "\r"},
      {XK_Cyrillic_a, ControlMask, "\xd0\xb0"},  // nothing for Control to change
      {XK_2, ControlMask, "2"},                  // NUL too
      {XK_Control_L, ControlMask, "Control_L"},
  };
  const Functions functions = Loaded();
  for (const auto& [keysym, state, text] : cases) {
    EXPECT_EQ(KeyEventString(functions, keysym, state), text)
        << "keysym 0x" << std::hex << keysym << ", state 0x" << state;
  }
}

TEST(KeyEventString, AKeysymWithNoNameGivesNothing) {
  EXPECT_EQ(KeyEventString(Loaded(), 0x0fffffff, 0), "");
}

// Without libxkbcommon every key goes by its name, characters and all.
TEST(KeyEventString, WithoutTheConversionEachKeyByItsName) {
  Functions functions = Loaded();
  functions.xkb_keysym_to_utf32 = nullptr;
  const struct {
    KeySym keysym;
    unsigned int state;
    const char* text;
  } cases[] = {
      {XK_a, 0, "a"},
      {XK_comma, 0, "comma"},
      {XK_Cyrillic_a, 0, "Cyrillic_a"},
      {XK_a, ControlMask, "a"},
  };
  for (const auto& [keysym, state, text] : cases) {
    EXPECT_EQ(KeyEventString(functions, keysym, state), text) << "keysym 0x" << std::hex << keysym;
  }
}

}  // namespace
}  // namespace orvantis::atk
