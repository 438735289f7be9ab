#!/usr/bin/env bash
# Runs the 32-bit OrvantisDemo.exe that ships, for real: makes a release of the
# commit that is checked out (a clean clone, scripts/release.sh with the test key
# abcd-efghijk, signed with a throwaway certificate), builds the windows-x86 preset
# for the 32-bit unit tests and the stand-in, builds (or finds cached) a small
# Debian guest with 32-bit Wine, boots it under qemu and turns what it reports into
# CTest results: the unit tests and the end-to-end cases of the zip's exe. Needs
# root (the guest is made with debootstrap). The guest is cached outside the clone;
# see tests/guest32/. Changes that are not committed are not in the release.
#
# The whole run takes at most ORVANTIS_GUEST32_TOTAL_LIMIT seconds (default 2700).
set -euo pipefail
cd "$(dirname "$0")/.."
limit="${ORVANTIS_GUEST32_TOTAL_LIMIT:-2700}"
if [[ -z ${ORVANTIS_GUEST32_BOUNDED:-} ]]; then
  # The run again, bounded (scripts/bounded.sh): on expiry everything it started
  # ends, and so it does on Ctrl-C, INT, TERM or HUP of this script.
  source scripts/bounded.sh
  status=0
  bounded test_guest32 "$limit" env ORVANTIS_GUEST32_BOUNDED=1 "$0" "$@" || status=$?
  if ((status == 124 || status == 137)); then
    echo "test_guest32: not done within $limit s (ORVANTIS_GUEST32_TOTAL_LIMIT)" >&2
  fi
  exit "$status"
fi
scripts/install_packages.sh

cmake --preset windows-x86
cmake --build --preset windows-x86 -j "$(nproc)"

# The release, as scripts/release.sh makes it from the commit.
release="$PWD/build/guest32-release"
commit="$(git rev-parse HEAD)"
rm -rf "$release"
mkdir -p "$release"
git clone -q --no-hardlinks . "$release/source"
git -C "$release/source" checkout -q --detach "$commit"
tests/release/make_throwaway_signer.sh "$release/signer"
echo "test_guest32: making the release of $commit, key abcd-efghijk, signed"
if ! (cd "$release/source" && ORVANTIS_NAME_RECORD_KEY=abcd-efghijk \
  ORVANTIS_SIGN_PKCS12="$release/signer/signer.p12" \
  ORVANTIS_SIGN_PASSWORD_FILE="$release/signer/password" scripts/release.sh) \
  >"$release/release.log" 2>&1; then
  tail -n 40 "$release/release.log" >&2
  echo "test_guest32: the release failed; its output is in $release/release.log" >&2
  exit 1
fi
unzip -q "$release"/source/dist/OrvantisDemo-*-windows-x86.zip -d "$release/unpacked"
exe="$(echo "$release"/unpacked/OrvantisDemo-*-windows-x86/OrvantisDemo.exe)"
[[ -f $exe ]] || { echo "test_guest32: no OrvantisDemo.exe in the release zip" >&2; exit 1; }
osslsigncode verify -CAfile "$release/signer/signer.pem" -in "$exe" >/dev/null ||
  { echo "test_guest32: the zip's exe is not signed by the throwaway certificate" >&2; exit 1; }
echo "test_guest32: the zip's exe: $exe ($(stat -c %s "$exe") bytes, signed)"

# The guest's folder is the last line the builder prints.
guest="$(tests/guest32/build_image.sh | tail -n 1)"
echo "test_guest32: guest in $guest"
cmake -S tests/guest32 -B build/guest32 -DORVANTIS_WINDOWS_X86_BUILD="$PWD/build/windows-x86" \
  -DORVANTIS_GUEST32_IMAGE="$guest" -DORVANTIS_GUEST32_EXE="$exe"
ctest --test-dir build/guest32 --output-on-failure
