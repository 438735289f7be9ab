#include "presence_check.h"

namespace orvantis {

bool FileExists(const NativePath& path, const std::function<void()>& yieldToPendingEvents) {
  bool present = false;
  bool failed = false;
  try {
    present = IsNormalFile(path);
  } catch (...) {
    failed = true;
  }
  try {
    if (yieldToPendingEvents) yieldToPendingEvents();
  } catch (...) {
    failed = true;
  }
  return present && !failed;
}

}  // namespace orvantis
