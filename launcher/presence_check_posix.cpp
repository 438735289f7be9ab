#include <sys/stat.h>

#include "presence_check.h"

namespace orvantis {

bool IsNormalFile(const NativePath& path) {
  const std::string name = path.FileName();
  if (name.empty() || name.front() == '.') return false;  // hidden, or no file name at all
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;  // follows links
  return S_ISREG(status.st_mode);
}

}  // namespace orvantis
