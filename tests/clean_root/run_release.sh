#!/usr/bin/env bash
# Runs the Linux release's binary end to end in a clean Debian 12 root that has the
# X11 client libraries but nothing of FLTK or libjpeg (build_root.sh):
#   run_release.sh TARBALL|PROGRAM RECORD
# TARBALL is a release's OrvantisDemo-*-linux-x86_64.tar.gz (or PROGRAM a binary
# to try); RECORD is the record its key gives, as hex bytes ("03 00 3A 2B 3F").
# inside_root.sh says what is checked. Needs root.
#
# The cached root is never written to: the run sees it through an overlay whose
# upper layer is a tmpfs, with a proc of its own, all mounted in a mount and PID
# namespace of the run's own. When the run ends, its processes and mounts end
# with it; nothing is mounted outside it, and afterwards the script checks that.
set -euo pipefail
[[ $(id -u) -eq 0 ]] || { echo "run_release: needs root (unshare, chroot)" >&2; exit 1; }
[[ $# -eq 2 ]] || { sed -n '2,7s/^# \{0,1\}//p' "$0" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
artifact="$(realpath "$1")" record="$2"
root="$("$here/build_root.sh")"

work="$(mktemp -d /tmp/orvantis-clean-run.XXXXXX)"
trap 'rm -rf --one-file-system "$work"' EXIT
mkdir "$work/app" "$work/layers"
if [[ $artifact == *.tar.gz ]]; then
  tar -C "$work" -xzf "$artifact"
  program="$(find "$work" -path "$work/app" -prune -o -name OrvantisDemo -type f -print | head -n 1)"
  [[ -n $program ]] || { echo "run_release: no OrvantisDemo in $artifact" >&2; exit 1; }
else
  program="$artifact"
fi
install -m 0755 "$program" "$work/app/OrvantisDemo"
install -m 0644 "$here/../../scripts/private_xvfb.sh" "$work/app/private_xvfb.sh"
install -m 0755 "$here/inside_root.sh" "$work/app/inside_root.sh"

# In the namespaces: the overlay, its proc and a tmpfs /tmp, the app copied in,
# the run, and the app folder copied back out for the record of what happened.
status=0
timeout --kill-after=10 180 unshare --mount --propagation private --pid --fork \
  bash -euo pipefail -c '
    root="$1" work="$2" record="$3"
    mount -t tmpfs -o mode=0755 orvantis-run "$work/layers"
    mkdir "$work/layers/upper" "$work/layers/scratch" "$work/layers/merged"
    mount -t overlay -o "lowerdir=$root,upperdir=$work/layers/upper,workdir=$work/layers/scratch" \
      orvantis-root "$work/layers/merged"
    merged="$work/layers/merged"
    mount -t proc proc "$merged/proc"
    mount -t tmpfs -o mode=1777 tmp "$merged/tmp"
    cp -a "$work/app" "$merged/opt/orvantis"
    status=0
    chroot "$merged" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 \
      /opt/orvantis/inside_root.sh /opt/orvantis "$record" || status=$?
    cp -a "$merged/opt/orvantis/." "$work/app/"
    exit $status
  ' run "$root" "$work" "$record" 2>&1 | tee "$work/run.log" || status=$?
# The namespaces are gone: nothing of the run may be mounted any more.
left="$(findmnt -rn -o TARGET | grep -F -e "$work" -e "$root" || true)"
if [[ -n $left ]]; then
  echo "run_release: mounts outlived the run:"$'\n'"$left" >&2
  trap - EXIT  # never delete through a mount
  exit 1
fi
exit $status
