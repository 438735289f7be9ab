#pragma once

// The work behind the window, so that tests can watch its order.

#include <optional>
#include <string>

#include "native_path.h"
#include "process_launch.h"
#include "start_window_view.h"

namespace orvantis {

// The real one is SystemLauncherServices (system_launcher_services.h); tests stand
// their own in its place.
class LauncherServices {
 public:
  virtual ~LauncherServices() = default;
  virtual bool FileExists(const NativePath& path, StartWindowView& view) = 0;
  virtual void WriteNameRecord(const NativePath& path) = 0;
  // Waits for the program's end through `wait` (the window's, which keeps
  // answering screen readers).
  virtual std::optional<LaunchFailure> RunAndWait(const NativePath& program,
                                                  const std::string& argument,
                                                  const ProcessEndWait& wait) = 0;
};

}  // namespace orvantis
