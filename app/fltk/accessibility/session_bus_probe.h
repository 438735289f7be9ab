#pragma once

// Whether the session bus answers (or, where no session bus is set, the accessibility
// bus that AT_SPI_BUS_ADDRESS names), asked on a thread of its own with a time
// limit. The AT-SPI bridge's first calls to that bus block the thread that makes
// them, with no time limit: on a bus that takes the connection and never answers
// they would hold the window for good. Only a bus that answered in time is handed
// on.
//
// What it asks the session bus with is GLib's shared session connection
// (g_bus_get_sync), the one a newer bridge takes as its own. GLib makes it to end
// the program with SIGTERM when the bus goes; the probe sets it not to, before the
// window serves GLib's context, where that end would come from. The accessibility
// bus is asked with a connection of the probe's own, which ends nothing.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "atk_functions.h"

namespace orvantis::atk {

class SessionBusProbe {
 public:
  // Called once, from FLTK's loop: with the connection that was asked with (one
  // reference, the callee's) when the bus answered within the time limit, else with
  // null.
  using Answer = std::function<void(GDBusConnection*)>;

  // Starts asking at once: the bus at `address` (a D-Bus address), or the session
  // bus when it is empty. `functions` is copied: the thread may outlive the caller.
  SessionBusProbe(const Functions& functions, std::string address,
                  std::chrono::milliseconds timeLimit, Answer answer);
  // Stops watching; a thread still waiting for the bus is cancelled and ends on its
  // own, dropping whatever it gets.
  ~SessionBusProbe();
  SessionBusProbe(const SessionBusProbe&) = delete;
  SessionBusProbe& operator=(const SessionBusProbe&) = delete;

 private:
  struct Shared;
  // The thread's side: asks, sets the connection's exit-on-close, and says so.
  static void AskTheBus(const std::shared_ptr<Shared>& shared);
  static void OnAnswered(int descriptor, void* self);
  static void OnDecided(void* self);
  void StopWatching();

  std::shared_ptr<Shared> shared_;
  Answer answer_;
};

}  // namespace orvantis::atk
