#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "name_record_file.h"

namespace orvantis {
namespace {

NameRecordError SystemError(int number, const char* what, const NativePath& path) {
  return NameRecordError(number, std::string(std::strerror(number)) + ": cannot " + what + " \"" +
                                     path.ToUtf8() + "\"");
}

}  // namespace

const long kOverflowErrorNumber = EOVERFLOW;
const long kInvalidArgumentErrorNumber = EINVAL;

void WriteBytesAtStart(const std::vector<unsigned char>& bytes, const NativePath& path) {
  // No O_TRUNC: whatever follows the record stays. Close-on-exec keeps the file
  // out of the main program. O_NONBLOCK changes nothing for a regular file, but a
  // named pipe at the path fails at once instead of waiting for a reader forever.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (descriptor < 0) throw SystemError(errno, "open", path);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t result = ::pwrite(descriptor, bytes.data() + written, bytes.size() - written,
                                    static_cast<off_t>(written));
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) {
      const int number = result < 0 ? errno : EIO;
      ::close(descriptor);
      throw SystemError(number, "write", path);
    }
    written += static_cast<std::size_t>(result);
  }
  if (::close(descriptor) != 0) throw SystemError(errno, "close", path);
}

}  // namespace orvantis
