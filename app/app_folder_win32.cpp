#include <windows.h>

#include <string>
#include <system_error>

#include "start_window.h"

namespace orvantis {

std::filesystem::path AppFolder() {
  // The executable itself, not the current directory. The buffer grows until the
  // whole name fits; a cut name fills the buffer exactly.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) {
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                              "GetModuleFileNameW");
    }
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(name.size() * 2);
  }
  // A drive's root keeps its separator ("C:\").
  return std::filesystem::path(name).parent_path();
}

}  // namespace orvantis
