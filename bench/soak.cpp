// A thousand start sequences in a row in one process, with the real services and a
// view that does nothing: the descriptors, resident size and child processes after
// the last run against those after the first, and the time per sequence against a
// bare spawn and wait of the same main program in the same process.
//
// Prints one "key value" line per reading; times in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using orvantis::bench::AppFolderWithMainProgram;
using orvantis::bench::NullView;

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void PrintSummary(const char* name, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  double total = 0;
  for (double time : times) total += time;
  std::printf("%s_median_us %.2f\n%s_min_us %.2f\n%s_max_us %.2f\n%s_mean_us %.2f\n", name,
              times[times.size() / 2], name, times.front(), name, times.back(), name,
              total / static_cast<double>(times.size()));
}

struct Readings {
  int descriptors;
  long residentKiB;
  int children;
};

Readings Read() {
  return {orvantis::bench::OpenDescriptorCount(), orvantis::bench::ResidentKiB(),
          orvantis::bench::ChildProcessCount()};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (runs < 2) {
    std::fprintf(stderr, "usage: bench_soak [runs >= 2]\n");
    return 2;
  }
  try {
    AppFolderWithMainProgram folder;
    NullView view;
    orvantis::SystemLauncherServices services;
    orvantis::StartSequence sequence(folder.path(), view, services);
    sequence.OnLoad();

    std::vector<double> sequenceTimes;
    std::vector<double> floorTimes;
    sequenceTimes.reserve(static_cast<std::size_t>(runs));
    floorTimes.reserve(static_cast<std::size_t>(runs));

    // Taken in turns, so that both feel the same noise.
    Clock::time_point start = Clock::now();
    sequence.OnStartClicked();
    sequenceTimes.push_back(MicrosecondsSince(start));
    orvantis::bench::CheckSequenceRanClean(view,
                                           std::filesystem::path(sequence.DataPath().native()));
    const Readings first = Read();
    start = Clock::now();
    orvantis::bench::BareSpawnAndWait(folder.mainProgram());
    floorTimes.push_back(MicrosecondsSince(start));

    for (int run = 1; run < runs; ++run) {
      start = Clock::now();
      sequence.OnStartClicked();
      sequenceTimes.push_back(MicrosecondsSince(start));
      start = Clock::now();
      orvantis::bench::BareSpawnAndWait(folder.mainProgram());
      floorTimes.push_back(MicrosecondsSince(start));
    }
    orvantis::bench::CheckSequenceRanClean(view,
                                           std::filesystem::path(sequence.DataPath().native()));
    const Readings last = Read();

    std::printf("runs %d\n", runs);
    std::printf("descriptors_first %d\ndescriptors_last %d\n", first.descriptors, last.descriptors);
    std::printf("resident_kib_first %ld\nresident_kib_last %ld\n", first.residentKiB,
                last.residentKiB);
    std::printf("children_first %d\nchildren_last %d\n", first.children, last.children);
    PrintSummary("sequence", sequenceTimes);
    PrintSummary("floor", floorTimes);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_soak: %s\n", error.what());
    return 1;
  }
  return 0;
}
