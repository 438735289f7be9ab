#include <windows.h>

#include "long_path.h"
#include "presence_check.h"

namespace orvantis {
namespace {

// The old DOS volume-label attribute; a directory lookup can still report it.
constexpr DWORD kVolumeLabelAttribute = 0x08;
constexpr DWORD kNotNormal = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_DIRECTORY | kVolumeLabelAttribute;

}  // namespace

bool IsNormalFile(const NativePath& path) {
  const std::wstring& name = path.native();
  // A lookup treats "*" and "?" as patterns, which would find some other file;
  // no file name holds them.
  if (name.empty() || name.find_first_of(L"*?") != std::wstring::npos) return false;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(win32::PathForFileFunctions(name).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return found.cFileName[0] != L'\0' && (found.dwFileAttributes & kNotNormal) == 0;
}

}  // namespace orvantis
