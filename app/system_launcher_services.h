#pragma once

// The services of the real system behind the start sequence.

#include <optional>
#include <string>

#include "launcher_services.h"
#include "native_path.h"
#include "process_launch.h"
#include "start_window_view.h"

namespace orvantis {

// Forwards to the presence check, the record writer (with the demo name and the
// configured key) and the launcher.
class SystemLauncherServices final : public LauncherServices {
 public:
  bool FileExists(const NativePath& path, StartWindowView& view) override;
  void WriteNameRecord(const NativePath& path) override;
  std::optional<LaunchFailure> RunAndWait(const NativePath& program, const std::string& argument,
                                          const ProcessEndWait& wait) override;
};

}  // namespace orvantis
