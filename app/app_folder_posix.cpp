#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "app_folder.h"

namespace orvantis {

NativePath AppFolder() {
  // The executable itself, not the current directory. The buffer grows until the
  // link fits; readlink does not say how long it is.
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
    if (length < 0) {
      const int error = errno;
      std::string reason = std::string("/proc/self/exe: ") + std::strerror(error);
      // The system names no path longer than PATH_MAX: say so, with the limit, so
      // that the user knows to move the folder.
      if (error == ENAMETOOLONG) {
        reason = "its path is too long for the system, which names paths of at most " +
                 std::to_string(PATH_MAX) + " bytes (PATH_MAX); " + reason;
      }
      throw std::runtime_error(reason);
    }
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      break;
    }
    target.resize(target.size() * 2);
  }
  return NativePath(target).ParentPath();
}

}  // namespace orvantis
