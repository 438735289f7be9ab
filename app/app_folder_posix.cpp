#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "start_window.h"

namespace orvantis {

std::filesystem::path AppFolder() {
  // The executable itself, not the current directory. The buffer grows until the
  // link fits; readlink does not say how long it is.
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
    if (length < 0) throw std::system_error(errno, std::generic_category(), "/proc/self/exe");
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      break;
    }
    target.resize(target.size() * 2);
  }
  return std::filesystem::path(target).parent_path();
}

}  // namespace orvantis
