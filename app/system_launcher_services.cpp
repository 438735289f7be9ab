#include "system_launcher_services.h"

#include "name_record_file.h"
#include "presence_check.h"

namespace orvantis {

bool SystemLauncherServices::FileExists(const NativePath& path, StartWindowView& view) {
  return orvantis::FileExists(path, [&view] { view.YieldToPendingEvents(); });
}

void SystemLauncherServices::WriteNameRecord(const NativePath& path) {
  orvantis::WriteNameRecord(DemoName, NameRecordKey, path);
}

std::optional<LaunchFailure> SystemLauncherServices::RunAndWait(const NativePath& program,
                                                                const std::string& argument,
                                                                const ProcessEndWait& wait) {
  return orvantis::RunAndWait(program, argument, wait);
}

}  // namespace orvantis
