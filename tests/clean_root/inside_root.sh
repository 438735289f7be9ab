#!/bin/bash
# Runs in the clean root (see run_release.sh): one launcher run on a private Xvfb.
#   inside_root.sh FOLDER RECORD
# FOLDER holds the release's OrvantisDemo and private_xvfb.sh; RECORD is the
# expected orvantis.dat as hex bytes ("03 00 3A 2B 3F"). Checks that the window of
# 400 x 383 opens, that a click on Start runs FOLDER/orvantis.run with the single
# argument Demo, that the record is written before the run and again after it, and
# that the launcher is back and still running. Prints what it saw; exits 1 on a fault.
set -euo pipefail
folder="$1" expected="$2"
cd "$folder"
fail() {
  echo "clean root: FAIL $*" >&2
  exit 1
}
hex() { od -An -tx1 -v "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//' | tr a-f A-F; }

# The stand-in main program: what it was started with and the record it found;
# it removes the record, so that the one found afterwards is the second write.
cat >orvantis.run <<'STANDIN'
#!/bin/sh
here="$(dirname "$0")"
printf '%s\n' "$0" "$#" "$@" >"$here/arguments.txt"
cp "$here/orvantis.dat" "$here/record-during-run.dat"
rm "$here/orvantis.dat"
sleep 0.5
touch "$here/standin-done"
STANDIN
chmod 755 orvantis.run

source ./private_xvfb.sh
xvfb_pid=""
launcher_pid=""
stop() {
  [[ -z $launcher_pid ]] || kill "$launcher_pid" 2>/dev/null || true
  [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true
}
trap stop EXIT
start_private_xvfb 30 "$folder/xvfb.log" -screen 0 1024x768x24 || fail "Xvfb did not start"

./OrvantisDemo >launcher.log 2>&1 &
launcher_pid=$!
window=""
for ((waited = 0; waited < 200; ++waited)); do  # 20 s for the window
  window="$(xdotool search --onlyvisible --name '^Orvantis Demo$' 2>/dev/null | head -n 1)" || true
  [[ -z $window ]] || break
  if ! kill -0 "$launcher_pid" 2>/dev/null; then
    wait "$launcher_pid" && status=0 || status=$?
    launcher_pid=""
    fail "the launcher ended (status $status) before its window showed; its output:"$'\n'"$(cat launcher.log)"
  fi
  sleep 0.1
done
[[ -n $window ]] || fail "no window \"Orvantis Demo\" within 20 s; the launcher's output:"$'\n'"$(cat launcher.log)"
eval "$(xdotool getwindowgeometry --shell "$window")"
[[ "${WIDTH}x$HEIGHT" == 400x383 ]] || fail "the window is ${WIDTH}x$HEIGHT, not 400x383"
echo "clean root: the window \"Orvantis Demo\" shows, 400x383"

# Start sits at 236,228 and is 73 x 45 pixels: click its middle.
xdotool mousemove --window "$window" 272 250 click 1
for ((waited = 0; waited < 200; ++waited)); do  # 20 s for the run
  [[ ! -e standin-done ]] || break
  sleep 0.1
done
[[ -e standin-done ]] || fail "orvantis.run did not run within 20 s of the click"
for ((waited = 0; waited < 100; ++waited)); do  # 10 s for the second write
  [[ ! -s orvantis.dat ]] || break
  sleep 0.1
done

mapfile -t arguments <arguments.txt
[[ ${arguments[0]} == "$folder/orvantis.run" ]] || fail "started as ${arguments[0]}, not $folder/orvantis.run"
[[ ${arguments[1]} == 1 && ${arguments[2]} == Demo ]] ||
  fail "started with ${arguments[1]} arguments: ${arguments[*]:2}, not the single argument Demo"
echo "clean root: a click on Start ran orvantis.run Demo"
[[ $(hex record-during-run.dat) == "$expected" ]] ||
  fail "the record before the run is $(hex record-during-run.dat), not $expected"
[[ -s orvantis.dat ]] || fail "no record written after the run"
[[ $(hex orvantis.dat) == "$expected" ]] || fail "the record after the run is $(hex orvantis.dat), not $expected"
echo "clean root: the record before and after the run is $expected"
kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended after the run; its output:"$'\n'"$(cat launcher.log)"
xdotool search --onlyvisible --name '^Orvantis Demo$' >/dev/null || fail "the window is gone after the run"
echo "clean root: the launcher is back, its window still open"
