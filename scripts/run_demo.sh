#!/usr/bin/env bash
# Installs what is needed, builds the release launcher with the stand-in main
# program beside it and starts it. On a desktop the window simply opens. With no
# display, it runs under its own Xvfb, presses Start itself and saves screenshots
# of the window idle, running and idle again.
#   ORVANTIS_DEMO_WAIT  seconds that each wait for the server, a window or the end
#                       of the main program may take (default 60)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install_packages.sh" packages-run.txt
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target OrvantisDemo orvantis_standin
bin="$root/build/release/bin"
echo "run_demo: launcher and stand-in main program in $bin"

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  exec "$bin/OrvantisDemo"
fi

limit="${ORVANTIS_DEMO_WAIT:-60}"
shots="$root/build/release/demo-screenshots"
work="$(mktemp -d)"
xvfb_pid="" launcher="" standin=""
# The windows' ids, which window_found fills in.
window="" standin_window=""

# Only what this script started, by process id: the server, the launcher and the
# stand-in that this launcher started.
stop() {  # pid
  [[ -n "$1" ]] && kill -0 "$1" 2>/dev/null || return 0
  kill "$1" 2>/dev/null || return 0
  for ((tenths = 0; tenths < 50; ++tenths)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
}
cleanup() {
  stop "$standin"
  stop "$launcher"
  stop "$xvfb_pid"
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "run_demo: $*" >&2
  if [[ -s "$work/launcher.stderr" ]]; then
    echo "run_demo: the launcher's standard error:" >&2
    sed 's/^/  /' "$work/launcher.stderr" >&2
  elif [[ -e "$work/launcher.stderr" ]]; then
    echo "run_demo: the launcher wrote nothing to standard error" >&2
  fi
  exit 1
}

# wait_for WHAT COMMAND...: runs COMMAND until it succeeds, for at most $limit s.
wait_for() {
  local what="$1"
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    if [[ -n "$launcher" ]] && ! kill -0 "$launcher" 2>/dev/null; then
      local status=0
      wait "$launcher" || status=$?
      launcher=""
      fail "the launcher ended with status $status while waiting for $what"
    fi
    ((SECONDS < deadline)) || fail "gave up waiting for $what after $limit s"
    sleep 0.1
  done
}

# X clients get a limit of their own: a server that stops answering must not hang us.
x_client() { timeout 30 "$@"; }

window_found() {  # variable title
  local id
  id="$(x_client xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -n 1)" || true
  [[ -n "$id" ]] && printf -v "$1" '%s' "$id"
}

# The launcher's own children: the stand-in while it runs.
children_of_launcher() {
  cat "/proc/$launcher"/task/*/children 2>/dev/null || true
}
standin_started() {
  standin="$(children_of_launcher | awk '{ print $1 }')"
  [[ -n "$standin" ]]
}
standin_ended() { [[ -z "$(children_of_launcher)" ]]; }

# A screenshot once the screen has stopped changing: two grabs in a row the same.
screen_still() {  # path
  x_client import -window root "$work/previous.png" || return 1
  sleep 0.3
  x_client import -window root "$work/latest.png" || return 1
  compare -metric AE "$work/previous.png" "$work/latest.png" null: 2>/dev/null
}
screenshot() {  # name
  wait_for "the screen to settle for $1" screen_still
  mv "$work/latest.png" "$shots/$1"
}

# A clean state: nothing from an earlier run can pass for this one's results.
rm -rf "$shots"
mkdir -p "$shots"
rm -f "$bin/orvantis.dat"

# shellcheck source=scripts/private_xvfb.sh
source "$root/scripts/private_xvfb.sh"
start_private_xvfb "$limit" "$work/xvfb.log" -screen 0 800x480x24 ||
  fail "no X server: Xvfb could not start"
echo "run_demo: no display here, so it runs under its own Xvfb on $DISPLAY and presses Start itself."

# At the private server's 96 dpi, whatever scale the caller's desktop has: the
# clicks below are at the window's 96-dpi places.
env -u GDK_SCALE -u GDK_DPI_SCALE "$bin/OrvantisDemo" 2>"$work/launcher.stderr" &
launcher=$!

wait_for "the launcher's window \"Orvantis Demo\"" window_found window "Orvantis Demo"
screenshot 1-idle.png
x_client xdotool mousemove --window "$window" 272 250 click 1  # Start
wait_for "the launcher to start the stand-in main program" standin_started
wait_for "the stand-in's window \"Orvantis - demo mode\"" \
  window_found standin_window "Orvantis - demo mode"
screenshot 2-running.png
x_client xdotool mousemove --window "$standin_window" 270 95 click 1  # the stand-in's Close
wait_for "the stand-in main program (process $standin) to end" standin_ended
standin=""
screenshot 3-idle-again.png

[[ -f "$bin/orvantis.dat" ]] || fail "the launcher wrote no $bin/orvantis.dat"
record="$(od -An -tx1 -v "$bin/orvantis.dat" | tr 'a-f' 'A-F' | xargs)"
echo "run_demo: orvantis.dat holds: $record"
echo "run_demo: screenshots in $shots:"
ls -1 "$shots"
