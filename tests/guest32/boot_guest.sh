#!/usr/bin/env bash
# Boots the guest once with PAYLOAD as its second disk; the guest's init runs
# PAYLOAD/guest_test.sh, which writes its results to the second serial port.
#   boot_guest.sh IMAGE PAYLOAD OUT LIMIT [--keep]
# IMAGE holds vmlinuz, initrd.img and root.img. OUT receives payload.img,
# console.log (the guest's console) and results.log, which must end with "done".
# Software emulation (TCG: no KVM here). The root disk is a throw-away snapshot
# unless --keep is given. A guest still running after LIMIT seconds is stopped,
# its console shown, and the boot fails.
set -euo pipefail
image="$1" payload="$2" out="$3" limit="$4" keep="${5:-}"
snapshot=on
[[ $keep == --keep ]] && snapshot=off
mkdir -p "$out"
rm -f "$out/payload.img"
mke2fs -q -t ext4 -L payload -d "$payload" "$out/payload.img" 64M >/dev/null
console="$out/console.log" results="$out/results.log"
: >"$console"
: >"$results"

started=$SECONDS
# qemu keeps the snapshot of the root disk in TMPDIR: the output folder.
TMPDIR="$out" qemu-system-x86_64 -machine pc,accel=tcg -m 2048 -smp 2 \
  -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
  -append "root=/dev/vda rw console=ttyS0 init=/guest-init.sh panic=-1 quiet" \
  -drive "file=$image/root.img,format=raw,if=virtio,snapshot=$snapshot" \
  -drive "file=$out/payload.img,format=raw,if=virtio,readonly=on" \
  -serial "file:$console" -serial "file:$results" \
  -display none -monitor none -no-reboot &
qemu=$!
stop_qemu() {
  kill "$qemu" 2>/dev/null || true
  wait "$qemu" 2>/dev/null || true
}
trap stop_qemu EXIT
# qemu runs in the background, where a terminal's Ctrl-C does not reach it (bash
# starts background jobs with INT ignored): an interrupt of this script stops it.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

echo "boot_guest: waiting up to $limit s for the guest (qemu pid $qemu) to power off" >&2
while kill -0 "$qemu" 2>/dev/null && ((SECONDS - started < limit)); do
  sleep 2
done
show_console() {
  echo "boot_guest: $1; the end of its console:" >&2
  tr -d '\r' <"$console" | tail -n 80 >&2
  exit 1
}
if kill -0 "$qemu" 2>/dev/null; then
  stop_qemu
  show_console "the guest did not power off within $limit s"
fi
wait "$qemu" || true
trap - EXIT
tr -d '\r' <"$results" >"$results.tmp" && mv "$results.tmp" "$results"
echo "boot_guest: the guest ran for $((SECONDS - started)) s" >&2
grep -qx "done" "$results" || show_console "the guest stopped before its script was done"
