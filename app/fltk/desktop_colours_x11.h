#pragma once

#include <optional>
#include <string_view>

#include "window_layout.h"
#include "xsettings_x11.h"

namespace orvantis {

// The text and window colours of a high-contrast GTK theme by its name, as GNOME's
// own themes draw text: "HighContrast" black on white, "HighContrastInverse" white
// on black. Nothing for any other theme.
std::optional<ColourPair> HighContrastThemeColours(std::string_view themeName);

// The start window's colours on an X desktop: the form's white and red, or the
// theme's pair when the XSETTINGS manager's Net/ThemeName (null `xsettings`: no
// manager) is a high-contrast theme.
StartWindowColours DesktopColours(const XSettings* xsettings);

}  // namespace orvantis
