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
# namespace of the run's own. Before the namespace ends, the run checks in it that
# no process of the run is left and that its mounts come down; after it, that no
# process of that PID namespace is left anywhere. The run has a time limit, and
# Ctrl-C ends it (scripts/bounded.sh).
set -euo pipefail
[[ $(id -u) -eq 0 ]] || { echo "run_release: needs root (unshare, chroot)" >&2; exit 1; }
[[ $# -eq 2 ]] || { sed -n '2,7s/^# \{0,1\}//p' "$0" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../scripts/bounded.sh"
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
# the run, the app folder copied back out for the record of what happened, and the
# checks that nothing of the run is left. --kill-child: should unshare end first,
# the namespace's first process is killed, and with it every process in it.
status=0
bounded run_release 180 unshare --mount --propagation private --pid --fork --kill-child \
  bash -euo pipefail -c '
    root="$1" work="$2" record="$3"
    readlink /proc/self/ns/pid >"$work/pid-namespace"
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

    # The proc of the namespace lists its processes: only this shell, its first,
    # may be left, besides those that have ended and wait for it to reap them.
    # What the run stopped as it ended gets 5 s to go.
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
      left=""
      for entry in "$merged"/proc/[0-9]*; do
        [[ ${entry##*/} != 1 ]] || continue
        state="$(sed -n "s/^State:[[:space:]]*\(.\).*/\1/p" "$entry/status" 2>/dev/null || true)"
        [[ $state == [ZX] || -z $state ]] ||
          left+="  pid ${entry##*/}: $({ tr "\0" " " <"$entry/cmdline"; } 2>/dev/null || true)
"
      done
      [[ -n $left && $attempt != 10 ]] || break
      sleep 0.5
    done
    if [[ -n $left ]]; then
      printf "run_release: processes of the run outlived it:\n%s" "$left" >&2
      status=1
    fi
    # Its mounts come down here; one still in use stays, and is found below.
    umount "$merged/tmp" "$merged/proc" "$merged" "$work/layers" 2>&1 || true
    left="$(awk -v work="$work/" -v root="$root/" \
      "index(\$5 \"/\", work) == 1 || index(\$5 \"/\", root) == 1 { print \"  \" \$5 }" \
      /proc/self/mountinfo)"
    if [[ -n $left ]]; then
      printf "run_release: mounts of the run outlived it:\n%s\n" "$left" >&2
      status=1
    fi
    exit $status
  ' run "$root" "$work" "$record" >"$work/run.log" 2>&1 || status=$?
cat "$work/run.log"

# The namespace has ended: none of its processes may be left anywhere.
namespace="$(cat "$work/pid-namespace" 2>/dev/null || true)"
if [[ -z $namespace ]]; then
  echo "run_release: the run did not start its namespace" >&2
  exit 1
fi
survivors=""
for link in /proc/[0-9]*/ns/pid; do
  [[ $(readlink "$link" 2>/dev/null) == "$namespace" ]] && survivors+=" ${link//[^0-9]/}"
done
if [[ -n $survivors ]]; then
  echo "run_release: processes of the run's namespace $namespace outlived it: pids$survivors" >&2
  exit 1
fi
exit $status
