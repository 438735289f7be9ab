#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "dll_search.h"

namespace {

constexpr const wchar_t* kProbeName = L"orvantis_search_probe.dll";

std::filesystem::path ExeFolder() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return std::filesystem::path(path).parent_path();
}

// The search is the process's: the tests that follow get the exe's folder back
// (with System32 and added folders; there is no call that restores the legacy
// order with the current folder).
struct DefaultSearchAfterwards {
  ~DefaultSearchAfterwards() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS); }
};

// Wine resolves the system DLLs' own imports before a program's first line, so a
// DLL with a system name planted beside the exe shows nothing there; a name of the
// test's own, loaded on demand, shows the search itself.
TEST(DllSearchWin32, ADllBesideTheExeLoadsByNameBeforeTheSearchIsNarrowedAndNotAfter) {
  const std::filesystem::path probe = ExeFolder() / kProbeName;
  ASSERT_TRUE(std::filesystem::is_regular_file(probe)) << probe;
  DefaultSearchAfterwards restore;

  HMODULE before = LoadLibraryW(kProbeName);
  ASSERT_NE(before, nullptr) << "error " << GetLastError();
  FreeLibrary(before);
  // Unloaded, or the next call would find it among the loaded modules by its name.
  ASSERT_EQ(GetModuleHandleW(kProbeName), nullptr);

  EXPECT_EQ(orvantis::win32::NarrowDllSearch(), orvantis::win32::DllSearchNarrowing::kSystem32Only);

  HMODULE after = LoadLibraryW(kProbeName);
  const DWORD error = GetLastError();
  EXPECT_EQ(after, nullptr) << "the exe's folder is still searched";
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  if (after != nullptr) FreeLibrary(after);

  // Only the search changed: by its full path the same file still loads.
  HMODULE byPath = LoadLibraryW(probe.c_str());
  EXPECT_NE(byPath, nullptr) << "error " << GetLastError();
  if (byPath != nullptr) FreeLibrary(byPath);
}

}  // namespace
