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
# half-made guest behind.
set -euo pipefail
[[ $(id -u) -eq 0 ]] || { echo "build_image: needs root (debootstrap, chroot)" >&2; exit 1; }
here="$(cd "$(dirname "$0")" && pwd)"
cache="${ORVANTIS_GUEST32_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvantis-guest32}"
key="$(cd "$here" && cat packages.txt build_image.sh guest_init.sh make_prefix.sh boot_guest.sh |
  sha256sum | cut -c1-16)"
guest="$cache/$key"
if [[ -f $guest/root.img ]]; then
  echo "$guest"
  exit 0
fi

# Debian's mirror as this machine's apt knows it.
debian_mirror() {
  local uri
  uri="$(grep -hE '^(URIs:|deb) ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources 2>/dev/null |
    grep -oE '(https?|ftp)://[^ ]+/debian/?( |$)' | head -n 1 | tr -d ' ')"
  echo "${ORVANTIS_DEBIAN_MIRROR:-${uri:-http://deb.debian.org/debian}}"
}

mkdir -p "$cache"
exec 9>"$cache/$key.lock"
# Another run may be building the same guest: wait for it, as long as a build takes.
flock -w 2400 9 ||
  { echo "build_image: another run held $cache/$key.lock for 2400 s; giving up" >&2; exit 1; }
if [[ -f $guest/root.img ]]; then
  echo "$guest"
  exit 0
fi
rm -rf "$cache/.building-$key."*  # left by a run that was killed
work="$(mktemp -d "$cache/.building-$key.XXXXXX")"
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
root="$work/root"
mirror="$(debian_mirror)"
mapfile -t packages < <(grep -v '^#' "$here/packages.txt" | grep -v '^$')
step() {
  echo "build_image: $1 (${SECONDS} s)" >&2
}

step "debootstrap bookworm from $mirror"
timeout -k 10 900 debootstrap --variant=minbase --arch=amd64 bookworm "$root" "$mirror" \
  >"$work/debootstrap.log" 2>&1 ||
  { tail -n 30 "$work/debootstrap.log" >&2; echo "build_image: debootstrap failed or took over 900 s" >&2; exit 1; }

step "installing ${packages[*]}"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Nothing in the root may start a service while it is being made.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
# in_root LIMIT COMMAND...: runs COMMAND in the root, for at most LIMIT seconds.
in_root() {
  local limit="$1"
  shift
  timeout -k 10 "$limit" chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@" ||
    { echo "build_image: '$*' failed or took over $limit s" >&2; return 1; }
}
{
  in_root 60 dpkg --add-architecture i386 &&
    in_root 300 apt-get update -q &&
    in_root 1200 apt-get install -y -q --no-install-recommends "${packages[@]}" &&
    # Wine's tests run as an ordinary user, as the launcher's users do.
    in_root 60 useradd --create-home --user-group --uid 1000 --shell /bin/sh tester
} >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log" >&2; exit 1; }

step "taking out the kernel and initrd"
kernel="$(ls "$root"/boot/vmlinuz-* | sort -V | tail -n 1)"
initrd="$root/boot/initrd.img-${kernel##*/vmlinuz-}"
[[ -f $kernel && -f $initrd ]] || { echo "build_image: no kernel or initrd in the root" >&2; exit 1; }
mv "$kernel" "$work/vmlinuz"
mv "$initrd" "$work/initrd.img"

step "trimming the root"
in_root 120 apt-get clean
rm -rf "$root"/var/lib/apt/lists/* "$root"/usr/share/doc/* "$root"/usr/share/man/* \
  "$root"/usr/share/info/* "$root"/boot/* "$root/usr/sbin/policy-rc.d"
find "$root/usr/share/locale" -mindepth 1 -maxdepth 1 ! -name 'en*' -exec rm -rf {} +
install -m 0755 "$here/guest_init.sh" "$root/guest-init.sh"
echo guest32 >"$root/etc/hostname"

step "making the disk image"
size_mib=$(($(du -sm "$root" | cut -f1) * 3 / 2 + 1024))
mke2fs -q -t ext4 -L guest32 -d "$root" "$work/root.img" "${size_mib}M"
rm -rf "$root"

step "booting it once to make the Wine prefix"
mkdir "$work/prefix-payload"
install -m 0755 "$here/make_prefix.sh" "$work/prefix-payload/guest_test.sh"
"$here/boot_guest.sh" "$work" "$work/prefix-payload" "$work/prefix-boot" 1800 --keep
mv "$work/prefix-boot/console.log" "$work/prefix-console.log"
rm -rf "$work/prefix-payload" "$work/prefix-boot"
grep -v '^#' "$here/packages.txt" >"$work/packages.txt"

mv -T "$work" "$guest"
trap - EXIT
step "guest ready in $guest"
echo "$guest"
