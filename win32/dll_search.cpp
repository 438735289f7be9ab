#include "dll_search.h"

#include <windows.h>

namespace orvantis::win32 {

DllSearchNarrowing NarrowDllSearchToSystem32() {
  // Looked up rather than imported, so that the exe still loads where it is absent.
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  const FARPROC found =
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  // Through void (*)(), which GCC accepts as the generic function pointer.
  const auto setDefaultDllDirectories =
      reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(found));
  if (setDefaultDllDirectories != nullptr &&
      setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    return DllSearchNarrowing::kToSystem32;
  }
  SetDllDirectoryW(L"");
  return DllSearchNarrowing::kCurrentFolderRemoved;
}

}  // namespace orvantis::win32
