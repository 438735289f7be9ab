#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Xlib's Display, declared here without Xlib's macros (None, Bool, Status...),
// which would clash with the names of the code that includes this.
struct _XDisplay;

namespace orvantis {

// One setting as an XSETTINGS manager publishes it: a number, a text or a colour
// (whose channels are not kept: none of the settings read here is one, and a
// colour where a number or a text belongs counts as not published).
struct XSetting {
  enum class Type { kInteger, kString, kColour };
  Type type = Type::kInteger;
  std::int32_t integer = 0;  // kInteger
  std::string text;          // kString, up to its first NUL

  friend bool operator==(const XSetting&, const XSetting&) = default;
};

// The settings the launcher takes from the desktop's XSETTINGS manager, each as it
// was published, or nothing when it was not.
struct XSettings {
  std::optional<XSetting> xftDpi;               // Xft/DPI, in 1024ths of a dot per inch
  std::optional<XSetting> windowScalingFactor;  // Gdk/WindowScalingFactor
  std::optional<XSetting> unscaledDpi;          // Gdk/UnscaledDPI, as Xft/DPI
  std::optional<XSetting> themeName;            // Net/ThemeName

  friend bool operator==(const XSettings&, const XSettings&) = default;
};

// The settings in `property`, the bytes of an _XSETTINGS_SETTINGS property, read
// as GTK 3 reads them: the byte order, a serial, the number of settings, then each
// setting's type, name, serial of its last change and value, names and texts
// padded to four bytes. A setting of a type beyond the three has no value and
// counts as unpublished. Nothing when the property breaks off before its last
// setting ends, gives another byte order than 0 or 1, or names one of the
// settings above twice: GTK 3 then takes none of it either. Never reads a byte
// beyond the span.
std::optional<XSettings> ParseXSettings(std::span<const unsigned char> property);

// The settings of `display`'s default screen from its XSETTINGS manager (the owner
// of the selection _XSETTINGS_S<screen>), read once; nothing when no manager runs
// or its property cannot be read or parsed.
std::optional<XSettings> ReadXSettings(_XDisplay* display);

}  // namespace orvantis
