#include "atk_callback.h"

#include <atomic>
#include <cstdio>

namespace orvantis::atk {

void ReportCallbackFailure(const char* what) noexcept {
  static std::atomic<bool> reported{false};
  if (reported.exchange(true)) return;
  (void)std::fprintf(stderr, "OrvantisDemo: a screen reader's question failed: %s\n", what);
}

}  // namespace orvantis::atk
