#include "bridge_connection.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace orvantis::atk {
namespace {

void NothingToDo(void*) {}

}  // namespace

// NO_AT_BRIDGE=1 turns it off, as GTK honours it (any value but 0 counts). Without
// a session bus the bridge would have libdbus start a bus of its own (autolaunch)
// and complain on standard error.
bool ReadersMayListen() {
  const char* off = std::getenv("NO_AT_BRIDGE");
  if (off && *off && std::string_view(off) != "0") return false;
  for (const char* variable : {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat socket {};
  return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &socket) == 0 &&
         S_ISSOCK(socket.st_mode);
}

BridgeConnection::BridgeConnection(Fl_Window& window, BeforeBridge beforeBridge)
    : window_(window), beforeBridge_(std::move(beforeBridge)) {
  Fl::add_check(BeforeFltkWaits, this);
}

BridgeConnection::~BridgeConnection() {
  Fl::remove_check(BeforeFltkWaits, this);
  Fl::remove_timeout(NothingToDo);
}

void BridgeConnection::BeforeFltkWaits(void* data) {
  auto* self = static_cast<BridgeConnection*>(data);
  if (self->context_) {
    self->context_->ServeAndWatch();
  } else if (!self->tried_ && self->window_.shown()) {
    self->ConnectOnceDrawn();
  }
}

// Connects once the window has been drawn on the screen, so that the bus's round
// trips stay out of the time to the first paint. FLTK draws what is damaged right
// after these checks: one more round, then, to see it drawn. A drawing made before
// the window was viewable (a window manager maps it later) was lost, and the
// Expose that follows damages the window again.
void BridgeConnection::ConnectOnceDrawn() {
  if (window_.damage()) {
    Fl::add_timeout(0.0, NothingToDo);
    return;
  }
  XWindowAttributes attributes{};
  if (!fl_display || !XGetWindowAttributes(fl_display, fl_xid(&window_), &attributes) ||
      attributes.map_state != IsViewable) {
    return;
  }
  tried_ = true;
  Connect();
}

void BridgeConnection::Connect() {
  if (!ReadersMayListen()) return;
  functions_ = LoadFunctions();
  if (!functions_) return;
  if (!beforeBridge_(*functions_)) return;
  if (functions_->atk_bridge_adaptor_init(nullptr, nullptr) != 0) return;
  context_ = std::make_unique<GlibContextInFltk>(*functions_);
}

}  // namespace orvantis::atk
