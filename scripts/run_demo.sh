#!/usr/bin/env bash
# Installs what is needed, builds the release launcher with the stand-in main
# program beside it and starts it. On a desktop the window simply opens. With no
# display, it runs under its own Xvfb, presses Start itself and saves screenshots
# of the window idle, running and idle again.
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

shots="$root/build/release/demo-screenshots"
mkdir -p "$shots"
Xvfb :77 -screen 0 800x480x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:77
"$bin/OrvantisDemo" &
launcher=$!
trap 'kill $launcher $xvfb 2>/dev/null || true; pkill -f "$bin/orvantis.run" || true' EXIT

window=$(xdotool search --sync --onlyvisible --name '^Orvantis Demo$' | head -1)
sleep 0.5
import -window root "$shots/1-idle.png"
xdotool mousemove --window "$window" 272 250 click 1
standin=$(xdotool search --sync --onlyvisible --name '^Orvantis - demo mode$' | head -1)
sleep 0.5
import -window root "$shots/2-running.png"
xdotool mousemove --window "$standin" 270 95 click 1  # the stand-in's Close
while pgrep -f "$bin/orvantis.run" >/dev/null; do sleep 0.1; done
sleep 0.5
import -window root "$shots/3-idle-again.png"
echo "run_demo: no display here, so it ran under Xvfb and pressed Start itself."
echo "run_demo: orvantis.dat holds: $(od -An -tx1 "$bin/orvantis.dat")"
echo "run_demo: screenshots in $shots:"
ls -1 "$shots"
