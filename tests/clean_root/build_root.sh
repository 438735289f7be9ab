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
# folder beside its place and renamed into it only when complete. The steps that
# it shares with the 32-bit guest's builder are in tests/debian_root.sh: each has a
# time limit, Ctrl-C ends what it started, and debootstrap and apt run in a mount
# namespace of their own.
set -euo pipefail
[[ $(id -u) -eq 0 ]] || { echo "build_root: needs root (debootstrap, chroot)" >&2; exit 1; }
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../debian_root.sh"
cache="${ORVANTIS_CLEAN_ROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvantis-clean-root}"
key="$(debian_root_key "$here" packages.txt build_root.sh)"
made="$cache/$key"
if [[ -f $made/.complete ]]; then
  echo "$made/root"
  exit 0
fi

debian_root_lock build_root "$cache" "$key"
if [[ -f $made/.complete ]]; then
  echo "$made/root"
  exit 0
fi
remove_unmounted build_root "$made"  # incomplete: left by a run that was killed
debian_root_work build_root "$cache" "$key"
# shellcheck disable=SC2154  # work: set by debian_root_work
root="$work/root"
mapfile -t packages < <(grep -v '^#' "$here/packages.txt" | grep -v '^$')

debian_root_bootstrap build_root "$root"

debian_root_step build_root "installing ${packages[*]}"
debian_root_run build_root 1200 "$root" sh -c \
  'apt-get update -q && apt-get install -y -q --no-install-recommends "$@"' \
  install "${packages[@]}" >"$work/install.log" 2>&1 ||
  { tail -n 30 "$work/install.log" >&2; exit 1; }

debian_root_step build_root "checking that FLTK and libjpeg are absent"
unwanted="$(find "$root" -xdev \( -name 'libfltk*' -o -name 'libjpeg*' \) -print)"
[[ -z $unwanted ]] || { echo "build_root: the root holds:"$'\n'"$unwanted" >&2; exit 1; }

debian_root_step build_root "trimming the root"
debian_root_run build_root 120 "$root" apt-get clean
rm -rf "$root"/var/lib/apt/lists/* "$root"/usr/share/doc/* "$root"/usr/share/man/* \
  "$root/usr/sbin/policy-rc.d"
debian_root_run build_root 120 "$root" dpkg-query -W -f='${Package} ${Version}\n' >"$work/installed.txt"
touch "$work/.complete"
mv -T "$work" "$made"
trap - EXIT
debian_root_step build_root "root ready in $made/root"
echo "$made/root"
