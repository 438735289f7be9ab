#include "session_bus_probe.h"

#include <FL/Fl.H>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace orvantis::atk {

// What the asking thread and the window share; the last of them to let go frees it.
struct SessionBusProbe::Shared {
  Shared(const Functions& loaded, std::string busAddress)
      : functions(loaded),
        address(std::move(busAddress)),
        cancellable(loaded.g_cancellable_new()),
        answered(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Shared() {
    if (connection) functions.g_object_unref(connection);
    functions.g_object_unref(cancellable);
    if (answered >= 0) ::close(answered);
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  const Functions functions;
  const std::string address;  // empty for the session bus
  GCancellable* const cancellable;
  // Readable once the thread has its answer: what FLTK's loop watches.
  const int answered;
  std::mutex mutex;
  GDBusConnection* connection = nullptr;  // the answer, until the window takes it
};

SessionBusProbe::SessionBusProbe(const Functions& functions, std::string address,
                                 std::chrono::milliseconds timeLimit, Answer answer)
    : shared_(std::make_shared<Shared>(functions, std::move(address))), answer_(std::move(answer)) {
  // Without a descriptor, or a thread, the time limit still decides.
  if (shared_->answered >= 0) Fl::add_fd(shared_->answered, FL_READ, OnAnswered, this);
  Fl::add_timeout(std::chrono::duration<double>(timeLimit).count(), OnDecided, this);
  try {
    std::thread(AskTheBus, shared_).detach();
  } catch (const std::system_error&) {
    // No thread, no answer: the time limit leaves the readers off.
  }
}

SessionBusProbe::~SessionBusProbe() { StopWatching(); }

void SessionBusProbe::StopWatching() {
  if (!shared_) return;
  if (shared_->answered >= 0) Fl::remove_fd(shared_->answered);
  Fl::remove_timeout(OnDecided, this);
  // A thread still connecting stops at its next read; one waiting for the bus's
  // first reply gives up after GLib's own time limit.
  shared_->functions.g_cancellable_cancel(shared_->cancellable);
  shared_.reset();
}

// The answer is taken from a time-out rather than here: what it starts watches
// descriptors of its own, and FLTK is still going through its list.
void SessionBusProbe::OnAnswered(int, void* self) {
  auto* probe = static_cast<SessionBusProbe*>(self);
  Fl::remove_fd(probe->shared_->answered);
  Fl::remove_timeout(OnDecided, self);
  Fl::add_timeout(0.0, OnDecided, self);
}

// The thread has answered, or the time limit has come: whichever is first decides.
void SessionBusProbe::OnDecided(void* self) {
  auto* probe = static_cast<SessionBusProbe*>(self);
  GDBusConnection* connection = nullptr;
  {
    const std::lock_guard lock(probe->shared_->mutex);
    std::swap(connection, probe->shared_->connection);
  }
  probe->StopWatching();
  // The answer may end the probe: it is called from outside it.
  const Answer answer = std::move(probe->answer_);
  answer(connection);
}

void SessionBusProbe::AskTheBus(const std::shared_ptr<Shared>& shared) {
  const Functions& functions = shared->functions;
  GError* error = nullptr;
  // Connects, authenticates and says Hello: a bus that answers all of it is alive.
  GDBusConnection* connection = nullptr;
  if (shared->address.empty()) {
    connection = functions.g_bus_get_sync(G_BUS_TYPE_SESSION, shared->cancellable, &error);
    if (connection) functions.g_dbus_connection_set_exit_on_close(connection, FALSE);
  } else {
    // A connection of its own, not GLib's shared one: it ends nothing when it closes.
    connection = functions.g_dbus_connection_new_for_address_sync(
        shared->address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, shared->cancellable, &error);
  }
  if (error) functions.g_error_free(error);
  {
    const std::lock_guard lock(shared->mutex);
    shared->connection = connection;
  }
  if (shared->answered < 0) return;
  // An eventfd of ours takes the 8 bytes at once; were it to refuse them, the
  // window's time limit would decide instead.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(shared->answered, &one, sizeof one);
}

}  // namespace orvantis::atk
