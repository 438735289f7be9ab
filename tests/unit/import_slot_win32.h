#pragma once

// Puts a function of the test's own in the place of a system function for the
// whole program: every call to it goes through the program's import slot, whose
// address is replaced for the life of a ScopedImportReplacement. Tests use it to
// give a system call a fault, or the stricter checks of Windows that Wine lacks.
#include <windows.h>

// The import slot's symbol: "__imp_Name" on 64-bit Windows; on 32-bit, stdcall
// decorates it with the size of the arguments in bytes.
#ifdef _WIN64
#define ORVANTIS_IMPORT_SLOT(function, argumentBytes) "__imp_" #function
#else
#define ORVANTIS_IMPORT_SLOT(function, argumentBytes) "__imp__" #function "@" #argumentBytes
#endif

extern "C" void* ImportedWaitForSingleObject __asm__(ORVANTIS_IMPORT_SLOT(WaitForSingleObject, 8));
extern "C" void* ImportedWideCharToMultiByte __asm__(ORVANTIS_IMPORT_SLOT(WideCharToMultiByte, 32));
extern "C" void* ImportedFindFirstFileW __asm__(ORVANTIS_IMPORT_SLOT(FindFirstFileW, 8));
extern "C" void* ImportedCreateFileW __asm__(ORVANTIS_IMPORT_SLOT(CreateFileW, 28));
extern "C" void* ImportedGetShortPathNameW __asm__(ORVANTIS_IMPORT_SLOT(GetShortPathNameW, 12));
extern "C" void* ImportedShutdownBlockReasonCreate __asm__(
    ORVANTIS_IMPORT_SLOT(ShutdownBlockReasonCreate, 8));
extern "C" void* ImportedShutdownBlockReasonDestroy __asm__(
    ORVANTIS_IMPORT_SLOT(ShutdownBlockReasonDestroy, 4));
extern "C" void* ImportedMsgWaitForMultipleObjects __asm__(
    ORVANTIS_IMPORT_SLOT(MsgWaitForMultipleObjects, 20));
extern "C" void* ImportedSystemParametersInfoW __asm__(ORVANTIS_IMPORT_SLOT(SystemParametersInfoW,
                                                                            16));

namespace orvantis::testing {

class ScopedImportReplacement {
 public:
  ScopedImportReplacement(void*& slot, void* replacement) : slot_(slot), original_(slot) {
    Write(replacement);
  }
  ~ScopedImportReplacement() { Write(original_); }
  ScopedImportReplacement(const ScopedImportReplacement&) = delete;
  ScopedImportReplacement& operator=(const ScopedImportReplacement&) = delete;

 private:
  void Write(void* value) {
    DWORD protection = 0;
    VirtualProtect(&slot_, sizeof slot_, PAGE_READWRITE, &protection);
    slot_ = value;
    VirtualProtect(&slot_, sizeof slot_, protection, &protection);
  }

  void*& slot_;
  void* original_;
};

}  // namespace orvantis::testing
