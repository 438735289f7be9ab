#!/usr/bin/env bash
# Builds the release preset with the benchmarks, measures the launcher against its
# floors and prints the table; also writes it to bench/RESULTS.md.
#
#   bench/run.sh            the full run (a few minutes)
#   bench/run.sh --quick    fewer repeats, for trying the script itself
#   bench/run.sh --paint-only [--quick]
#                           first paint alone, with and without an XSETTINGS
#                           manager (figures 1, 1a, 1b and 4); its table replaces
#                           only its own section of bench/RESULTS.md
#   --paint-pairs=N         N pairs for each first-paint figure (80), more on a
#                           busy machine
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# The launcher is measured at 96 dpi, the floor's size, whatever the caller's desktop.
unset GDK_SCALE GDK_DPI_SCALE

paint_pairs=80
wait_runs=3
launch_repetitions=100
soak_runs=1000
windows_runs=30
bus_rounds=40
bus_cpu_runs=3
paint_only=false
for option in "$@"; do
  case "$option" in
    --quick)
      paint_pairs=5 wait_runs=1 launch_repetitions=5 soak_runs=100 windows_runs=3
      bus_rounds=3 bus_cpu_runs=1
      ;;
    --paint-only) paint_only=true ;;
    --paint-pairs=[1-9]*) paint_pairs="${option#--paint-pairs=}" ;;
    *)
      echo "run.sh: unknown option $option" >&2
      exit 2
      ;;
  esac
done

# Tools first: a fresh machine gets the project's packages.
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null ||
  ! command -v python3 >/dev/null || ! command -v cmake >/dev/null ||
  ! command -v dbus-run-session >/dev/null || ! command -v dbus-send >/dev/null ||
  ! command -v xsettingsd >/dev/null ||
  [[ ! -e /usr/libexec/at-spi-bus-launcher ]] ||
  [[ ! -e /usr/include/benchmark/benchmark.h ]]; then
  scripts/install_packages.sh
fi

build=build/release
cmake --preset release -DORVANTIS_BUILD_BENCHMARKS=ON >/dev/null
cmake --build --preset release -j "$(nproc)" --target OrvantisDemo orvantis_standin \
  bench_exit_at_once bench_minimal_fltk bench_x11_observer bench_launch_overhead bench_soak \
  >/dev/null

results="$build/bench/results"
rm -rf "$results"
mkdir -p "$results"
work="$(mktemp -d)"
xvfb_pid=""
xsettings_pid=""
cleanup() {
  stop_xsettings_manager
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

# The launcher runs from a folder of its own, beside the stand-in main program.
mkdir -p "$work/app"
cp "$build/bin/OrvantisDemo" "$build/bin/orvantis.run" "$work/app/"
launcher="$work/app/OrvantisDemo"
floor="$build/bench/bench_minimal_fltk"
observer="$build/bench/bench_x11_observer"
title="Orvantis Demo"

# A private X server with no window manager, on a display number that Xvfb picks
# and reports once it serves; a server that is lost during the run is replaced
# (see measure).
source scripts/private_xvfb.sh
start_xvfb() {
  start_private_xvfb 30 "$results/xvfb.log" -screen 0 1024x768x24
}
stop_xvfb() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}
restart_xvfb() {
  local manager_ran=false
  if [[ -n "$xsettings_pid" ]]; then
    manager_ran=true
    stop_xsettings_manager
  fi
  stop_xvfb
  for ((attempt = 1; attempt <= 3; ++attempt)); do
    if start_xvfb; then
      # A new server has no manager: the runs that follow need the one they had.
      if [[ "$manager_ran" == true ]]; then start_xsettings_manager; fi
      return 0
    fi
    stop_xvfb
  done
  echo "run.sh: Xvfb did not start; see $results/xvfb.log" >&2
  exit 1
}
# An XSETTINGS manager on the server, as GNOME, Xfce, MATE and Cinnamon run one:
# xsettingsd publishing a desktop's usual settings at 96 dpi, so that the launcher
# keeps the floor's size. Ready once it owns the selection, which it says.
start_xsettings_manager() {
  printf '%s\n' 'Xft/DPI 98304' 'Gdk/UnscaledDPI 98304' 'Gdk/WindowScalingFactor 1' \
    'Net/ThemeName "Adwaita"' 'Xft/Antialias 1' 'Xft/RGBA "rgb"' >"$work/xsettingsd.conf"
  xsettingsd -c "$work/xsettingsd.conf" 2>"$results/xsettingsd.log" &
  xsettings_pid=$!
  local deadline=$((SECONDS + 10))
  until grep -q "Took ownership of selection" "$results/xsettingsd.log"; do
    if ! kill -0 "$xsettings_pid" 2>/dev/null || ((SECONDS >= deadline)); then
      echo "run.sh: xsettingsd did not take the XSETTINGS selection within 10 s; its output:" >&2
      sed 's/^/  /' "$results/xsettingsd.log" >&2
      exit 1
    fi
    sleep 0.05
  done
}
stop_xsettings_manager() {
  if [[ -n "$xsettings_pid" ]]; then
    kill "$xsettings_pid" 2>/dev/null || true
    wait "$xsettings_pid" 2>/dev/null || true # its status is the TERM's
  fi
  xsettings_pid=""
}
# Runs a measurement that needs the X server and appends its line to a file; runs
# it once more on a fresh server if the server went away under it. Not in a
# subshell, so that a new server is kept.
measure() {  # file command...
  local file="$1"
  shift
  "$@" >"$work/line" || {
    timeout 10 xdpyinfo >/dev/null 2>&1 && return 1
    echo "run.sh: lost the X server $DISPLAY; starting another and measuring again" >&2
    restart_xvfb
    "$@" >"$work/line"
  }
  cat "$work/line" >>"$file"
}
restart_xvfb
echo "run.sh: Xvfb on $DISPLAY" >&2
cat /proc/loadavg >"$results/loadavg.txt"

paint() {  # file name program
  measure "$work/paint" "$observer" paint "$title" 200 -- "$3"
  [[ "$2" == warmup ]] || echo "$2 $(tail -n 1 "$work/paint")" >>"$1"
}
paint_pairs() {  # file
  paint "$1" warmup "$launcher"
  paint "$1" warmup "$floor"
  for ((run = 0; run < paint_pairs; ++run)); do
    # Taking turns at going first, so that neither gets the warmer caches.
    if ((run % 2 == 0)); then
      paint "$1" launcher "$launcher"
      paint "$1" floor "$floor"
    else
      paint "$1" floor "$floor"
      paint "$1" launcher "$launcher"
    fi
  done
}
echo "run.sh: start-up to first paint and peak resident size, $paint_pairs pairs" >&2
paint_pairs "$results/paint.txt"
echo "run.sh: start-up to first paint under an XSETTINGS manager, $paint_pairs pairs" >&2
start_xsettings_manager
paint_pairs "$results/paint_xsettings.txt"
stop_xsettings_manager
cat /proc/loadavg >>"$results/loadavg.txt"

if [[ "$paint_only" == true ]]; then
  python3 bench/report.py "$results" --picture assets/background.jpg --markdown bench/RESULTS.md \
    --section "First paint with and without an XSETTINGS manager"
  echo "run.sh: raw readings in $results; its section of bench/RESULTS.md written" >&2
  exit 0
fi

echo "run.sh: cost of waiting, $wait_runs runs of a 5 s main program" >&2
# Start sits at 236,228 and is 73 x 45 pixels: click its middle. Each run starts
# with the pointer where the previous run left it, on Start: a window mapped under
# a resting pointer takes the click there as any other, so nothing moves it away.
# (The click once failed on the second run; the cause was xdotool's
# "mousemove --sync", which waits about 15 s for a pointer that is already at its
# target to move, longer than the observer waits for the click. The observer no
# longer asks for --sync.)
for ((run = 0; run < wait_runs; ++run)); do
  measure "$results/wait.txt" env ORVANTIS_STANDIN_EXIT_AFTER_MS=5000 \
    "$observer" wait-cost "$title" 272 250 -- "$launcher"
done

echo "run.sh: on an accessibility bus: first paint with and without the bridge," \
  "$bus_rounds rounds; CPU while idle and while waiting, $bus_cpu_runs runs" >&2
# A private D-Bus session that starts the accessibility bus, as a desktop with a
# screen reader has it; the launcher connects to it after its first paint.
python3 bench/reader_bus.py --launcher "$launcher" --floor "$floor" --observer "$observer" \
  --out "$results" --paint-rounds "$bus_rounds" --cpu-runs "$bus_cpu_runs" \
  --connected-seconds 20 --idle-seconds 10 --wait-seconds 5

echo "run.sh: launch overhead, $launch_repetitions repetitions" >&2
"$build/bench/bench_launch_overhead" --benchmark_repetitions="$launch_repetitions" \
  --benchmark_min_time=0.05 --benchmark_enable_random_interleaving=true \
  --benchmark_out="$results/launch.json" --benchmark_out_format=json >"$results/launch.txt" 2>&1

echo "run.sh: soak, $soak_runs start sequences" >&2
"$build/bench/bench_soak" "$soak_runs" >"$results/soak.txt"

if command -v x86_64-w64-mingw32-g++ >/dev/null && [[ -x /usr/lib/wine/wine64 ]]; then
  echo "run.sh: Windows start-up under Wine, $windows_runs runs of each of three programs" >&2
  bench/windows_startup.sh "$results/windows_startup.txt" "$windows_runs"
else
  echo "run.sh: no mingw-w64 or 64-bit Wine; the Windows start-up is not measured" >&2
fi

echo "run.sh: sizes" >&2
size_of() {  # key file strip-tool
  local stripped="$work/stripped"
  if [[ ! -f "$2" ]]; then
    echo "$1 n/a"
    return
  fi
  rm -f "$stripped"
  if command -v "$3" >/dev/null && "$3" -o "$stripped" "$2" 2>/dev/null; then
    echo "$1 $(stat -c %s "$2") $(stat -c %s "$stripped") $2"
  else
    echo "$1 $(stat -c %s "$2") - $2"
  fi
}
windows_exe() {  # preset
  local exe="build/$1/bin/OrvantisDemo.exe"
  if [[ ! -f "$exe" ]] && grep -q "\"name\": \"$1\"" CMakePresets.json; then
    echo "run.sh: $exe is missing; building the $1 preset" >&2
    { cmake --preset "$1" && cmake --build --preset "$1" -j "$(nproc)" --target OrvantisDemo; } \
      >"$work/$1.log" 2>&1 || {
      echo "run.sh: the $1 build failed:" >&2
      tail -n 20 "$work/$1.log" >&2
    }
  fi
  echo "$exe"
}
# The 32-bit exe that ships: built and installed stripped as scripts/release.sh
# builds it (reproducible, libssp inside), then signed with a throwaway certificate,
# as the release zip holds it.
shipped_exe() {
  local folder="build/bench-shipped-x86" signed="build/bench-shipped-x86/OrvantisDemo.exe"
  {
    cmake --preset windows-x86 -B "$folder" -DORVANTIS_BUILD_TESTS=OFF -DORVANTIS_REPRODUCIBLE=ON &&
      cmake --build "$folder" -j "$(nproc)" --target OrvantisDemo &&
      cmake --install "$folder" --strip --prefix "$work/shipped" &&
      tests/release/make_throwaway_signer.sh "$work/signer" &&
      rm -f "$signed" && # osslsigncode writes no file that exists, such as a former run's
      ORVANTIS_SIGN_PKCS12="$work/signer/signer.p12" ORVANTIS_SIGN_PASSWORD_FILE="$work/signer/password" \
        scripts/sign_exe.sh "$work/shipped/bin/OrvantisDemo.exe" "$signed"
  } >"$work/shipped.log" 2>&1 || {
    echo "run.sh: building the shipped 32-bit exe failed:" >&2
    tail -n 20 "$work/shipped.log" >&2
    rm -f "$signed"
  }
  echo "$signed"
}
{
  size_of linux "$build/bin/OrvantisDemo" strip
  size_of win32 "$(shipped_exe)" i686-w64-mingw32-strip
  size_of win64 "$(windows_exe windows-x64)" x86_64-w64-mingw32-strip
} >"$results/sizes.txt"

python3 bench/report.py "$results" --picture assets/background.jpg --markdown bench/RESULTS.md
echo "run.sh: raw readings in $results; table written to bench/RESULTS.md" >&2
