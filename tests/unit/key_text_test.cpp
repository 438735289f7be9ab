// The text a screen reader gets for a key: Orca echoes it, and matches its own
// commands by it.

// gtest before X's headers, whose macros (None) clash with its names: the order
// is kept by hand.
// clang-format off
#include <glib.h>
#include <gtest/gtest.h>

#include "key_text.h"
#include <X11/keysym.h>
// clang-format on

namespace orvantis::atk {
namespace {

// GLib's own character functions, as the launcher loads them.
Functions Glib() {
  Functions glib;
  glib.g_unichar_isgraph = ::g_unichar_isgraph;
  glib.g_unichar_to_utf8 = ::g_unichar_to_utf8;
  return glib;
}

TEST(KeyEventString, AVisibleCharacterOrElseTheKeysName) {
  const struct {
    KeySym keysym;
    const char* text;
  } cases[] = {
      {XK_a, "a"},
      {XK_A, "A"},
      {XK_eacute, "\xc3\xa9"},            // Latin-1: the keysym is the code point
      {0x010020ac, "\xe2\x82\xac"},       // a Unicode keysym: the euro sign
      {0x01000430, "\xd0\xb0"},           // a Unicode keysym: Cyrillic a
      {XK_Return, "Return"},              // no character
      {XK_KP_Enter, "KP_Enter"},          // Orca's where am I, by this name
      {XK_space, "space"},                // a character, but not a visible one
      {XK_nobreakspace, "nobreakspace"},  // nor this
      {XK_Shift_L, "Shift_L"},
      {XK_Cyrillic_a, "Cyrillic_a"},  // an older national set's keysym: its name
  };
  const Functions glib = Glib();
  for (const auto& [keysym, text] : cases) {
    EXPECT_EQ(KeyEventString(glib, keysym), text) << "keysym 0x" << std::hex << keysym;
  }
}

TEST(KeyEventString, AKeysymWithNoNameGivesNothing) {
  EXPECT_EQ(KeyEventString(Glib(), 0x0fffffff), "");
}

}  // namespace
}  // namespace orvantis::atk
