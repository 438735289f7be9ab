#!/usr/bin/env bash
# Builds the 32-bit test guest from Debian's own packages, or finds it built:
#   build_image.sh            prints the folder with vmlinuz, initrd.img and root.img
# A debootstrap root (amd64 with i386 added, the packages in packages.txt, a
# user "tester"), the kernel and initrd taken out of it and an ext4 image made from
# it with mke2fs -d, so nothing is ever mounted. The image is then booted once to
# make tester's 32-bit Wine prefix, which cannot be made here (this kernel runs no
# 32-bit programs) and which every test run needs. Needs root (debootstrap, chroot).
#
# The guest is kept in ${XDG_CACHE_HOME:-~/.cache}/orvantis-guest32/<key>, where the
# key is a hash of the package list and of the files that make the guest; a new
# list or builder makes a new guest. It is built in a temporary folder beside its
# place and renamed into it only when complete, so a run that is killed leaves no
# half-made guest behind. The steps that it shares with the clean root's builder
# are in tests/debian_root.sh: each has a time limit, Ctrl-C ends what it started,
# and debootstrap and apt run in a mount namespace of their own.
set -euo pipefail
[[ $(id -u) -eq 0 ]] || { echo "build_image: needs root (debootstrap, chroot)" >&2; exit 1; }
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../debian_root.sh"
cache="${ORVANTIS_GUEST32_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvantis-guest32}"
key="$(debian_root_key "$here" packages.txt build_image.sh guest_init.sh make_prefix.sh boot_guest.sh)"
guest="$cache/$key"
if [[ -f $guest/root.img ]]; then
  echo "$guest"
  exit 0
fi

debian_root_lock build_image "$cache" "$key"
if [[ -f $guest/root.img ]]; then
  echo "$guest"
  exit 0
fi
debian_root_work build_image "$cache" "$key"
# shellcheck disable=SC2154  # work: set by debian_root_work
root="$work/root"
mapfile -t packages < <(grep -v '^#' "$here/packages.txt" | grep -v '^$')

debian_root_bootstrap build_image "$root"

debian_root_step build_image "installing ${packages[*]}"
{
  debian_root_run build_image 60 "$root" dpkg --add-architecture i386 &&
    debian_root_run build_image 300 "$root" apt-get update -q &&
    debian_root_run build_image 1200 "$root" apt-get install -y -q --no-install-recommends \
      "${packages[@]}" &&
    # Wine's tests run as an ordinary user, as the launcher's users do.
    debian_root_run build_image 60 "$root" useradd --create-home --user-group --uid 1000 \
      --shell /bin/sh tester
} >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log" >&2; exit 1; }

debian_root_step build_image "taking out the kernel and initrd"
kernel="$(ls "$root"/boot/vmlinuz-* | sort -V | tail -n 1)"
initrd="$root/boot/initrd.img-${kernel##*/vmlinuz-}"
[[ -f $kernel && -f $initrd ]] || { echo "build_image: no kernel or initrd in the root" >&2; exit 1; }
mv "$kernel" "$work/vmlinuz"
mv "$initrd" "$work/initrd.img"

debian_root_step build_image "trimming the root"
debian_root_run build_image 120 "$root" apt-get clean
rm -rf "$root"/var/lib/apt/lists/* "$root"/usr/share/doc/* "$root"/usr/share/man/* \
  "$root"/usr/share/info/* "${root:?}"/boot/* "$root/usr/sbin/policy-rc.d"
find "$root/usr/share/locale" -mindepth 1 -maxdepth 1 ! -name 'en*' -exec rm -rf {} +
install -m 0755 "$here/guest_init.sh" "$root/guest-init.sh"
echo guest32 >"$root/etc/hostname"

debian_root_step build_image "making the disk image"
size_mib=$(($(du -sm "$root" | cut -f1) * 3 / 2 + 1024))
mke2fs -q -t ext4 -L guest32 -d "$root" "$work/root.img" "${size_mib}M"
rm -rf "$root"

debian_root_step build_image "booting it once to make the Wine prefix"
mkdir "$work/prefix-payload"
install -m 0755 "$here/make_prefix.sh" "$work/prefix-payload/guest_test.sh"
"$here/boot_guest.sh" "$work" "$work/prefix-payload" "$work/prefix-boot" 1800 --keep
mv "$work/prefix-boot/console.log" "$work/prefix-console.log"
rm -rf "$work/prefix-payload" "$work/prefix-boot"
grep -v '^#' "$here/packages.txt" >"$work/packages.txt"

mv -T "$work" "$guest"
trap - EXIT
debian_root_step build_image "guest ready in $guest"
echo "$guest"
