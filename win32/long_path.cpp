#include "long_path.h"

#include <algorithm>

namespace orvantis::win32 {
namespace {

constexpr wchar_t kExtendedPrefix[] = L"\\\\?\\";
constexpr wchar_t kExtendedUncPrefix[] = L"\\\\?\\UNC\\";
constexpr wchar_t kDevicePrefix[] = L"\\\\.\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::char_traits<wchar_t>::length(prefix), prefix) == 0;
}

bool IsSeparator(wchar_t character) { return character == L'\\' || character == L'/'; }

bool IsDriveLetter(wchar_t character) {
  return (character >= L'A' && character <= L'Z') || (character >= L'a' && character <= L'z');
}

}  // namespace

std::wstring ExtendedLengthPath(const std::wstring& path) {
  if (StartsWith(path, kExtendedPrefix) || StartsWith(path, kDevicePrefix)) return path;
  std::wstring rest;
  std::wstring prefix;
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2])) {
    prefix = kExtendedPrefix;
    rest = path;
  } else if (path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
             !IsSeparator(path[2])) {
    prefix = kExtendedUncPrefix;
    rest = path.substr(2);
  } else {
    // "C:name", "\name" and "name" depend on a current folder, which the
    // extended form cannot express.
    return path;
  }
  std::replace(rest.begin(), rest.end(), L'/', L'\\');
  return prefix + rest;
}

std::wstring PathForFileFunctions(const std::wstring& path) {
  return path.size() < kLongPathLength ? path : ExtendedLengthPath(path);
}

std::optional<std::wstring> ShortPath(const std::wstring& path) {
  const std::wstring extended = ExtendedLengthPath(path);
  // The size asked for counts the terminating null; the size written does not.
  std::wstring shortPath(GetShortPathNameW(extended.c_str(), nullptr, 0), L'\0');
  if (shortPath.empty()) return std::nullopt;
  const DWORD length =
      GetShortPathNameW(extended.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
  if (length == 0 || length >= shortPath.size()) return std::nullopt;
  shortPath.resize(length);
  return shortPath;
}

std::wstring WithoutExtendedLengthPrefix(const std::wstring& path) {
  if (StartsWith(path, kExtendedUncPrefix)) {
    return L"\\\\" + path.substr(std::char_traits<wchar_t>::length(kExtendedUncPrefix));
  }
  if (StartsWith(path, kExtendedPrefix)) {
    return path.substr(std::char_traits<wchar_t>::length(kExtendedPrefix));
  }
  return path;
}

}  // namespace orvantis::win32
