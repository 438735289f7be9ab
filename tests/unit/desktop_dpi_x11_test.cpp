#include "desktop_dpi_x11.h"

#include <gtest/gtest.h>

namespace orvantis {
namespace {

TEST(DesktopDpi, ReadsXftDpiFromTheResourcesAndMultipliesByAWholeGdkScale) {
  struct Case {
    const char* resources;
    const char* gdkScale;
    int expected;
  };
  const Case cases[] = {
      // As xrdb -merge leaves it, among other resources.
      {"Xcursor.size:\t24\nXft.dpi:\t144\nXft.antialias:\t1\n", nullptr, 144},
      {"Xft.dpi:\t192\n", nullptr, 192},
      {"Xft.dpi: 143.6\n", nullptr, 144},  // KDE writes fractions; rounded
      {"Xft.dpi:\t 120 \n", nullptr, 120},
      {"*dpi:\t144\n", nullptr, 144},  // a looser binding counts, as it does for Xft
      {"Xft*dpi:\t120\n", nullptr, 120},
      {"Xft.dpi:\t96\n", "2", 192},  // GNOME at 200 %
      {nullptr, "2", 192},
      {"Xft.dpi:\t144\n", "2", 288},
      {"Xft.dpi:\t144\n", "1", 144},
      // No resource, or none that is usable: 96.
      {nullptr, nullptr, 96},
      {"", nullptr, 96},
      {"Xcursor.size:\t24\n", nullptr, 96},
      {"Xft.dpi:\n", nullptr, 96},
      {"Xft.dpi:\tlarge\n", nullptr, 96},
      {"Xft.dpi:\t144dpi\n", nullptr, 96},
      {"Xft.dpi:\t0\n", nullptr, 96},
      {"Xft.dpi:\t-144\n", nullptr, 96},
      {"Xft.dpi:\tnan\n", nullptr, 96},
      {"Xft.dpi:\t1e9\n", nullptr, 96},
      {"Xft.dpi\n", nullptr, 96},
      // GDK_SCALE counts only as a whole number GNOME could have set.
      {"Xft.dpi:\t144\n", "1.5", 144},
      {"Xft.dpi:\t144\n", "0", 144},
      {"Xft.dpi:\t144\n", "-2", 144},
      {"Xft.dpi:\t144\n", "", 144},
      {"Xft.dpi:\t144\n", "2x", 144},
      {"Xft.dpi:\t144\n", "99999999999", 144},
      // Beyond any screen: held at ten times the design resolution.
      {"Xft.dpi:\t960\n", "8", 960},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopDpi(c.resources, c.gdkScale), c.expected)
        << "resources " << (c.resources ? c.resources : "(none)") << ", GDK_SCALE "
        << (c.gdkScale ? c.gdkScale : "(unset)");
  }
}

}  // namespace
}  // namespace orvantis
