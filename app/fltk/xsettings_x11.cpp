#include "xsettings_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvantis {
namespace {

// The protocol's byte orders, as X's own LSBFirst and MSBFirst.
constexpr unsigned char kLeastSignificantFirst = 0;
constexpr unsigned char kMostSignificantFirst = 1;

// The bytes of the property, read from the front; every read says whether the
// bytes were there, and none reads beyond them.
class PropertyBytes {
 public:
  explicit PropertyBytes(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  void SetMostSignificantFirst(bool mostSignificantFirst) {
    mostSignificantFirst_ = mostSignificantFirst;
  }

  bool Skip(std::uint64_t count) {
    if (count > bytes_.size() - position_) return false;
    position_ += static_cast<std::size_t>(count);
    return true;
  }

  std::optional<std::uint32_t> Card8() { return Number(1); }
  std::optional<std::uint32_t> Card16() { return Number(2); }
  std::optional<std::uint32_t> Card32() { return Number(4); }

  // `length` bytes of text and the padding to the next multiple of four after
  // them; the text ends at its first NUL, as a C string would.
  std::optional<std::string_view> PaddedText(std::uint32_t length) {
    const std::uint64_t padded = (std::uint64_t{length} + 3) / 4 * 4;
    if (padded > bytes_.size() - position_) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(bytes_.data() + position_), length);
    text = text.substr(0, text.find('\0'));
    position_ += static_cast<std::size_t>(padded);
    return text;
  }

 private:
  std::optional<std::uint32_t> Number(std::size_t size) {
    if (size > bytes_.size() - position_) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < size; ++index) {
      const std::size_t byte = mostSignificantFirst_ ? index : size - 1 - index;
      value = (value << 8) | bytes_[position_ + byte];
    }
    position_ += size;
    return value;
  }

  std::span<const unsigned char> bytes_;
  std::size_t position_ = 0;
  bool mostSignificantFirst_ = false;
};

// Where a setting of this name goes in `settings`, or null for a name not read.
std::optional<XSetting>* SlotFor(XSettings& settings, std::string_view name) {
  if (name == "Xft/DPI") return &settings.xftDpi;
  if (name == "Gdk/WindowScalingFactor") return &settings.windowScalingFactor;
  if (name == "Gdk/UnscaledDPI") return &settings.unscaledDpi;
  if (name == "Net/ThemeName") return &settings.themeName;
  return nullptr;
}

// The value of a setting of `type`; nothing, with the bytes still read, for a
// type the protocol does not know. False when the bytes break off.
bool ReadValue(PropertyBytes& bytes, std::uint32_t type, std::optional<XSetting>& value) {
  switch (type) {
    case 0: {
      const std::optional<std::uint32_t> number = bytes.Card32();
      if (!number) return false;
      value = XSetting{.type = XSetting::Type::kInteger,
                       .integer = static_cast<std::int32_t>(*number),
                       .text = {}};
      return true;
    }
    case 1: {
      const std::optional<std::uint32_t> length = bytes.Card32();
      if (!length) return false;
      const std::optional<std::string_view> text = bytes.PaddedText(*length);
      if (!text) return false;
      value = XSetting{.type = XSetting::Type::kString, .integer = 0, .text = std::string(*text)};
      return true;
    }
    case 2:  // red, green, blue and alpha, 16 bits each
      if (!bytes.Skip(8)) return false;
      value = XSetting{.type = XSetting::Type::kColour, .integer = 0, .text = {}};
      return true;
    default:
      // GTK 3 reads on from the next byte: there is no length to skip by.
      value.reset();
      return true;
  }
}

}  // namespace

std::optional<XSettings> ParseXSettings(std::span<const unsigned char> property) {
  PropertyBytes bytes(property);
  const std::optional<std::uint32_t> byteOrder = bytes.Card8();
  if (!byteOrder || (*byteOrder != kLeastSignificantFirst && *byteOrder != kMostSignificantFirst)) {
    return std::nullopt;
  }
  bytes.SetMostSignificantFirst(*byteOrder == kMostSignificantFirst);
  if (!bytes.Skip(3) || !bytes.Card32()) return std::nullopt;  // padding, the serial
  const std::optional<std::uint32_t> count = bytes.Card32();
  if (!count) return std::nullopt;
  XSettings settings;
  // Every setting takes at least eight bytes, so a count that lies ends the loop
  // at the end of the bytes.
  for (std::uint32_t index = 0; index < *count; ++index) {
    const std::optional<std::uint32_t> type = bytes.Card8();
    if (!type || !bytes.Skip(1)) return std::nullopt;
    const std::optional<std::uint32_t> nameLength = bytes.Card16();
    if (!nameLength) return std::nullopt;
    const std::optional<std::string_view> name = bytes.PaddedText(*nameLength);
    if (!name || !bytes.Card32()) return std::nullopt;  // the serial of its last change
    std::optional<XSetting> value;
    if (!ReadValue(bytes, *type, value)) return std::nullopt;
    std::optional<XSetting>* slot = SlotFor(settings, *name);
    if (slot == nullptr || !value) continue;
    if (slot->has_value()) return std::nullopt;  // published twice
    *slot = std::move(value);
  }
  return settings;
}

namespace {

std::string SelectionName(Display* display) {
  return "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
}

// What the manager's window tells: its settings changing (PropertyNotify) and its
// end (DestroyNotify).
constexpr long kManagerEvents = PropertyChangeMask | StructureNotifyMask;

// The settings on `manager`'s window, read with its events selected first when
// `events` are given, so that no change after the read goes unseen. The manager
// may end, and its window go, at any time: an error then must not end the
// launcher through Xlib's default handler.
std::optional<XSettings> ReadManagerSettings(Display* display, Window manager, Atom property,
                                             long events) {
  // Errors of earlier requests go to the handler they were made under.
  XSync(display, False);
  const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (events != NoEventMask) XSelectInput(display, manager, events);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long bytesAfter = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, manager, property, 0, LONG_MAX, False, property,
                                        &type, &format, &count, &bytesAfter, &data);
  XSync(display, False);
  XSetErrorHandler(previous);
  std::optional<XSettings> settings;
  if (status == Success && data != nullptr && type == property && format == 8) {
    settings = ParseXSettings({data, count});
  }
  if (data != nullptr) XFree(data);
  return settings;
}

}  // namespace

std::optional<XSettings> ReadXSettings(_XDisplay* display) {
  if (display == nullptr) return std::nullopt;
  std::string selection = SelectionName(display);
  char* names[] = {selection.data(), const_cast<char*>("_XSETTINGS_SETTINGS")};
  Atom atoms[2] = {None, None};
  XInternAtoms(display, names, 2, False, atoms);  // one round trip for both
  const Window manager = XGetSelectionOwner(display, atoms[0]);
  if (manager == None) return std::nullopt;
  return ReadManagerSettings(display, manager, atoms[1], NoEventMask);
}

XSettingsWatch::XSettingsWatch(_XDisplay* display, long rootEvents)
    : display_(display),
      root_(None),
      selection_(None),
      settingsProperty_(None),
      managerMessage_(None) {
  if (display_ == nullptr) return;
  root_ = RootWindow(display_, DefaultScreen(display_));
  std::string selection = SelectionName(display_);
  char* names[] = {selection.data(), const_cast<char*>("_XSETTINGS_SETTINGS"),
                   const_cast<char*>("MANAGER")};
  Atom atoms[3] = {None, None, None};
  XInternAtoms(display_, names, 3, False, atoms);  // one round trip for all three
  selection_ = atoms[0];
  settingsProperty_ = atoms[1];
  managerMessage_ = atoms[2];
  // A manager announces itself to the clients that listen to the root window's
  // structure.
  XSelectInput(display_, root_, rootEvents | StructureNotifyMask);
  FindManager();
}

void XSettingsWatch::FindManager() {
  manager_ = XGetSelectionOwner(display_, selection_);
  settings_ = manager_ == None
                  ? std::nullopt
                  : ReadManagerSettings(display_, manager_, settingsProperty_, kManagerEvents);
}

bool XSettingsWatch::Handle(const _XEvent& event) {
  if (display_ == nullptr) return false;
  switch (event.type) {
    case ClientMessage:
      if (event.xclient.window != root_ || event.xclient.message_type != managerMessage_ ||
          event.xclient.format != 32 || static_cast<Atom>(event.xclient.data.l[1]) != selection_) {
        return false;
      }
      FindManager();
      return true;
    case DestroyNotify:
      if (manager_ == None || event.xdestroywindow.window != manager_) return false;
      FindManager();
      return true;
    case PropertyNotify:
      if (manager_ == None || event.xproperty.window != manager_ ||
          event.xproperty.atom != settingsProperty_) {
        return false;
      }
      settings_ = ReadManagerSettings(display_, manager_, settingsProperty_, NoEventMask);
      return true;
    default:
      return false;
  }
}

}  // namespace orvantis
