#!/usr/bin/env bash
# Boots the 32-bit test guest once with the windows-x86 build on a second disk and
# collects what its test script reports.
#   run_guest.sh --image DIR --build DIR --out DIR [--limit SECONDS]
# --image is the folder build_image.sh printed, --build the windows-x86 build
# folder. OUT receives console.log (the guest's console) and results.log (one
# "result NAME passed|failed SECONDS" line each, then "done"). The guest runs
# under qemu's software emulation with the root disk as a throw-away snapshot, so
# the cached image never changes. A guest that has not powered off within the
# limit is stopped, its console shown, and the run fails.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
limit=1500
while (($#)); do
  case "$1" in
    --image) image="$2" ;;
    --build) build="$(cd "$2" && pwd)" ;;
    --out) out="$2" ;;
    --limit) limit="$2" ;;
    *) echo "run_guest: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
: "${image:?--image missing}" "${build:?--build missing}" "${out:?--out missing}"

rm -rf "$out"
mkdir -p "$out/payload/build/bin" "$out/payload/build/tests"
payload="$out/payload"
cp "$here/guest_test.sh" "$here/guest_e2e.py" "$here/../e2e/xsession.py" "$payload/"
cp "$build/bin/OrvantisDemo.exe" "$build/bin/orvantis.run" "$payload/build/bin/"
cp "$build/tests/orvantis_unit_tests.exe" "$payload/build/tests/"
echo "$build" >"$payload/build-folder"
mke2fs -q -t ext4 -L payload -d "$payload" "$out/payload.img" 64M >/dev/null

console="$out/console.log" results="$out/results.log"
: >"$console"
: >"$results"
started=$SECONDS
# TMPDIR takes qemu's snapshot of the root disk: keep it in the output folder.
TMPDIR="$out" qemu-system-x86_64 -machine pc,accel=tcg -m 2048 -smp 2 \
  -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
  -append "root=/dev/vda rw console=ttyS0 init=/guest-init.sh panic=-1 quiet" \
  -drive "file=$image/root.img,format=raw,if=virtio,snapshot=on" \
  -drive "file=$out/payload.img,format=raw,if=virtio,readonly=on" \
  -serial "file:$console" -serial "file:$results" \
  -display none -monitor none -no-reboot &
qemu=$!
stop_qemu() {
  kill "$qemu" 2>/dev/null || true
  wait "$qemu" 2>/dev/null || true
}
trap stop_qemu EXIT

echo "run_guest: waiting up to $limit s for the guest (qemu pid $qemu) to run its tests"
while kill -0 "$qemu" 2>/dev/null && ((SECONDS - started < limit)); do
  sleep 2
done
if kill -0 "$qemu" 2>/dev/null; then
  stop_qemu
  echo "run_guest: the guest did not power off within $limit s; its console:" >&2
  tail -n 80 "$console" | tr -d '\r' >&2
  exit 1
fi
wait "$qemu" || true
trap - EXIT
took=$((SECONDS - started))
tr -d '\r' <"$results" >"$results.tmp" && mv "$results.tmp" "$results"
echo "run_guest: the guest ran for $took s"
grep '^result ' "$results" | grep -v '^result unit\.' || true  # the steps; each unit test's line is in the file
if ! grep -qx done "$results"; then
  echo "run_guest: the guest stopped before its tests were done; its console:" >&2
  tail -n 80 "$console" | tr -d '\r' >&2
  exit 1
fi
