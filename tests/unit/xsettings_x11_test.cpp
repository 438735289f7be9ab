// The XSETTINGS property as the launcher reads it, and what it makes of it: the
// desktop's resolution and the window's colours. Every fixture lies in a buffer
// of its own exact size, so that a read beyond it is a fault under the sanitizer.
#include "xsettings_x11.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_colours_x11.h"
#include "desktop_dpi_x11.h"

namespace orvantis {
namespace {

using Bytes = std::vector<unsigned char>;

// The pieces of a property, in the protocol's words, least significant byte first
// unless the fixture says otherwise.
struct Writer {
  bool mostSignificantFirst = false;
  Bytes bytes;

  Writer& Number(std::uint32_t value, int size) {
    for (int index = 0; index < size; ++index) {
      const int shift = 8 * (mostSignificantFirst ? size - 1 - index : index);
      bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
    return *this;
  }
  Writer& Card8(std::uint32_t value) { return Number(value, 1); }
  Writer& Card16(std::uint32_t value) { return Number(value, 2); }
  Writer& Card32(std::uint32_t value) { return Number(value, 4); }
  Writer& Padded(std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    while (bytes.size() % 4 != 0) bytes.push_back(0);
    return *this;
  }
  // byte order, three bytes of padding, serial, number of settings
  Writer& Header(std::uint32_t count) {
    Card8(mostSignificantFirst ? 1 : 0).Card8(0).Card16(0).Card32(7);
    return Card32(count);
  }
  // type, a byte of padding, the name's length, the name, the last change's serial
  Writer& Name(std::uint32_t type, std::string_view name) {
    return Card8(type)
        .Card8(0)
        .Card16(static_cast<std::uint32_t>(name.size()))
        .Padded(name)
        .Card32(3);
  }
  Writer& Integer(std::string_view name, std::int32_t value) {
    return Name(0, name).Card32(static_cast<std::uint32_t>(value));
  }
  Writer& String(std::string_view name, std::string_view value) {
    return Name(1, name).Card32(static_cast<std::uint32_t>(value.size())).Padded(value);
  }
  Writer& Colour(std::string_view name) {
    return Name(2, name).Card16(0xFFFF).Card16(0).Card16(0).Card16(0xFFFF);
  }
};

Writer Lsb() { return Writer{}; }
Writer Msb() {
  Writer writer;
  writer.mostSignificantFirst = true;
  return writer;
}

XSetting Int(std::int32_t value) { return {XSetting::Type::kInteger, value, {}}; }
XSetting Text(std::string text) { return {XSetting::Type::kString, 0, std::move(text)}; }
XSetting AColour() { return {XSetting::Type::kColour, 0, {}}; }

// What a manager publishes, setting by setting.
class Publish {
 public:
  Publish& XftDpi(XSetting value) { return Set(settings_.xftDpi, std::move(value)); }
  Publish& Scale(XSetting value) { return Set(settings_.windowScalingFactor, std::move(value)); }
  Publish& UnscaledDpi(XSetting value) { return Set(settings_.unscaledDpi, std::move(value)); }
  Publish& Theme(XSetting value) { return Set(settings_.themeName, std::move(value)); }
  operator XSettings() const { return settings_; }

 private:
  Publish& Set(std::optional<XSetting>& slot, XSetting value) {
    slot = std::move(value);
    return *this;
  }
  XSettings settings_;
};

// GNOME's 200 %, with the theme and settings the launcher does not read among them.
Writer Gnome200(Writer writer) {
  return writer.Header(6)
      .String("Net/IconThemeName", "Adwaita")
      .Integer("Xft/DPI", 196608)
      .Colour("Gtk/ColorScheme")
      .Integer("Gdk/UnscaledDPI", 98304)
      .String("Net/ThemeName", "HighContrast")
      .Integer("Gdk/WindowScalingFactor", 2);
}

const XSettings kGnome200 =
    Publish().XftDpi(Int(196608)).Scale(Int(2)).UnscaledDpi(Int(98304)).Theme(Text("HighContrast"));

std::string Describe(const Bytes& bytes) {
  std::string text;
  for (unsigned char byte : bytes) text += std::to_string(byte) + " ";
  return text;
}

TEST(ParseXSettings, ReadsTheSettingsInEitherByteOrderAndSkipsTheRest) {
  struct Case {
    const char* what;
    Bytes property;
    XSettings expected;
  };
  const Case cases[] = {
      {"least significant byte first", Gnome200(Lsb()).bytes, kGnome200},
      {"most significant byte first", Gnome200(Msb()).bytes, kGnome200},
      {"none of them", Lsb().Header(1).Integer("Gtk/CursorThemeSize", 24).bytes, {}},
      {"no settings at all", Lsb().Header(0).bytes, {}},
      {"bytes after the last setting",
       Lsb().Header(1).Integer("Xft/DPI", 98304).Padded("tail").bytes,
       Publish().XftDpi(Int(98304))},
      {"each kind of value kept as published",
       Lsb()
           .Header(3)
           .Colour("Xft/DPI")
           .String("Gdk/WindowScalingFactor", "2")
           .Integer("Net/ThemeName", 1)
           .bytes,
       Publish().XftDpi(AColour()).Scale(Text("2")).Theme(Int(1))},
      {"negative numbers", Lsb().Header(1).Integer("Xft/DPI", -1).bytes, Publish().XftDpi(Int(-1))},
      // Names and texts end at a NUL, as GTK's C strings do.
      {"NULs in a name and a text",
       Lsb()
           .Header(2)
           .Integer(std::string_view("Xft/DPI\0old", 11), 147456)
           .String("Net/ThemeName", std::string_view("HighContrast\0Inverse", 20))
           .bytes,
       Publish().XftDpi(Int(147456)).Theme(Text("HighContrast"))},
      // A type the protocol lacks has no value: the next setting follows its serial.
      {"a type beyond the three",
       Lsb().Header(2).Name(9, "Xft/DPI").Integer("Xft/DPI", 98304).bytes,
       Publish().XftDpi(Int(98304))},
      {"an empty name and an empty text",
       Lsb().Header(2).Integer("", 5).String("Net/ThemeName", "").bytes, Publish().Theme(Text(""))},
      // Settings the launcher does not read may come twice.
      {"a setting not read, twice",
       Lsb().Header(2).Integer("Gtk/CursorThemeSize", 24).Integer("Gtk/CursorThemeSize", 48).bytes,
       {}},
  };
  for (const Case& c : cases) {
    const std::optional<XSettings> parsed = ParseXSettings(c.property);
    ASSERT_TRUE(parsed.has_value()) << c.what;
    EXPECT_EQ(*parsed, c.expected) << c.what;
  }
}

TEST(ParseXSettings, TakesNoneOfAPropertyThatBreaksOffOrContradictsItself) {
  struct Case {
    const char* what;
    Bytes property;
  };
  const Case cases[] = {
      {"no bytes", {}},
      {"an unknown byte order", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"the byte order as a letter", {'l', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a header that breaks off", {0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0}},
      {"fewer settings than it counts", Lsb().Header(2).Integer("Xft/DPI", 98304).bytes},
      {"a count far beyond its bytes", Lsb().Header(0xFFFFFFFF).Integer("Xft/DPI", 98304).bytes},
      {"a name longer than the rest",
       Lsb().Header(1).Card8(0).Card8(0).Card16(0xFFFF).Padded("Xft/DPI").bytes},
      {"a text longer than the rest",
       Lsb().Header(1).Name(1, "Net/ThemeName").Card32(64).Padded("HighContrast").bytes},
      // Padded to four, the longest length would wrap around 32 bits to 0.
      {"a text of the longest length",
       Lsb().Header(1).Name(1, "Net/ThemeName").Card32(0xFFFFFFFF).bytes},
      {"a value missing", Lsb().Header(1).Name(0, "Xft/DPI").bytes},
      {"a colour cut short", Lsb().Header(1).Name(2, "Xft/DPI").Card16(1).Card16(2).bytes},
      {"a setting read twice",
       Lsb().Header(2).Integer("Xft/DPI", 98304).Integer("Xft/DPI", 196608).bytes},
      {"a setting read twice, as a number and a text",
       Lsb().Header(2).String("Net/ThemeName", "Adwaita").Integer("Net/ThemeName", 0).bytes},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseXSettings(c.property).has_value()) << c.what << ": " << Describe(c.property);
  }
}

TEST(ParseXSettings, EveryCutOfAWholePropertyIsRefusedWithinItsBytes) {
  for (const Bytes& whole : {Gnome200(Lsb()).bytes, Gnome200(Msb()).bytes}) {
    ASSERT_TRUE(ParseXSettings(whole).has_value());
    for (std::size_t size = 0; size < whole.size(); ++size) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_FALSE(ParseXSettings(cut).has_value()) << size << " of " << whole.size() << " bytes";
    }
  }
}

struct DpiCase {
  const char* what;
  const char* resources;  // RESOURCE_MANAGER's text, null for none
  std::optional<XSettings> xsettings;
  const char* gdkScale;     // null for unset
  const char* gdkDpiScale;  // null for unset
  int expected;
};

void ExpectDpis(const std::vector<DpiCase>& cases) {
  for (const DpiCase& c : cases) {
    EXPECT_EQ(
        DesktopDpi(c.resources, c.xsettings ? &*c.xsettings : nullptr, c.gdkScale, c.gdkDpiScale),
        c.expected)
        << c.what;
  }
}

TEST(DesktopDpi, TakesTheXSettingsManagersScaleAsGtk3Does) {
  ExpectDpis({
      // As the resource and GDK_SCALE give them: Xft.dpi 144 with GDK_SCALE=2, ...
      {"Xft/DPI 144 dpi and a scale of 2", nullptr, Publish().XftDpi(Int(147456)).Scale(Int(2)),
       nullptr, nullptr, 288},
      // ... KDE's 200 % ...
      {"GNOME 200 %", nullptr, kGnome200, nullptr, nullptr, 192},
      // ... and Xft.dpi 144 alone.
      {"Xft/DPI 144 dpi alone", nullptr, Publish().XftDpi(Int(147456)), nullptr, nullptr, 144},
      {"Gdk/UnscaledDPI without a scale", nullptr,
       Publish().XftDpi(Int(147456)).UnscaledDpi(Int(98304)), nullptr, nullptr, 96},
      {"a scale alone, on the resource's Xft.dpi", "Xft.dpi:\t120\n", Publish().Scale(Int(2)),
       nullptr, nullptr, 240},
      {"a scale alone, on no Xft.dpi", nullptr, Publish().Scale(Int(3)), nullptr, nullptr, 288},
      {"a fraction of a dot per inch", nullptr, Publish().XftDpi(Int(147046)), nullptr, nullptr,
       144},  // 143.6
  });
}

TEST(DesktopDpi, WeighsTheXSettingsManagerAgainstTheResourceAndEnvironmentAsGtk3Does) {
  ExpectDpis({
      // The manager's Xft/DPI before the resource's.
      {"Xft/DPI over Xft.dpi", "Xft.dpi:\t192\n", Publish().XftDpi(Int(147456)), nullptr, nullptr,
       144},
      {"the resource where the manager has no Xft/DPI", "Xft.dpi:\t120\n",
       Publish().Theme(Text("Adwaita")), nullptr, nullptr, 120},
      // GDK_SCALE, even nonsense, fixes the scale, and Xft/DPI is then taken as it
      // is: GNOME's 200 % under GDK_SCALE=1 is its Xft/DPI's 192 dpi.
      {"GDK_SCALE over the manager's scale", nullptr, Publish().XftDpi(Int(147456)).Scale(Int(2)),
       "1", nullptr, 144},
      {"GNOME 200 % under GDK_SCALE=1", nullptr, kGnome200, "1", nullptr, 192},
      {"GNOME 200 % under GDK_SCALE=2", nullptr, kGnome200, "2", nullptr, 384},
      {"GNOME 200 % under a GDK_SCALE of nonsense", nullptr, kGnome200, "large", nullptr, 192},
      {"GNOME 200 % under an empty GDK_SCALE", nullptr, kGnome200, "", nullptr, 192},
      // GDK_DPI_SCALE on whatever resolution was taken.
      {"GDK_DPI_SCALE on Xft/DPI", nullptr, Publish().XftDpi(Int(147456)), nullptr, "0.5", 72},
      {"GDK_DPI_SCALE on GNOME 200 %", nullptr, kGnome200, nullptr, "1.5", 288},
  });
}

TEST(DesktopDpi, CountsWhatTheManagerPublishesOnlyWhenItIsUsable) {
  ExpectDpis({
      // An Xft/DPI of 0 or less is GTK's "the default": 96, not the resource.
      {"Xft/DPI -1", "Xft.dpi:\t192\n", Publish().XftDpi(Int(-1)), nullptr, nullptr, 96},
      {"Xft/DPI 0", "Xft.dpi:\t192\n", Publish().XftDpi(Int(0)), "2", nullptr, 192},
      {"Xft/DPI beyond 960 dpi", nullptr, Publish().XftDpi(Int(2000000)), nullptr, nullptr, 96},
      {"Xft/DPI below 1 dpi", nullptr, Publish().XftDpi(Int(1000)), nullptr, nullptr, 96},
      // A value that is no number does not count: the resource takes its place.
      {"Xft/DPI as a text", "Xft.dpi:\t120\n", Publish().XftDpi(Text("147456")), nullptr, nullptr,
       120},
      {"Gdk/UnscaledDPI as a colour", "Xft.dpi:\t120\n",
       Publish().XftDpi(Int(147456)).UnscaledDpi(AColour()), nullptr, nullptr, 120},
      {"a scale as a text", nullptr, Publish().XftDpi(Int(147456)).Scale(Text("2")), nullptr,
       nullptr, 144},
      {"a scale of 0", nullptr, Publish().XftDpi(Int(147456)).Scale(Int(0)), nullptr, nullptr, 144},
      {"a negative scale", nullptr, Publish().XftDpi(Int(147456)).Scale(Int(-2)), nullptr, nullptr,
       144},
      {"the largest scale", nullptr, Publish().XftDpi(Int(147456)).Scale(Int(2147483647)), nullptr,
       nullptr, 960},
      {"a manager with nothing of this", "Xft.dpi:\t120\n", XSettings{}, "2", "0.5", 120},
  });
}

TEST(DesktopColours, FollowGnomesHighContrastThemesAndKeepTheFormsOtherwise) {
  const RgbColour black = {0, 0, 0};
  const RgbColour white = {255, 255, 255};
  const StartWindowColours form = StartWindowColoursFor(false, {});
  const StartWindowColours blackOnWhite = StartWindowColoursFor(true, {black, white});
  const StartWindowColours whiteOnBlack = StartWindowColoursFor(true, {white, black});
  struct Case {
    const char* what;
    std::optional<XSettings> xsettings;
    StartWindowColours expected;
  };
  const Case cases[] = {
      {"HighContrast", Publish().Theme(Text("HighContrast")), blackOnWhite},
      {"HighContrastInverse", Publish().Theme(Text("HighContrastInverse")), whiteOnBlack},
      {"Adwaita", Publish().Theme(Text("Adwaita")), form},
      {"no manager", std::nullopt, form},
      {"no theme", Publish().XftDpi(Int(98304)), form},
      {"the name in other letters", Publish().Theme(Text("highcontrast")), form},
      {"a longer name", Publish().Theme(Text("HighContrast-dark")), form},
      {"the name as a number", Publish().Theme(Int(1)), form},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopColours(c.xsettings ? &*c.xsettings : nullptr), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace orvantis
