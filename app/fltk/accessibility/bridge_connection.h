#pragma once

// Whether screen readers may listen, and when the AT-SPI bridge connects the
// window to them: once the window has been drawn and the bus that readers are found
// through has answered, from FLTK's loop. Nothing here waits for a bus on the
// window's thread.

#include <FL/Fl_Window.H>

#include <functional>
#include <memory>

#include "atk_functions.h"
#include "glib_context_fltk.h"
#include "session_bus_probe.h"

namespace orvantis::atk {

// Where a reader could be listening, as the bridge looks for one.
enum class ReaderBus {
  kNone,               // turned off, or nowhere to look
  kSession,            // a session bus, which the bridge asks for the accessibility bus
  kAccessibilityOnly,  // no session bus, but AT_SPI_BUS_ADDRESS names the accessibility bus
};
ReaderBus WhereReadersMayListen();

class BridgeConnection {
 public:
  // Called with the loaded functions just before the bridge starts: what the
  // bridge exports must exist by then. False keeps the bridge off.
  using BeforeBridge = std::function<bool(const Functions&)>;

  // Watches `window`, which must outlive it, from FLTK's loop.
  BridgeConnection(Fl_Window& window, BeforeBridge beforeBridge);
  ~BridgeConnection();
  BridgeConnection(const BridgeConnection&) = delete;
  BridgeConnection& operator=(const BridgeConnection&) = delete;

 private:
  static void BeforeFltkWaits(void* data);
  void ConnectOnceDrawn();
  void Connect();
  void StartBridge();

  Fl_Window& window_;
  BeforeBridge beforeBridge_;
  bool tried_ = false;
  std::unique_ptr<const Functions> functions_;
  std::unique_ptr<SessionBusProbe> probe_;
  // GLib's shared session connection, once the bus has answered: held for the
  // program's life, so that it stays the shared one, with the probe's setting.
  GDBusConnection* sessionBus_ = nullptr;
  // GLib's context, served from FLTK's loop once the bridge is connected.
  std::unique_ptr<GlibContextInFltk> context_;
};

}  // namespace orvantis::atk
