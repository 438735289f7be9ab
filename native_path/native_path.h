#pragma once

// A file system path in the platform's own form: bytes on POSIX, so that a
// folder whose name is not valid UTF-8 still works, and UTF-16 on Windows. The
// launcher needs only to join a file name to a folder and to name a file's folder;
// this small type does that without std::filesystem, whose static runtime would
// more than double the size of the Windows executable.

#include <string>
#include <utility>

namespace orvantis {

#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativeString = std::basic_string<NativeChar>;

class NativePath {
 public:
  NativePath() = default;
  NativePath(NativeString value) : value_(std::move(value)) {}  // NOLINT: a path is its text
  NativePath(const NativeChar* value) : value_(value) {}        // NOLINT
  // Takes any path type that exposes its native text, std::filesystem::path above
  // all, without making this header depend on <filesystem>.
  template <typename Path, typename = decltype(std::declval<const Path&>().native())>
  NativePath(const Path& path) : value_(path.native()) {}  // NOLINT

  // `name` (plain ASCII) inside this folder, with one separator between them.
  NativePath operator/(const char* name) const;

  // The folder that holds this path, without a trailing separator, except that a
  // root ("/", "C:\") keeps its own.
  NativePath ParentPath() const;

  // The last component: the text after the last separator.
  NativeString FileName() const;

  // The path as UTF-8 for messages (on POSIX: the bytes as they are).
  std::string ToUtf8() const;

  const NativeString& native() const { return value_; }
  const NativeChar* c_str() const { return value_.c_str(); }
  bool empty() const { return value_.empty(); }

  friend bool operator==(const NativePath&, const NativePath&) = default;

 private:
  NativeString value_;
};

}  // namespace orvantis
