#include "dll_search.h"

#include <windows.h>

#include "run_time_lookup.h"

namespace orvantis::win32 {

DllSearchNarrowing NarrowDllSearch() {
  // Looked up rather than imported, so that the exe still loads where it is absent.
  const auto setDefaultDllDirectories =
      LookUp<BOOL(WINAPI*)(DWORD)>(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (setDefaultDllDirectories != nullptr &&
      setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    return DllSearchNarrowing::kSystem32Only;
  }
  // The empty string takes the current folder out of the search order; nothing
  // older can take the exe's own folder out.
  SetDllDirectoryW(L"");
  return DllSearchNarrowing::kCurrentFolderLeftOut;
}

}  // namespace orvantis::win32
