#!/usr/bin/env bash
# Boots the 32-bit test guest once with the windows-x86 build on its second disk
# and collects what its test script reports.
#   run_guest.sh --image DIR --build DIR --exe FILE --out DIR [--limit SECONDS]
# --image is the folder build_image.sh printed, --build the windows-x86 build
# folder (its unit tests and its 32-bit stand-in), --exe the OrvantisDemo.exe that
# the end-to-end cases run: the one out of the release zip. OUT receives console.log (the guest's console) and results.log (one
# "result NAME passed|failed|skipped [SECONDS]" line each, then "done"); see
# boot_guest.sh for how a guest that does not finish in time is stopped.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
limit=1500
while (($#)); do
  case "$1" in
    --image) image="$2" ;;
    --build) build="$(cd "$2" && pwd)" ;;
    --exe) exe="$2" ;;
    --out) out="$2" ;;
    --limit) limit="$2" ;;
    *) echo "run_guest: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
: "${image:?--image missing}" "${build:?--build missing}" "${exe:?--exe missing}" "${out:?--out missing}"

rm -rf "$out"
payload="$out/payload"
mkdir -p "$payload/build/bin" "$payload/build/tests"
cp "$here/guest_test.sh" "$here/guest_e2e.py" "$here/../e2e/xsession.py" \
  "$here/../e2e_wine/launcher_case.py" "$payload/"
cp "$exe" "$payload/build/bin/OrvantisDemo.exe"
cp "$build/bin/orvantis.run" "$payload/build/bin/"
cp "$build/tests/orvantis_unit_tests.exe" "$build/tests/orvantis_search_probe.dll" \
  "$payload/build/tests/"
echo "$build" >"$payload/build-folder"

"$here/boot_guest.sh" "$image" "$payload" "$out" "$limit"
# The steps; each unit test case's line is in results.log.
grep '^result ' "$out/results.log" | grep -v '^result unit\.'
