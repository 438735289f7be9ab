#!/bin/sh
# Runs inside the guest as root, from the test disk: runs the 32-bit unit tests and
# the end-to-end cases as the user "tester" in its 32-bit Wine prefix, and writes
# one line per result to the file named by $1 (the second serial port):
#   result NAME passed|failed|skipped [SECONDS]
# then "done". Everything else goes to the console for the host to show.
results="$1"
payload="$(cd "$(dirname "$0")" && pwd)"
# Words without blanks, so that they can be put in front of a command unquoted.
as_tester="setpriv --reuid=tester --regid=tester --init-groups env HOME=/home/tester
  WINEARCH=win32 WINEPREFIX=/home/tester/.wine32 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml="

now() { cut -d' ' -f1 /proc/uptime; }
report() {  # NAME STATUS STARTED
  took="$(awk -v a="$3" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }')"
  echo "result $1 $2 $took" >"$results"
  echo "guest32: $1 $2 after $took s"
}
run_step() {  # NAME LIMIT COMMAND...: the command's status is the result
  name="$1" limit="$2"
  shift 2
  echo "guest32: === $name"
  started="$(now)"
  if timeout -k 10 "$limit" "$@"; then report "$name" passed "$started"; else report "$name" failed "$started"; fi
}

# The build folder where the host had it: the unit tests name the stand-in by that path.
build="$(cat "$payload/build-folder")"
if [ ! -e "$build" ]; then
  mkdir -p "$(dirname "$build")"
  ln -s "$payload/build" "$build"
fi

# The 32-bit unit tests, with a result line for each test case so that the host
# can name what failed; the step passes when the program does.
unit_tests() {
  mkdir -p /tmp/unit && chown tester:tester /tmp/unit && cd /tmp/unit || return 1
  # Wine keeps the hidden and system attributes in an extended attribute, which an
  # ordinary user cannot write once the file is read-only: hidden together with
  # read-only cannot be set here. Not the launcher's concern; listed as skipped.
  wine_limits="Win32/FileAttributesTable.OnlyNormalFilesCount/HiddenReadOnly"
  for test in $wine_limits; do echo "result unit.$test skipped" >"$results"; done
  $as_tester wine "$build/tests/orvantis_unit_tests.exe" --gtest_color=no \
    --gtest_filter="-$(echo $wine_limits | tr ' ' ':')" >output.txt 2>&1
  status=$?
  cat output.txt
  # Wine's C runtime ends the lines with CR LF.
  tr -d '\r' <output.txt | sed -n 's/^\[ *\(OK\|FAILED\|SKIPPED\) *\] \([A-Za-z0-9_/.]*\)\(, where .*\)\{0,1\} ([0-9]* ms)$/\1 \2/p' |
    while read -r outcome test; do
      case "$outcome" in
        OK) outcome=passed ;;
        SKIPPED) outcome=skipped ;;
        *) outcome=failed ;;
      esac
      echo "result unit.$test $outcome" >"$results"
    done
  grep -q '^\[  PASSED  \] [1-9]' output.txt && [ "$status" -eq 0 ]
}
if [ "$1" = --unit-tests ]; then
  results="$2"
  unit_tests
  exit
fi

# Up to here: the kernel, the initrd and the guest's init.
report boot passed 0
echo "guest32: wine $(wine --version 2>&1)"
# One server for the whole run spares every program the start-up of its own.
$as_tester wineserver -p600

run_step unit 900 "$0" --unit-tests "$results"
for case in window run missing unwritable_record; do
  # shellcheck disable=SC2086 # $as_tester is words without blanks, split on purpose: sh has no arrays
  run_step "e2e.$case" 400 $as_tester python3 "$payload/guest_e2e.py" "$case" --bin "$build/bin" \
    --work /tmp/e2e
done

$as_tester wineserver -k
echo "done" >"$results"
