#include "native_path.h"

#include <algorithm>

namespace orvantis {
namespace {

#ifdef _WIN32
constexpr NativeChar kSeparator = L'\\';
bool IsSeparator(NativeChar character) { return character == L'\\' || character == L'/'; }
#else
constexpr NativeChar kSeparator = '/';
bool IsSeparator(NativeChar character) { return character == '/'; }
#endif

// Where the root ends: after "/" on POSIX; after "C:\", "\\server\share\" or "\"
// on Windows. 0 for a relative path.
std::size_t RootLength(const NativeString& path) {
#ifdef _WIN32
  if (path.size() >= 2 && path[1] == L':') {
    return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // A UNC path: its root is the server and the share.
    std::size_t separators = 0;
    for (std::size_t index = 2; index < path.size(); ++index) {
      if (IsSeparator(path[index]) && ++separators == 2) return index + 1;
    }
    return path.size();
  }
#endif
  return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

std::size_t LastSeparator(const NativeString& path) {
  for (std::size_t index = path.size(); index > 0; --index) {
    if (IsSeparator(path[index - 1])) return index - 1;
  }
  return NativeString::npos;
}

}  // namespace

NativePath NativePath::operator/(const char* name) const {
  NativeString joined = value_;
  if (!joined.empty() && !IsSeparator(joined.back())) joined += kSeparator;
  for (const char* character = name; *character; ++character) {
    joined += static_cast<NativeChar>(static_cast<unsigned char>(*character));
  }
  return NativePath(std::move(joined));
}

NativePath NativePath::ParentPath() const {
  const std::size_t root = RootLength(value_);
  std::size_t end = value_.size();
  while (end > root && IsSeparator(value_[end - 1])) --end;  // "a/b/" names "a/b"
  const std::size_t separator = LastSeparator(value_.substr(0, end));
  if (separator == NativeString::npos || separator < root)
    return NativePath(value_.substr(0, root));
  std::size_t parentEnd = separator;
  while (parentEnd > root && IsSeparator(value_[parentEnd - 1])) --parentEnd;
  return NativePath(value_.substr(0, parentEnd));
}

NativeString NativePath::FileName() const {
  const std::size_t separator = LastSeparator(value_);
  const std::size_t start = separator == NativeString::npos ? RootLength(value_) : separator + 1;
  return value_.substr(std::max(start, RootLength(value_)));
}

}  // namespace orvantis
