#include "desktop_dpi_x11.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "window_layout.h"

namespace orvantis {
namespace {

// Ten times the design resolution: beyond that the window fits on no screen, and
// a value so large is a mistake, not a display. An Xft.dpi beyond it is taken for
// a malformed one; a product of the three factors beyond it is held at it, which
// also keeps the layout's integer arithmetic far from overflowing.
constexpr double kMaxDpi = 10 * kDesignDpi;
// The least resolution that still has a layout: LayoutForDpi takes anything
// below it for a failed query. Only a GDK_DPI_SCALE of almost nothing gets here.
constexpr double kMinDpi = 1;

// The whole of `text` read as a Number (a decimal for double, an integer for int),
// or nothing when any of it is not part of the number.
template <typename Number>
std::optional<Number> WholeTextAsNumber(std::string_view text) {
  Number value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Xft.dpi looked up as Xft itself looks it up, so that patterns such as "*dpi"
// count too.
std::optional<double> XftDpi(const char* resourceManager) {
  if (resourceManager == nullptr || *resourceManager == '\0') return std::nullopt;
  XrmInitialize();
  const std::unique_ptr<_XrmHashBucketRec, decltype(&XrmDestroyDatabase)> database(
      XrmGetStringDatabase(resourceManager), XrmDestroyDatabase);
  if (!database) return std::nullopt;
  char* type = nullptr;
  XrmValue value{};
  if (!XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) ||
      value.addr == nullptr) {
    return std::nullopt;
  }
  return WholeTextAsNumber<double>(
      TrimBlanks(std::string_view(value.addr, std::strlen(value.addr))));
}

// GDK_SCALE read as GTK 3 reads it, with atol: the whole number it begins with,
// after blanks and a sign ("2.0" and "2x" are 2), and none (0) for anything else,
// which GTK takes for 1. A scale below 1 counts as 1 here: GTK 3 would take a
// negative one and lay its windows out with it, which no window survives. (strtol
// is atol with the same digits, and a defined answer past the range of a long.)
double EnvironmentScale(const char* gdkScale) {
  const long scale = std::strtol(gdkScale, nullptr, 10);
  return scale >= 1 ? static_cast<double>(scale) : 1;
}

// GTK's integer scale of every widget: GDK_SCALE, as KDE Plasma exports it, which
// fixes it whatever the XSETTINGS manager says; else the manager's
// Gdk/WindowScalingFactor, as GNOME publishes it. GTK 3 takes a factor of 0 or
// less from the manager as it is, and divides by it; here it counts as 1.
double WindowScale(const char* gdkScale, const XSettings* xsettings) {
  if (gdkScale != nullptr) return EnvironmentScale(gdkScale);
  if (xsettings == nullptr || !xsettings->windowScalingFactor ||
      xsettings->windowScalingFactor->type != XSetting::Type::kInteger) {
    return 1;
  }
  const std::int32_t scale = xsettings->windowScalingFactor->integer;
  return scale >= 1 ? scale : 1;
}

// The resolution of text before GTK's scale: from the XSETTINGS manager when it
// publishes one as a number, else the Xft.dpi resource; nothing when the one
// taken is missing or malformed. With the scale its own (GDK_SCALE unset), GTK
// takes Gdk/UnscaledDPI in place of Xft/DPI, which holds the scale already.
std::optional<double> TextDpi(const char* resourceManager, const XSettings* xsettings,
                              bool scaleFixed) {
  if (xsettings != nullptr) {
    const std::optional<XSetting>& published =
        !scaleFixed && xsettings->unscaledDpi ? xsettings->unscaledDpi : xsettings->xftDpi;
    if (published && published->type == XSetting::Type::kInteger) {
      if (published->integer <= 0) return std::nullopt;  // "the default", to GTK
      return published->integer / 1024.0;
    }
  }
  return XftDpi(resourceManager);
}

// GDK_DPI_SCALE: GTK's factor on the resolution of text. Plasma exports the
// reciprocal of GDK_SCALE with it, since its Xft.dpi is already scaled.
double GdkDpiScale(const char* gdkDpiScale) {
  if (gdkDpiScale == nullptr) return 1;
  const std::optional<double> scale = WholeTextAsNumber<double>(gdkDpiScale);
  return scale && std::isfinite(*scale) && *scale > 0 ? *scale : 1;
}

}  // namespace

int DesktopDpi(const char* resourceManager, const XSettings* xsettings, const char* gdkScale,
               const char* gdkDpiScale) {
  double textDpi = kDesignDpi;
  if (const std::optional<double> published =
          TextDpi(resourceManager, xsettings, gdkScale != nullptr);
      published && *published >= 1 && *published <= kMaxDpi) {
    textDpi = *published;
  }
  const double dpi = textDpi * WindowScale(gdkScale, xsettings) * GdkDpiScale(gdkDpiScale);
  return static_cast<int>(std::lround(std::clamp(dpi, kMinDpi, kMaxDpi)));
}

}  // namespace orvantis
