#include "bridge_connection.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

namespace orvantis::atk {
namespace {

void NothingToDo(void*) {}

// A session bus that has not answered by then is taken for one that never will: a
// live one answers within milliseconds.
constexpr std::chrono::seconds kSessionBusTimeLimit{5};

}  // namespace

// NO_AT_BRIDGE turns it off when it reads as the number 1, as the bridge itself
// reads it (atoi): "1" and "01" do; "0", "yes" and "2" leave it on, and the bridge
// with it. Without a bus to find the accessibility bus on, the bridge would have
// libdbus start a bus of its own (autolaunch) and complain on standard error.
ReaderBus WhereReadersMayListen() {
  const char* off = std::getenv("NO_AT_BRIDGE");
  if (off && std::atoi(off) == 1) return ReaderBus::kNone;
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (session && *session) return ReaderBus::kSession;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat socket {};
  if (runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &socket) == 0 &&
      S_ISSOCK(socket.st_mode)) {
    return ReaderBus::kSession;
  }
  const char* accessibility = std::getenv("AT_SPI_BUS_ADDRESS");
  return accessibility && *accessibility ? ReaderBus::kAccessibilityOnly : ReaderBus::kNone;
}

BridgeConnection::BridgeConnection(Fl_Window& window, BeforeBridge beforeBridge)
    : window_(window), beforeBridge_(std::move(beforeBridge)) {
  Fl::add_check(BeforeFltkWaits, this);
}

BridgeConnection::~BridgeConnection() {
  Fl::remove_check(BeforeFltkWaits, this);
  Fl::remove_timeout(NothingToDo);
  if (sessionBus_) functions_->g_object_unref(sessionBus_);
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

// The bridge's first calls to the bus it is given block this thread with no time
// limit: the bus (the session bus, or the accessibility bus named alone) is asked
// first, on a thread of its own, and the bridge starts only once it has answered.
// One that does not answer in time leaves the readers off, and the window as it is
// without them.
void BridgeConnection::Connect() {
  const ReaderBus bus = WhereReadersMayListen();
  if (bus == ReaderBus::kNone) return;
  functions_ = LoadFunctions();
  if (!functions_) return;
  if (bus == ReaderBus::kAccessibilityOnly) {
    // Only whether it answers counts: the bridge makes a connection of its own.
    auto answered = [this](GDBusConnection* connection) {
      if (!connection) return;
      functions_->g_object_unref(connection);
      StartBridge();
    };
    probe_ = std::make_unique<SessionBusProbe>(*functions_, std::getenv("AT_SPI_BUS_ADDRESS"),
                                               kSessionBusTimeLimit, answered);
    return;
  }
  probe_ = std::make_unique<SessionBusProbe>(*functions_, std::string(), kSessionBusTimeLimit,
                                             [this](GDBusConnection* connection) {
                                               if (!connection) return;
                                               sessionBus_ = connection;
                                               StartBridge();
                                             });
}

void BridgeConnection::StartBridge() {
  if (!beforeBridge_(*functions_)) return;
  if (functions_->atk_bridge_adaptor_init(nullptr, nullptr) != 0) return;
  context_ = std::make_unique<GlibContextInFltk>(*functions_);
}

}  // namespace orvantis::atk
