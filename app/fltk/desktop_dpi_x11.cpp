#include "desktop_dpi_x11.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "window_layout.h"

namespace orvantis {
namespace {

// Ten times the design resolution: beyond that the window fits on no screen, and
// a value so large is a mistake, not a display.
constexpr int kMaxDpi = 10 * kDesignDpi;
// GNOME's largest integer scale is 4; a little room above it.
constexpr int kMaxGdkScale = 8;

// The whole of `text` as a number, or nothing.
std::optional<double> WholeNumber(std::string_view text) {
  double value = 0;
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
  return WholeNumber(TrimBlanks(std::string_view(value.addr, std::strlen(value.addr))));
}

int GdkScale(const char* gdkScale) {
  if (gdkScale == nullptr) return 1;
  const std::string_view text(gdkScale);
  int scale = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
  if (error != std::errc() || stop != text.data() + text.size()) return 1;
  return scale >= 1 && scale <= kMaxGdkScale ? scale : 1;
}

}  // namespace

int DesktopDpi(const char* resourceManager, const char* gdkScale) {
  int dpi = kDesignDpi;
  if (const std::optional<double> xftDpi = XftDpi(resourceManager);
      xftDpi && *xftDpi >= 1 && *xftDpi <= kMaxDpi) {
    dpi = static_cast<int>(std::lround(*xftDpi));
  }
  dpi *= GdkScale(gdkScale);
  return dpi <= kMaxDpi ? dpi : kMaxDpi;
}

}  // namespace orvantis
