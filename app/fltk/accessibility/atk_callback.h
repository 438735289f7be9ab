#pragma once

// What GLib, ATK and the bridge call back is C: an exception that left a callback
// would unwind through their frames, which is undefined. Every callback handed to
// them goes through Guarded, which answers as for a gone object instead (null, 0
// or FALSE) and says once on standard error what was caught.

#include <exception>
#include <type_traits>

namespace orvantis::atk {

// Says on standard error, once a program run, that a callback failed.
void ReportCallbackFailure(const char* what) noexcept;

template <auto function>
struct CallbackGuard;

template <typename Result, typename... Arguments, Result (*function)(Arguments...)>
struct CallbackGuard<function> {
  static Result Call(Arguments... arguments) noexcept {
    try {
      return function(arguments...);
    } catch (const std::exception& error) {
      ReportCallbackFailure(error.what());
    } catch (...) {
      ReportCallbackFailure("an unknown exception");
    }
    if constexpr (!std::is_void_v<Result>) return Result{};
  }
};

// `function`, as a callback that lets no exception out.
template <auto function>
constexpr auto Guarded = &CallbackGuard<function>::Call;

}  // namespace orvantis::atk
