#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Xlib's Display, declared here without Xlib's macros (None, Bool, Status...),
// which would clash with the names of the code that includes this.
struct _XDisplay;
union _XEvent;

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

// The settings of `display`'s default screen, read as ReadXSettings reads them and
// then followed as GTK 3 follows them: read again when the manager's
// _XSETTINGS_SETTINGS property changes, and looked for again when the manager's
// window is destroyed or a manager announces itself (the MANAGER message on the
// root window, which a manager that starts or replaces another sends). The events
// it needs are selected on the root window and the manager's window; the display's
// events are handed to Handle() by whoever reads them. Reading costs no more round
// trips to the server than ReadXSettings. Make it after the toolkit has selected
// its own events on the root window: it adds to those (X keeps one set of events a
// window for each client, and the last selection replaces the set).
class XSettingsWatch {
 public:
  // `rootEvents` are the events the toolkit selected on the root window, kept.
  XSettingsWatch(_XDisplay* display, long rootEvents);
  XSettingsWatch(const XSettingsWatch&) = delete;
  XSettingsWatch& operator=(const XSettingsWatch&) = delete;

  // As published now; nothing while no manager runs or its settings are unreadable.
  const std::optional<XSettings>& Settings() const { return settings_; }

  // Takes one event of the display. True when it told of a new manager, the end of
  // one or a change of the settings: Settings() has been read again (and may be
  // what it was, when another setting than those read here changed).
  bool Handle(const _XEvent& event);

 private:
  void FindManager();

  _XDisplay* display_;
  unsigned long root_;
  unsigned long selection_;
  unsigned long settingsProperty_;
  unsigned long managerMessage_;
  unsigned long manager_ = 0;  // None: no manager runs
  std::optional<XSettings> settings_;
};

}  // namespace orvantis
