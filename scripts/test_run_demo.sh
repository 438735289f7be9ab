#!/usr/bin/env bash
# The README's run command as a newcomer on a machine with no display runs it, from
# a clean state, once as it is and once with one core kept busy: it must end with
# status 0, leave the three screenshots (the red warning in the running one and in
# neither idle one) and print the record that the launcher wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
shots=build/release/demo-screenshots
record=build/release/bin/orvantis.dat
log="$(mktemp)"
hog=""
cleanup() {
  [[ -z "$hog" ]] || kill "$hog" 2>/dev/null || true
  rm -f "$log"
}
trap cleanup EXIT

fail() {
  echo "test_run_demo: $*" >&2
  echo "test_run_demo: run_demo.sh printed:" >&2
  sed 's/^/  /' "$log" >&2
  exit 1
}

# Pixels of exactly the warning's red, (255,0,0), on the whole screen.
red_pixels() {  # image
  convert "$1" -fill black +opaque '#FF0000' -fill white -opaque '#FF0000' \
    -format '%[fx:round(mean*w*h)]' info:
}

check_run() {  # description
  rm -rf "$shots"
  rm -f "$record"
  local status=0 started=$SECONDS
  # run_demo.sh bounds each of its own waits; this limit is for run_demo.sh itself.
  env -u DISPLAY timeout --kill-after=30 1200 scripts/run_demo.sh >"$log" 2>&1 || status=$?
  ((status == 0)) || fail "$1: run_demo.sh ended with status $status"
  local shot count
  for shot in 1-idle.png 2-running.png 3-idle-again.png; do
    [[ -f "$shots/$shot" ]] || fail "$1: no screenshot $shots/$shot"
    count="$(red_pixels "$shots/$shot")"
    case "$shot" in
      2-running.png) ((count >= 100)) || fail "$1: no red warning in $shot ($count red pixels)" ;;
      *) ((count <= 10)) || fail "$1: the red warning shows in $shot ($count red pixels)" ;;
    esac
    echo "test_run_demo: $1: $shot has $count red pixels"
  done
  grep -qx "run_demo: orvantis.dat holds: 03 00 28 24 3D" "$log" ||
    fail "$1: the record printed is not 03 00 28 24 3D"
  cmp -s "$record" <(printf '\x03\x00\x28\x24\x3d') ||
    fail "$1: $record holds $(od -An -tx1 "$record") but run_demo.sh printed otherwise"
  echo "test_run_demo: $1: passed in $((SECONDS - started)) s"
}

check_run "as it is"
yes >/dev/null &
hog=$!
check_run "one core busy"
