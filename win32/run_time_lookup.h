#pragma once

// The one place where a function of the system is looked up when the program runs
// rather than imported, so that the exe still loads on a Windows that lacks it.

#include <windows.h>

#include <type_traits>

namespace orvantis::win32 {

// `name` in `module`, as a pointer of type `FunctionPointer`, or null where the
// module is null or lacks it. The caller names the type the system documents: the
// lookup cannot check it.
template <typename FunctionPointer>
FunctionPointer LookUp(HMODULE module, const char* name) {
  static_assert(std::is_pointer_v<FunctionPointer> &&
                    std::is_function_v<std::remove_pointer_t<FunctionPointer>>,
                "LookUp gives a pointer to a function");
  if (module == nullptr) return nullptr;
  // Through a pointer to a function of no arguments, the type GetProcAddress's
  // result stands for (GCC accepts it as the generic function pointer), to say
  // that the cast is meant.
  return reinterpret_cast<FunctionPointer>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace orvantis::win32
