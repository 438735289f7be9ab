#include "presence_check.h"

namespace orvantis {

bool FileExists(const NativePath& path, const std::function<void()>& yieldToPendingEvents) {
  bool present = false;
  try {
    present = IsNormalFile(path);
  } catch (...) {
    // A lookup the file system refused: the program is not there to start.
  }
  // Not trapped: a fault in an event handler is the launcher's own, not a missing file.
  if (yieldToPendingEvents) yieldToPendingEvents();
  return present;
}

}  // namespace orvantis
