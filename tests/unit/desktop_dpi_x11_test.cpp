#include "desktop_dpi_x11.h"

#include <gtest/gtest.h>

namespace orvantis {
namespace {

struct Case {
  const char* resources;    // RESOURCE_MANAGER's text, null for none
  const char* gdkScale;     // GDK_SCALE, null for unset
  const char* gdkDpiScale;  // GDK_DPI_SCALE, null for unset
  int expected;
};

void ExpectDpis(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    // No XSETTINGS manager: its part is in xsettings_x11_test.cpp.
    EXPECT_EQ(DesktopDpi(c->resources, nullptr, c->gdkScale, c->gdkDpiScale), c->expected)
        << "resources " << (c->resources ? c->resources : "(none)") << ", GDK_SCALE "
        << (c->gdkScale ? c->gdkScale : "(unset)") << ", GDK_DPI_SCALE "
        << (c->gdkDpiScale ? c->gdkDpiScale : "(unset)");
  }
}

TEST(DesktopDpi, IsXftDpiTimesGdkScaleTimesGdkDpiScale) {
  const Case cases[] = {
      // What desktops publish.
      {"Xft.dpi:\t192\n", "2", "0.5", 192},        // KDE Plasma at 200 %
      {"Xft.dpi:\t192\n", nullptr, nullptr, 192},  // GNOME at 200 %
      {"Xft.dpi:\t120\n", nullptr, nullptr, 120},  // Xfce at 125 %
      // Each variable alone, on Xft.dpi's 96.
      {nullptr, "2", nullptr, 192},
      {nullptr, nullptr, "1.5", 144},
      {"Xft.dpi:\t96\n", "3", nullptr, 288},
      // Both, on a scaled Xft.dpi: a product, rounded once at the end.
      {"Xft.dpi:\t144\n", "2", nullptr, 288},
      {"Xft.dpi:\t144\n", nullptr, "1.25", 180},
      {"Xft.dpi:\t120\n", "2", "0.75", 180},
      {"Xft.dpi: 143.6\n", "2", nullptr, 287},
      {"Xft.dpi:\t96\n", nullptr, "1.3", 125},  // 124.8 rounds up
      {"Xft.dpi:\t96\n", "1", "1", 96},
      // Held at ten times the design resolution, and at 1 at the bottom.
      {"Xft.dpi:\t960\n", "2", nullptr, 960},
      {"Xft.dpi:\t192\n", "2147483647", "1e300", 960},
      {nullptr, nullptr, "0.001", 1},
  };
  ExpectDpis(std::begin(cases), std::end(cases));
}

TEST(DesktopDpi, ReadsXftDpiAsXftDoesAndTakes96WithoutAUsableOne) {
  const Case cases[] = {
      // As xrdb -merge leaves it, among other resources.
      {"Xcursor.size:\t24\nXft.dpi:\t144\nXft.antialias:\t1\n", nullptr, nullptr, 144},
      {"Xft.dpi: 143.6\n", nullptr, nullptr, 144},  // KDE writes fractions; rounded
      {"Xft.dpi:\t 120 \n", nullptr, nullptr, 120},
      {"*dpi:\t144\n", nullptr, nullptr, 144},  // a looser binding counts, as it does for Xft
      {"Xft*dpi:\t120\n", nullptr, nullptr, 120},
      // The number it begins with, as Xft and GTK 3 read it with strtod.
      {"Xft.dpi:\t144dpi\n", nullptr, nullptr, 144},
      {"Xft.dpi:\t+120\n", nullptr, nullptr, 120},
      {"Xft.dpi:\t120.5.5\n", nullptr, nullptr, 121},
      // XGetDefault's classes are Program.Name: a class binding of Xft's own does not
      // count for GTK, nor here.
      {"Xft.Dpi:\t144\n", nullptr, nullptr, 96},
      {nullptr, nullptr, nullptr, 96},
      {"", nullptr, nullptr, 96},
      {"Xcursor.size:\t24\n", nullptr, nullptr, 96},
      {"Xft.dpi:\n", nullptr, nullptr, 96},
      {"Xft.dpi:\tlarge\n", nullptr, nullptr, 96},

      {"Xft.dpi:\t0\n", nullptr, nullptr, 96},
      {"Xft.dpi:\t-144\n", nullptr, nullptr, 96},
      {"Xft.dpi:\tnan\n", nullptr, nullptr, 96},
      {"Xft.dpi:\t1e9\n", nullptr, nullptr, 96},
      {"Xft.dpi\n", nullptr, nullptr, 96},
      // A malformed Xft.dpi is 96 to the variables too.
      {"Xft.dpi:\tlarge\n", "2", "0.5", 96},
  };
  ExpectDpis(std::begin(cases), std::end(cases));
}

// GTK 3 reads GDK_SCALE with atol and takes 0 for 1: the launcher draws at the
// scale a GTK program beside it takes, and at 1 where GTK's would be below 1.
TEST(DesktopDpi, ReadsGdkScaleAsGtk3DoesWithAtol) {
  const Case cases[] = {
      // The whole number the text begins with.
      {"Xft.dpi:\t144\n", "2", nullptr, 288},
      {"Xft.dpi:\t144\n", "2.0", nullptr, 288},
      {"Xft.dpi:\t144\n", "2.9", nullptr, 288},
      {"Xft.dpi:\t144\n", "2x", nullptr, 288},
      {"Xft.dpi:\t144\n", " 2", nullptr, 288},
      {"Xft.dpi:\t144\n", "+2", nullptr, 288},
      {"Xft.dpi:\t144\n", "1.5", nullptr, 144},
      // No number at its start is atol's 0, which GTK takes for 1.
      {"Xft.dpi:\t144\n", "0", nullptr, 144},
      {"Xft.dpi:\t144\n", "", nullptr, 144},
      {"Xft.dpi:\t144\n", "large", nullptr, 144},
      {"Xft.dpi:\t144\n", "x2", nullptr, 144},
      {"Xft.dpi:\t144\n", "0x2", nullptr, 144},
      {"Xft.dpi:\t144\n", ".5", nullptr, 144},
      // Below 1, where GTK 3 would lay out with a negative scale.
      {"Xft.dpi:\t144\n", "-2", nullptr, 144},
      // Past any screen, and past a long: held at the largest resolution.
      {"Xft.dpi:\t144\n", "99999999999", nullptr, 960},
      {"Xft.dpi:\t144\n", "99999999999999999999999", nullptr, 960},
      // Nonsense in one leaves the other counting.
      {"Xft.dpi:\t96\n", "large", "1.5", 144},
  };
  ExpectDpis(std::begin(cases), std::end(cases));
}

// GTK 3 reads GDK_DPI_SCALE with g_ascii_strtod and ignores a 0; a negative one
// leaves its text at its default resolution.
TEST(DesktopDpi, ReadsGdkDpiScaleAsGtk3Does) {
  const Case cases[] = {
      {"Xft.dpi:\t144\n", nullptr, "1.5x", 216},
      {"Xft.dpi:\t144\n", nullptr, " 0.5", 72},
      {"Xft.dpi:\t144\n", nullptr, "+0.5", 72},
      // 0, or no number at its start: as if unset.
      {"Xft.dpi:\t144\n", nullptr, "0", 144},
      {"Xft.dpi:\t144\n", nullptr, "", 144},
      {"Xft.dpi:\t144\n", nullptr, "large", 144},
      {"Xft.dpi:\t144\n", nullptr, "x1.5", 144},
      // Negative: GTK's default resolution for its text, under the scale still.
      {"Xft.dpi:\t144\n", nullptr, "-0.5", 96},
      {"Xft.dpi:\t144\n", "2", "-1", 192},
      // No finite number, which GTK 3 would take as it is: as if unset.
      {"Xft.dpi:\t144\n", nullptr, "nan", 144},
      {"Xft.dpi:\t144\n", nullptr, "inf", 144},
      {"Xft.dpi:\t144\n", nullptr, "1e400", 144},
      // Nonsense in one leaves the other counting.
      {"Xft.dpi:\t96\n", "2", "large", 192},
  };
  ExpectDpis(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace orvantis
