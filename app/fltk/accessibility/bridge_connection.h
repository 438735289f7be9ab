#pragma once

// Whether screen readers may listen, and when the AT-SPI bridge connects the
// window to them: once the window has been drawn, from FLTK's loop.

#include <FL/Fl_Window.H>

#include <functional>
#include <memory>

#include "atk_functions.h"
#include "glib_context_fltk.h"

namespace orvantis::atk {

// Whether a reader could be listening: not turned off (NO_AT_BRIDGE=1), and a
// session bus to find the accessibility bus on.
bool ReadersMayListen();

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

  // GLib's context, served from FLTK's loop, once the bridge is connected; else
  // nothing.
  GlibContextInFltk* Context() const { return context_.get(); }

 private:
  static void BeforeFltkWaits(void* data);
  void ConnectOnceDrawn();
  void Connect();

  Fl_Window& window_;
  BeforeBridge beforeBridge_;
  bool tried_ = false;
  std::unique_ptr<const Functions> functions_;
  std::unique_ptr<GlibContextInFltk> context_;
};

}  // namespace orvantis::atk
