#!/usr/bin/env bash
# The Windows start-up under Wine, 64-bit build: the launcher's bench build and its
# two floors each time themselves from the entry of wWinMain to the end of their
# first paint (QueryPerformanceCounter), since a whole-process time would mostly
# measure Wine's own start. Appends "name microseconds" lines to RESULTS_FILE.
#
#   bench/windows_startup.sh RESULTS_FILE RUNS
#
# Uses the X server in DISPLAY, or starts one of its own when there is none.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
out="$(realpath -m "$1")"
runs="$2"

build=build/windows-x64
{ cmake --preset windows-x64 -DORVANTIS_BUILD_BENCHMARKS=ON &&
  cmake --build "$build" -j "$(nproc)" --target bench_startup_launcher bench_floor_ole_picture \
    bench_floor_bitmap; } >"$out.build.log" 2>&1 || {
  echo "windows_startup: the windows-x64 bench build failed; see $out.build.log" >&2
  exit 1
}

xvfb_pid=""
work="$(mktemp -d)"
export WINEPREFIX="$root/build/wineprefix" WINEDEBUG=-all
source scripts/wine_prefix.sh
wine_find_loader  # sets wine_server
cleanup() {
  timeout 60 "$wine_server" -w ||
    echo "windows_startup: the Wine server still serves another run after 60 s" >&2
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if [[ -z "${DISPLAY:-}" ]]; then
  source scripts/private_xvfb.sh
  start_private_xvfb 30 "$work/xvfb.log" -screen 0 1024x768x24
fi

# The server stays up for the whole run (and 10 s after), so that no program pays
# for its start.
# Both have limits: a prefix that cannot be made, or a server that does not answer,
# must not hold the bench. The first Wine program makes the prefix when it is new.
timeout 900 scripts/wine64_run.sh cmd /c exit 0 >/dev/null 2>&1 ||
  echo "windows_startup: the first Wine program, which makes $WINEPREFIX, failed or took over 900 s (status $?)" >&2
# Fails at once when the first program's server still runs; that one serves as well.
status=0
timeout 60 "$wine_server" -p10 2>/dev/null || status=$?
if ((status == 124)); then
  echo "windows_startup: the Wine server did not start within 60 s" >&2
  exit 1
fi

declare -A programs=(
  [launcher]="$build/bench/bench_startup_launcher.exe"
  [floor_ole]="$build/bench/bench_floor_ole_picture.exe"
  [floor_bitmap]="$build/bench/bench_floor_bitmap.exe"
)
order=(launcher floor_ole floor_bitmap)

time_once() {  # name
  local timing="$work/timing"
  rm -f "$timing"
  # Z: is the Unix root in every Wine prefix.
  ORVANTIS_STARTUP_BENCH_OUT="Z:$timing" timeout 60 scripts/wine64_run.sh "${programs[$1]}" ||
    { echo "windows_startup: $1 did not time its start (status $?)" >&2; return 1; }
  [[ -s "$timing" ]] || { echo "windows_startup: $1 wrote no time" >&2; return 1; }
  echo "$1 $(cat "$timing")"
}

for name in "${order[@]}"; do time_once "$name" >/dev/null; done  # warm-up
for ((run = 0; run < runs; ++run)); do
  # A different program goes first each round, so that none gets the warmer caches.
  for ((i = 0; i < ${#order[@]}; ++i)); do
    time_once "${order[(run + i) % ${#order[@]}]}" >>"$out"
  done
done
