#include "desktop_colours_x11.h"

namespace orvantis {
namespace {

constexpr RgbColour kBlack = {0, 0, 0};
constexpr RgbColour kWhite = {255, 255, 255};

}  // namespace

std::optional<ColourPair> HighContrastThemeColours(std::string_view themeName) {
  // GTK looks themes up by their exact names, as folders.
  if (themeName == "HighContrast") return ColourPair{.text = kBlack, .background = kWhite};
  if (themeName == "HighContrastInverse") return ColourPair{.text = kWhite, .background = kBlack};
  return std::nullopt;
}

StartWindowColours DesktopColours(const XSettings* xsettings) {
  std::optional<ColourPair> theme;
  if (xsettings != nullptr && xsettings->themeName &&
      xsettings->themeName->type == XSetting::Type::kString) {
    theme = HighContrastThemeColours(xsettings->themeName->text);
  }
  return StartWindowColoursFor(theme.has_value(), theme.value_or(ColourPair{}));
}

}  // namespace orvantis
