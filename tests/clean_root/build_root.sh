#!/usr/bin/env bash
# Makes the clean Debian 12 root for the release binary's end-to-end run, or finds
# it made:
#   build_root.sh            prints the root's folder
# A debootstrap --variant=minbase root with only the packages in packages.txt: the
# X11 client libraries, libpng16, libstdc++6, a font, Xvfb and xdotool. Nothing of
# FLTK or libjpeg; the build fails if either is in it. Needs root.
#
# The root is kept in ${XDG_CACHE_HOME:-~/.cache}/orvantis-clean-root/<key>, where
# the key is a hash of this script and the package list. It is made in a temporary
# folder beside its place and renamed into it only when complete. debootstrap and
# apt run in a mount namespace of their own, so whatever they mount (debootstrap
# mounts /proc, and in a container binds devices) goes away with them and a killed
# build leaves no mount behind in the folder that is later deleted.
set -euo pipefail
[[ $(id -u) -eq 0 ]] || { echo "build_root: needs root (debootstrap, chroot)" >&2; exit 1; }
here="$(cd "$(dirname "$0")" && pwd)"
cache="${ORVANTIS_CLEAN_ROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvantis-clean-root}"
key="$(cd "$here" && cat packages.txt build_root.sh | sha256sum | cut -c1-16)"
made="$cache/$key"
if [[ -f $made/.complete ]]; then
  echo "$made/root"
  exit 0
fi

debian_mirror() {
  local uri
  uri="$(grep -hE '^(URIs:|deb) ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources 2>/dev/null |
    grep -oE '(https?|ftp)://[^ ]+/debian/?( |$)' | head -n 1 | tr -d ' ')"
  echo "${ORVANTIS_DEBIAN_MIRROR:-${uri:-http://deb.debian.org/debian}}"
}

# Deletes a folder only when nothing is mounted in it: deleting through a mount
# would reach whatever is mounted there.
remove_unmounted() {
  local folder="$1" mounts
  [[ -e $folder ]] || return 0
  mounts="$(findmnt -rn -o TARGET | awk -v p="$(realpath "$folder")/" 'index($0 "/", p) == 1')"
  if [[ -n $mounts ]]; then
    echo "build_root: not deleting $folder, mounts are in it:"$'\n'"$mounts" >&2
    return 1
  fi
  rm -rf --one-file-system "$folder"
}

mkdir -p "$cache"
exec 9>"$cache/$key.lock"
# Another run may be making the same root.
flock -w 2400 9 || { echo "build_root: waited 2400 s for $cache/$key.lock" >&2; exit 1; }
if [[ -f $made/.complete ]]; then
  echo "$made/root"
  exit 0
fi
for left in "$cache/.building-$key."* "$made"; do  # left by a run that was killed
  remove_unmounted "$left"
done
work="$(mktemp -d "$cache/.building-$key.XXXXXX")"
chmod 755 "$work"
trap 'remove_unmounted "$work"' EXIT
root="$work/root"
mirror="$(debian_mirror)"
mapfile -t packages < <(grep -v '^#' "$here/packages.txt" | grep -v '^$')
step() {
  echo "build_root: $1 (${SECONDS} s)" >&2
}

step "debootstrap bookworm from $mirror"
timeout --kill-after=30 1500 unshare --mount --propagation private \
  debootstrap --variant=minbase --arch=amd64 bookworm "$root" "$mirror" \
  >"$work/debootstrap.log" 2>&1 || { tail -n 30 "$work/debootstrap.log" >&2; exit 1; }

step "installing ${packages[*]}"
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
timeout --kill-after=30 1200 unshare --mount --propagation private \
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
  LANG=C.UTF-8 sh -c 'apt-get update -q && apt-get install -y -q --no-install-recommends "$@"' \
  install "${packages[@]}" >"$work/install.log" 2>&1 ||
  { tail -n 30 "$work/install.log" >&2; exit 1; }

step "checking that FLTK and libjpeg are absent"
unwanted="$(find "$root" -xdev \( -name 'libfltk*' -o -name 'libjpeg*' \) -print)"
[[ -z $unwanted ]] || { echo "build_root: the root holds:"$'\n'"$unwanted" >&2; exit 1; }

step "trimming the root"
timeout 120 chroot "$root" apt-get clean ||
  { echo "build_root: apt-get clean in the root failed or took over 120 s" >&2; exit 1; }
rm -rf "$root"/var/lib/apt/lists/* "$root"/usr/share/doc/* "$root"/usr/share/man/* \
  "$root/usr/sbin/policy-rc.d"
timeout 120 chroot "$root" dpkg-query -W -f='${Package} ${Version}\n' >"$work/installed.txt" ||
  { echo "build_root: listing the root's packages failed or took over 120 s" >&2; exit 1; }
touch "$work/.complete"
mv -T "$work" "$made"
trap - EXIT
step "root ready in $made/root"
echo "$made/root"
