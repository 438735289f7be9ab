#!/usr/bin/env bash
# The robustness checks beyond the sanitized test run of test_linux.sh: a bounded
# libFuzzer run of the name record writer against its model, then the unit and
# robustness tests under valgrind on a build without sanitizers.
#   ORVANTIS_FUZZ_SECONDS  length of the fuzz run (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
fuzz_seconds="${ORVANTIS_FUZZ_SECONDS:-60}"

echo "--- fuzz: building the record fuzzer with clang"
cmake -S fuzz -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j "$jobs"
# New inputs go to the build folder; the committed corpus is only read.
mkdir -p build/fuzz/new-inputs
fuzz_log=build/fuzz/fuzz.log
# libFuzzer stops itself after the given time; the outer limit is for a fuzzer that
# does not.
fuzz_status=0
timeout --kill-after=30 $((fuzz_seconds + 300)) build/fuzz/orvantis_record_fuzzer \
  -max_total_time="$fuzz_seconds" -print_final_stats=1 -timeout=10 build/fuzz/new-inputs \
  fuzz/corpus >"$fuzz_log" 2>&1 || fuzz_status=$?
if ((fuzz_status != 0)); then
  tail -n 60 "$fuzz_log"
  ((fuzz_status != 124)) ||
    echo "fuzz: the fuzzer did not stop within $((fuzz_seconds + 300)) s" >&2
  echo "fuzz: FAILED; the input is in the crash-* file named above" >&2
  exit 1
fi
executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$fuzz_log")"
new_units="$(sed -n 's/^stat::new_units_added: *//p' "$fuzz_log")"
echo "fuzz: ${executions} executions in ${fuzz_seconds} s, ${new_units} new inputs, no mismatch"

echo "--- valgrind: unit and robustness tests"
cmake -S . -B build/valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTIS_WARNINGS_AS_ERRORS=ON \
  >/dev/null
cmake --build build/valgrind -j "$jobs" \
  --target orvantis_unit_tests orvantis_robustness_tests orvantis_standin
# Under valgrind, posix_spawn cannot hand an exec failure back to the parent (the
# shared-memory child that glibc relies on runs as a plain fork there), so it
# reports success and the child ends with 127. The launch-failure cases are left to
# the sanitized run of test_linux.sh. Nor does valgrind 3.19 know pidfd_open, so the
# launcher waits in waitpid alone there and never shares its wait with the window:
# the shared-wait cases are left to that run too. Everything else runs here.
valgrind_filter='-*LaunchFailureTable*:*ReplacedAfterTheCheckTable*:*SharedWait*'
for suite in unit robustness; do
  log="build/valgrind/valgrind-${suite}.log"
  binary="build/valgrind/tests/orvantis_${suite}_tests"
  [[ -x "$binary" ]] || binary="build/valgrind/tests/${suite}/orvantis_${suite}_tests"
  status=0
  timeout --kill-after=30 1200 valgrind --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
    --log-file="$log" "$binary" --gtest_brief=1 --gtest_filter="$valgrind_filter" 2>&1 |
    tail -n 3 || status=$?
  if ((status != 0)); then
    cat "$log"
    ((status != 124)) || echo "valgrind: the ${suite} tests did not end within 20 minutes" >&2
    echo "valgrind: FAILED in the ${suite} tests" >&2
    exit 1
  fi
  # One summary per process: the test program and the children it forks.
  summary="$(awk '/ERROR SUMMARY:/ { processes++; errors += $4 }
                  /definitely lost:|indirectly lost:/ { gsub(",", "", $4); leaked += $4 }
                  END { printf "%d processes, %d errors, %d bytes definitely or indirectly lost",
                        processes, errors, leaked }' "$log")"
  echo "valgrind (${suite}): ${summary}"
done
echo "test_robustness: fuzz and valgrind passed"
