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

// The decimal number that `text` begins with, after blanks, read as strtod reads
// one in the C locale, as Xft and GTK 3 read theirs (g_ascii_strtod): "1.5x" is
// 1.5. Nothing when it begins with no number, or with one past a double's range.
std::optional<double> LeadingNumber(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\v\f\r");
  if (first == std::string_view::npos) return std::nullopt;
  text.remove_prefix(first);
  // strtod takes a plus sign, which from_chars does not; never a second sign.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  return value;
}

// Xft.dpi looked up as Xft and GTK 3 look it up (XGetDefault, with its classes
// "Program.Name"), so that patterns such as "*dpi" count too.
std::optional<double> XftDpi(const char* resourceManager) {
  if (resourceManager == nullptr || *resourceManager == '\0') return std::nullopt;
  XrmInitialize();
  const std::unique_ptr<_XrmHashBucketRec, decltype(&XrmDestroyDatabase)> database(
      XrmGetStringDatabase(resourceManager), XrmDestroyDatabase);
  if (!database) return std::nullopt;
  char* type = nullptr;
  XrmValue value{};
  if (!XrmGetResource(database.get(), "Xft.dpi", "Program.Name", &type, &value) ||
      value.addr == nullptr) {
    return std::nullopt;
  }
  return LeadingNumber(std::string_view(value.addr, std::strlen(value.addr)));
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

// GDK_DPI_SCALE: GTK's factor on the resolution of text, read as GTK 3 reads it
// (g_ascii_strtod, the number the text begins with); nothing when it is unset, 0
// or no number, which GTK ignores. Plasma exports the reciprocal of GDK_SCALE with
// it, since its Xft.dpi is already scaled. A factor that is no finite number,
// which GTK 3 would take as it is, counts as none here.
std::optional<double> GdkDpiScale(const char* gdkDpiScale) {
  if (gdkDpiScale == nullptr) return std::nullopt;
  const std::optional<double> scale = LeadingNumber(gdkDpiScale);
  if (!scale || !std::isfinite(*scale) || *scale == 0) return std::nullopt;
  return scale;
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
  // A negative factor makes GTK 3 take its default resolution for text.
  if (const std::optional<double> factor = GdkDpiScale(gdkDpiScale)) {
    textDpi = *factor > 0 ? textDpi * *factor : kDesignDpi;
  }
  const double dpi = textDpi * WindowScale(gdkScale, xsettings);
  return static_cast<int>(std::lround(std::clamp(dpi, kMinDpi, kMaxDpi)));
}

}  // namespace orvantis
