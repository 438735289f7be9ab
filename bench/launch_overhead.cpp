// Launch overhead: one full start sequence with the real presence check, record
// writer and launcher behind a view that does nothing, against the floor of a bare
// spawn and wait of the same main program. Both use a main program that ends at
// once, so that what is left is the launcher's own work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_support.h"

namespace {

using orvantis::bench::AppFolderWithMainProgram;
using orvantis::bench::NullView;

double Min(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}
double Max(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

void BM_BareSpawnAndWait(benchmark::State& state) {
  AppFolderWithMainProgram folder;
  const std::filesystem::path program = folder.mainProgram();
  for (auto _ : state) orvantis::bench::BareSpawnAndWait(program);
}

void BM_StartSequence(benchmark::State& state) {
  AppFolderWithMainProgram folder;
  NullView view;
  orvantis::SystemLauncherServices services;
  orvantis::StartSequence sequence(folder.path(), view, services);
  sequence.OnLoad();
  for (auto _ : state) sequence.OnStartClicked();
  orvantis::bench::CheckSequenceRanClean(view, std::filesystem::path(sequence.DataPath().native()));
}

BENCHMARK(BM_BareSpawnAndWait)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max);
BENCHMARK(BM_StartSequence)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max);

}  // namespace

BENCHMARK_MAIN();
