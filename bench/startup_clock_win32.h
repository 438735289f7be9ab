#pragma once

// The start-up bench's clock: the time from the entry of wWinMain to the end of the
// first paint, read with the performance counter inside the process, since a
// whole-process time under Wine mostly measures Wine's own start. Only the bench's
// programs use it: the launcher's bench build and the two floors.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace orvantis::win32 {

class StartupClock {
 public:
  // Made at the entry of wWinMain.
  StartupClock() { QueryPerformanceCounter(&entry_); }

  // Call at the end of the first paint: appends the microseconds since the entry
  // as a line to the file that ORVANTIS_STARTUP_BENCH_OUT names, then ends the
  // program, whose start is all there is to measure.
  void FirstPaintEnded() const {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    const double microseconds = static_cast<double>(now.QuadPart - entry_.QuadPart) * 1e6 /
                                static_cast<double>(frequency.QuadPart);
    const char* path = std::getenv("ORVANTIS_STARTUP_BENCH_OUT");
    FILE* out = path ? std::fopen(path, "a") : nullptr;
    const bool written =
        out && std::fprintf(out, "%.1f\n", microseconds) > 0 && std::fclose(out) == 0;
    ExitProcess(written ? 0 : 2);
  }

 private:
  LARGE_INTEGER entry_{};
};

}  // namespace orvantis::win32
