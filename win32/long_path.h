#pragma once

// Paths of MAX_PATH characters or more. Windows' file functions refuse them in
// their ordinary form ("C:\…") unless the extended-length prefix "\\?\" lifts the
// limit, or the system and the program both opt in to long paths (the manifest's
// longPathAware alone is not enough). Process creation takes no such path at all,
// but a short (8.3) form of it, where the volume keeps short names.

#include <windows.h>

#include <optional>
#include <string>

namespace orvantis::win32 {

// The length from which a path needs more than its ordinary form: MAX_PATH counts
// the terminating null, so 259 characters is the longest ordinary path.
inline constexpr std::size_t kLongPathLength = MAX_PATH;

// `path` in the extended-length form: "\\?\C:\…" for a drive, "\\?\UNC\server\…"
// for a share, with "/" written as "\" (the prefix turns off the system's own
// rewriting). A path already in that form or in the device form ("\\.\"), and
// one that is not absolute, is returned as it is.
std::wstring ExtendedLengthPath(const std::wstring& path);

// What the file functions are given for `path`: the path itself while it is
// shorter than kLongPathLength, its extended-length form from there on. Ordinary
// paths thus keep the system's rewriting (trailing dots and blanks dropped) that
// the extended form turns off.
std::wstring PathForFileFunctions(const std::wstring& path);

// The short form of the file at `path`, with the extended-length prefix, as
// GetShortPathNameW gives it; nothing when the system gives none (the file is
// not there, or the call fails). On a volume that keeps no short names it is the
// long path again.
std::optional<std::wstring> ShortPath(const std::wstring& path);

// `path` without an extended-length prefix: "\\?\C:\a" gives "C:\a", and
// "\\?\UNC\server\share" gives "\\server\share". Its length is the one that the
// ordinary form's limit applies to.
std::wstring WithoutExtendedLengthPrefix(const std::wstring& path);

}  // namespace orvantis::win32
