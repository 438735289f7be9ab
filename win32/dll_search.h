#pragma once

// Where the launcher's process looks for DLLs that are named without a path.

namespace orvantis::win32 {

enum class DllSearchNarrowing {
  kToSystem32,            // System32 alone
  kCurrentFolderRemoved,  // only the current folder left out (no SetDefaultDllDirectories)
};

// For the whole process, from now on: a DLL named without a path (one that
// Windows, a system DLL or the launcher loads on demand, such as uxtheme.dll) comes
// from System32 only, never from the folder the launcher lies in, which may be a
// Downloads folder with a planted DLL in it. The first thing the program does.
// Windows 7 without KB2533623 lacks SetDefaultDllDirectories; there, at least the
// current folder leaves the search.
DllSearchNarrowing NarrowDllSearchToSystem32();

}  // namespace orvantis::win32
