#!/usr/bin/env bash
# Boots the guest once with PAYLOAD as its second disk; the guest's init runs
# PAYLOAD/guest_test.sh, which writes its results to the second serial port.
#   boot_guest.sh IMAGE PAYLOAD OUT LIMIT [--keep]
# IMAGE holds vmlinuz, initrd.img and root.img. OUT receives payload.img,
# console.log (the guest's console) and results.log, which must end with "done".
# Software emulation (TCG: no KVM here). The root disk is a throw-away snapshot
# unless --keep is given. qemu runs bounded (scripts/bounded.sh): a guest still
# running after LIMIT seconds is stopped, its console shown, and the boot fails;
# an interrupt of this script (Ctrl-C, TERM, HUP) ends qemu with it.
set -euo pipefail
# Sourced first, so that its INT, TERM and HUP traps are set before qemu starts.
# shellcheck source=scripts/bounded.sh
source "$(dirname "$0")/../../scripts/bounded.sh"
image="$1" payload="$2" out="$3" limit="$4" keep="${5:-}"
snapshot=on
[[ $keep == --keep ]] && snapshot=off
mkdir -p "$out"
rm -f "$out/payload.img"
mke2fs -q -t ext4 -L payload -d "$payload" "$out/payload.img" 64M >/dev/null
console="$out/console.log" results="$out/results.log"
: >"$console"
: >"$results"
show_console() {
  echo "boot_guest: $1; the end of its console:" >&2
  tr -d '\r' <"$console" | tail -n 80 >&2
  exit 1
}

started=$SECONDS
echo "boot_guest: waiting up to $limit s for the guest to power off" >&2
# qemu keeps the snapshot of the root disk in TMPDIR: the output folder. Its own
# status says nothing of the tests (the guest powers off either way): results.log
# does.
status=0
bounded boot_guest "$limit" env TMPDIR="$out" qemu-system-x86_64 -machine pc,accel=tcg \
  -m 2048 -smp 2 -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
  -append "root=/dev/vda rw console=ttyS0 init=/guest-init.sh panic=-1 quiet" \
  -drive "file=$image/root.img,format=raw,if=virtio,snapshot=$snapshot" \
  -drive "file=$out/payload.img,format=raw,if=virtio,readonly=on" \
  -serial "file:$console" -serial "file:$results" \
  -display none -monitor none -no-reboot || status=$?
if ((status == 124 || status == 137)); then
  show_console "the guest did not power off within $limit s"
fi
tr -d '\r' <"$results" >"$results.tmp" && mv "$results.tmp" "$results"
echo "boot_guest: the guest ran for $((SECONDS - started)) s (qemu's status $status)" >&2
grep -qx "done" "$results" || show_console "the guest stopped before its script was done"
