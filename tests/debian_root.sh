# shellcheck shell=bash
# Sourced by the two builders of a cached Debian 12 root, tests/clean_root/
# build_root.sh and tests/guest32/build_image.sh: how a root's cache key is made,
# the lock, the work folder, debootstrap and commands in the root. What goes into
# each root stays in its builder; this file is not part of any cache key, so a
# change here rebuilds no root.
#
# Each step runs bounded (scripts/bounded.sh): with a time limit, and ended with
# the script by Ctrl-C. debootstrap and the commands in the root run in a mount
# namespace of their own, so whatever they mount (debootstrap mounts /proc, and in
# a container binds devices) goes away with them and a killed build leaves no mount
# behind in the folder that is later deleted.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/bounded.sh"

# debian_root_key FOLDER FILE...: the cache key of a root, a hash of the files in
# FOLDER that define it (its package list and builder, and what else it holds).
debian_root_key() {
  (cd "$1" && shift && cat "$@") | sha256sum | cut -c1-16
}

# Debian's mirror as this machine's apt knows it.
debian_mirror() {
  local uri
  uri="$(grep -hE '^(URIs:|deb) ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources 2>/dev/null |
    grep -oE '(https?|ftp)://[^ ]+/debian/?( |$)' | head -n 1 | tr -d ' ')"
  echo "${ORVANTIS_DEBIAN_MIRROR:-${uri:-http://deb.debian.org/debian}}"
}

# debian_root_step CALLER TEXT: what the build does now, with the seconds so far.
debian_root_step() {
  echo "$1: $2 (${SECONDS} s)" >&2
}

# remove_unmounted CALLER FOLDER: deletes FOLDER only when nothing is mounted in it
# (as this namespace sees it): deleting through a mount would reach whatever is
# mounted there.
remove_unmounted() {
  local caller=$1 folder=$2 mounts
  [[ -e $folder ]] || return 0
  mounts="$(findmnt -rn -o TARGET | awk -v p="$(realpath "$folder")/" 'index($0 "/", p) == 1')"
  if [[ -n $mounts ]]; then
    echo "$caller: not deleting $folder, mounts are in it:"$'\n'"$mounts" >&2
    return 1
  fi
  rm -rf --one-file-system "$folder"
}

# debian_root_lock CALLER CACHE KEY: holds KEY's lock in CACHE on descriptor 9,
# for as long as the script runs: another run may be making the same root. It is
# waited for as long as a build takes.
debian_root_lock() {
  mkdir -p "$2"
  exec 9>"$2/$3.lock"
  flock -w 2400 9 || { echo "$1: another run held $2/$3.lock for 2400 s; giving up" >&2; exit 1; }
}

# debian_root_work CALLER CACHE KEY: deletes the work folders that killed runs
# left, and sets `work` to a new one beside the root's place in CACHE, deleted when
# the script ends unless something is mounted in it. The caller renames it into
# its place when complete.
debian_root_work() {
  local left
  for left in "$2/.building-$3."*; do
    remove_unmounted "$1" "$left"
  done
  work="$(mktemp -d "$2/.building-$3.XXXXXX")"
  chmod 755 "$work"
  debian_root_caller=$1
  trap 'remove_unmounted "$debian_root_caller" "$work"' EXIT
}

# debian_root_bootstrap CALLER ROOT: a minimal Debian 12 (amd64) in ROOT, its log
# in ROOT's folder, ready for apt: the host's resolv.conf, and no service started.
debian_root_bootstrap() {
  local caller=$1 root=$2 mirror log
  mirror="$(debian_mirror)"
  log="$(dirname "$root")/debootstrap.log"
  debian_root_step "$caller" "debootstrap bookworm from $mirror"
  bounded "$caller" 1500 unshare --mount --propagation private \
    debootstrap --variant=minbase --arch=amd64 bookworm "$root" "$mirror" >"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; echo "$caller: debootstrap failed; its log is above" >&2; exit 1; }
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod +x "$root/usr/sbin/policy-rc.d"
}

# debian_root_run CALLER LIMIT ROOT COMMAND...: COMMAND in ROOT as its root, with a
# plain environment, in a mount namespace of its own, for at most LIMIT seconds.
debian_root_run() {
  local caller=$1 limit=$2 root=$3
  shift 3
  bounded "$caller" "$limit" unshare --mount --propagation private \
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    LANG=C.UTF-8 "$@" || { echo "$caller: '$*' in the root failed" >&2; return 1; }
}
