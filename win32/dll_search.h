#pragma once

// Where the launcher's process looks for DLLs that are named without a path.

namespace orvantis::win32 {

// What NarrowDllSearch could do on this system.
enum class DllSearchNarrowing {
  kSystem32Only,          // System32 alone: neither the exe's folder nor the current one
  kCurrentFolderLeftOut,  // only the current folder left out; the exe's folder is still searched
};

// For the whole process, from now on, a DLL named without a path (one that Windows,
// a system DLL or the launcher loads on demand, such as uxtheme.dll) is looked for
// in fewer places: never in the current folder, and where the system has
// SetDefaultDllDirectories (Windows 8 and later, Windows 7 with KB2533623) in
// System32 only, never in the folder the launcher lies in, which may be a
// Downloads folder with a planted DLL in it. The program's first step, before any
// call that can load a DLL (tests/e2e_wine/call_order_under_wine.py checks it).
DllSearchNarrowing NarrowDllSearch();

}  // namespace orvantis::win32
