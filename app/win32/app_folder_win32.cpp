#include <windows.h>

#include <stdexcept>
#include <string>

#include "app_folder.h"
#include "win32_text.h"

namespace orvantis {

NativePath AppFolder() {
  // The executable itself, not the current directory. The buffer grows until the
  // whole name fits; a cut name fills the buffer exactly.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) {
      throw std::runtime_error("GetModuleFileNameW: " + win32::SystemMessage(GetLastError()));
    }
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(name.size() * 2);
  }
  // A drive's root keeps its separator ("C:\").
  return NativePath(name).ParentPath();
}

}  // namespace orvantis
