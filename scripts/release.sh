#!/usr/bin/env bash
# Builds the release artifacts of the commit that is checked out into dist/:
#   OrvantisDemo-<version>-windows-x86.zip      the 32-bit OrvantisDemo.exe, a README.txt
#                                               and THIRD-PARTY-NOTICES.txt
#   OrvantisDemo-<version>-linux-x86_64.tar.gz  the Linux OrvantisDemo, the same two texts
#   <archive>.cdx.json                          each archive's CycloneDX SBOM
#   SHA256SUMS                                  for `sha256sum -c`
#
#   ORVANTIS_NAME_RECORD_KEY=abcd-efghijk scripts/release.sh
#   scripts/release.sh --demo-key     the default key; "-demokey" in every file name
#
# Signing (Authenticode, SHA-256) when both are set:
#   ORVANTIS_SIGN_PKCS12          a PKCS#12 file with the certificate and its key
#   ORVANTIS_SIGN_PASSWORD_FILE   a file whose first line is its password
#   ORVANTIS_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamping server
#
# Two runs on the same commit give the same bytes: times come from the commit, no
# build folder is left in the binaries and the archives fix order, owners and
# modes. The notices and SBOMs come from what the linker took (link maps, kept in
# build/release-contents/ with the components they gave). Everything is built in
# a fresh folder under build/.
#
# dist is a symbolic link to the release's folder in .dist-releases/, beside it.
# The new release is written into a folder of its own there, and a new link to it
# takes dist's place by one rename(2) once all of it is made: dist names the whole
# previous release or the whole new one, whatever signal comes, SIGKILL included.
# A dist/ folder (of an earlier release or made by hand) is exchanged for the link
# in one renameat2(RENAME_EXCHANGE). What a run leaves beside dist (a release no
# link names, a half-made one) is deleted by the same run on its way out or, if
# it was killed, by the next run; INT, TERM and HUP wait until that is done.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

fail() {
  echo "release: $*" >&2
  exit 1
}

usage() {
  sed -n '2,16s/^# \{0,1\}//p' "$0"
}

demo_key=false
for argument in "$@"; do
  case "$argument" in
    --demo-key) demo_key=true ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; fail "unknown argument: $argument" ;;
  esac
done

# The releases lie in .dist-releases/, beside dist. One run at a time in a clone:
# the next one deletes what no link names, which would be the release that this
# one is still making. The lock goes with the run's processes, however they end.
releases=.dist-releases
mkdir -p "$releases"
exec {releases_lock}<"$releases"
flock -n "$releases_lock" ||
  fail "another release is running in $root (it holds $releases/): wait until it ends"

# Finishes or undoes what an earlier run left, and what this one leaves:
#   - a release of the earlier two-rename scheme, killed between its renames, left
#     no dist and the previous dist/ parked in .dist-swap.*/previous: it goes back;
#   - a folder or link in .dist-releases/ that dist does not lead to is a release
#     being made, given up or replaced: it goes.
settle_dist() {
  local parked entry
  if [[ ! -e dist && ! -L dist ]]; then
    for parked in .dist-swap.*/previous; do
      [[ -e $parked || -L $parked ]] || continue
      if mv -T "$parked" dist; then
        echo "release: put back dist/ from $parked, where an interrupted release had parked it" >&2
      fi
      break
    done
  fi
  if [[ -e dist || -L dist ]]; then
    rm -rf .dist-swap.*
  elif compgen -G ".dist-swap.*" >/dev/null; then
    echo "release: no dist/, and $(echo .dist-swap.*) beside it: look there for the last release" >&2
  fi
  for entry in "$releases"/* "$releases"/.[!.]*; do
    if [[ (-e $entry || -L $entry) && ! $entry -ef dist ]]; then
      rm -rf "$entry"
    fi
  done
}
settle_dist
# The work folders of runs that were killed.
rm -rf build/release.??????
# A move between file systems would copy: dist and the releases change only by
# rename within this one.
for place in "$releases" dist; do
  if [[ -d $place && ! -L $place && $(stat -c %d "$place") != "$(stat -c %d .)" ]]; then
    fail "$place/ is on another file system than $root (a mount point?): a release cannot take its place by rename"
  fi
done

# The key, named on purpose.
name_suffix=""
if $demo_key; then
  [[ -z ${ORVANTIS_NAME_RECORD_KEY:-} ]] ||
    fail "--demo-key and ORVANTIS_NAME_RECORD_KEY are both given: use one of them"
  name_suffix="-demokey"
else
  [[ -n ${ORVANTIS_NAME_RECORD_KEY:-} ]] || fail "no record key given. Name the key that the main
program expects (four lower-case letters, a hyphen and seven lower-case letters):
    ORVANTIS_NAME_RECORD_KEY=abcd-efghijk scripts/release.sh
or build with the default key, marked \"-demokey\" in every file name:
    scripts/release.sh --demo-key"
fi

# Signing, checked before the long build: a wrong password fails at once.
signing=false
if [[ -n ${ORVANTIS_SIGN_PKCS12:-} || -n ${ORVANTIS_SIGN_PASSWORD_FILE:-} ]]; then
  [[ -n ${ORVANTIS_SIGN_PKCS12:-} && -n ${ORVANTIS_SIGN_PASSWORD_FILE:-} ]] ||
    fail "signing needs both ORVANTIS_SIGN_PKCS12 and ORVANTIS_SIGN_PASSWORD_FILE"
  signing=true
fi

"$root/scripts/install_packages.sh" >/dev/null

if ! $demo_key; then
  # The build's own check of the key's form; the key stays in the environment.
  key_fault="$(cmake -P cmake/NameRecordKey.cmake 2>&1)"
  [[ -z $key_fault ]] || fail "$key_fault"
fi
if $signing; then
  "$root/scripts/sign_exe.sh" --check || exit 1
fi

[[ -z "$(git status --porcelain --untracked-files=no)" ]] ||
  fail "the working tree has changes that are not committed: a release is built from a commit"
commit="$(git rev-parse HEAD)"
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
export SOURCE_DATE_EPOCH

mkdir -p build
work="$(mktemp -d "$root/build/release.XXXXXX")"
# The new release, on dist's own file system (build/ may be another, where a move
# would copy, and a copy can fail half-way), named by a relative link so that the
# clone can move.
new_release="$(mktemp -d "$releases/release.XXXXXX")"
chmod "$(umask -S)" "$new_release"
finish() {
  # A second signal must not cut the cleanup short.
  trap '' INT TERM HUP
  settle_dist
  rm -rf "$work"
}
trap finish EXIT
trap 'echo "release: stopped by INT" >&2; exit 130' INT
trap 'echo "release: stopped by TERM" >&2; exit 143' TERM
trap 'echo "release: stopped by HUP" >&2; exit 129' HUP
jobs="$(nproc)"

# The key goes to CMake in a file rather than on a command line.
key_settings="$work/key.cmake"
: >"$key_settings"
chmod 600 "$key_settings"
if ! $demo_key; then
  printf 'set(ORVANTIS_NAME_RECORD_KEY "%s" CACHE STRING "")\n' "$ORVANTIS_NAME_RECORD_KEY" \
    >"$key_settings"
fi

# Builds a preset into the work folder and installs its launcher, stripped, into
# $work/stage-<preset>/bin.
build_launcher() {
  local preset="$1"
  echo "release: building $preset"
  cmake --preset "$preset" -B "$work/$preset" -G Ninja -C "$key_settings" \
    -DORVANTIS_BUILD_TESTS=OFF -DORVANTIS_REPRODUCIBLE=ON >"$work/$preset.log" 2>&1 ||
    { cat "$work/$preset.log" >&2; fail "configuring $preset failed"; }
  cmake --build "$work/$preset" -j "$jobs" --target OrvantisDemo >>"$work/$preset.log" 2>&1 ||
    { cat "$work/$preset.log" >&2; fail "building $preset failed"; }
  cmake --install "$work/$preset" --strip --prefix "$work/stage-$preset" >>"$work/$preset.log" 2>&1 ||
    { cat "$work/$preset.log" >&2; fail "installing $preset failed"; }
}

# What a preset's build was configured with.
cached() {
  sed -n "s/^$2:[A-Z]*=//p" "$work/$1/CMakeCache.txt"
}

build_launcher release
build_launcher windows-x86

# What each program holds that is not ours, from its link map.
contents="$root/scripts/release_contents.py"
python=/usr/bin/python3  # Debian's, with python3-pefile for the exe's imports
for preset in release windows-x86; do
  echo "release: what $preset's OrvantisDemo links"
  "$python" "$contents" components "$work/$preset/link-maps/OrvantisDemo.map" \
    --build "$work/$preset" --source "$root" -o "$work/$preset.components.json" ||
    fail "could not tell what $preset's OrvantisDemo links"
done

version="$(cat "$work/release/orvantis_version.txt")"
key="$(cached release ORVANTIS_NAME_RECORD_KEY)"
[[ $key == "$(cached windows-x86 ORVANTIS_NAME_RECORD_KEY)" ]] ||
  fail "the two builds have different record keys"
fingerprint="$(printf %s "$key" | sha256sum | cut -c1-8)"

exe="$work/stage-windows-x86/bin/OrvantisDemo.exe"
if $signing; then
  echo "release: signing OrvantisDemo.exe"
  "$root/scripts/sign_exe.sh" "$exe" "$work/OrvantisDemo-signed.exe" || exit 1
  mv "$work/OrvantisDemo-signed.exe" "$exe"
fi

# What each program needs from the machine it runs on.
windows_needs="It is a single file and needs nothing else; it never replaces
orvantis.run."
linux_needs="It never replaces orvantis.run.

FLTK and libjpeg are built into it. It needs:
  - an x86_64 Linux with glibc 2.34 or newer and the C++ runtime of GCC 11 or
    newer (libstdc++.so.6, libgcc_s.so.1): Debian 12, Ubuntu 22.04, Fedora 35
    and later;
  - an X11 display, or XWayland;
  - the usual X11 client libraries: libX11, libXext, libXft, libfontconfig,
    libXrender, libXinerama, libXcursor, libXfixes, and libpng16."
# What it loads by name at run time (dlopen), from the program itself, as its SBOM
# lists them.
runtime_libraries="$("$python" "$contents" runtime-libraries "$work/stage-release/bin/OrvantisDemo")" ||
  fail "could not read which libraries OrvantisDemo loads at run time"
if [[ -n $runtime_libraries ]]; then
  linux_needs="$linux_needs

Loaded at run time if present; the program runs without them:
$(sed 's/^/  - /' <<<"$runtime_libraries")"
fi

# The README.txt beside each program.
write_readme() {
  local platform="$1" program="$2" file="$3" needs="$4" components="$5"
  local key_line="Record key fingerprint: $fingerprint (the first 8 hex digits of the key's SHA-256)"
  $demo_key && key_line="$key_line
This is a demo build with the default record key: the real main program cannot
read the records it writes. Do not ship it."
  local signature="not signed"
  $signing && signature="Authenticode-signed (SHA-256)"
  local attributions
  attributions="$("$python" "$contents" attributions "$components" | fold -s -w 78 | sed 's/ *$//')"
  [[ -z $attributions ]] || attributions="$attributions

"
  cat >"$file" <<EOF
OrvantisDemo $version for $platform

Put $program into the Orvantis program's folder, beside the main program
orvantis.run. $needs

${attributions}THIRD-PARTY-NOTICES.txt beside it names the code by others that is built into
$program, with its copyright notices and licences.

$key_line
SHA-256 of $program: $(sha256sum "$(dirname "$file")/$program" | cut -d' ' -f1)
$program is $signature.
Built from commit $commit.
EOF
}

dist="$root/$new_release"
windows_name="OrvantisDemo-$version$name_suffix-windows-x86"
linux_name="OrvantisDemo-$version$name_suffix-linux-x86_64"
mkdir -p "$work/pack/$windows_name" "$work/pack/$linux_name"
cp "$exe" "$work/pack/$windows_name/OrvantisDemo.exe"
cp "$work/stage-release/bin/OrvantisDemo" "$work/pack/$linux_name/OrvantisDemo"
write_readme "32-bit Windows" OrvantisDemo.exe "$work/pack/$windows_name/README.txt" \
  "$windows_needs" "$work/windows-x86.components.json"
sed -i 's/$/\r/' "$work/pack/$windows_name/README.txt"  # for Notepad
write_readme "Linux x86_64" OrvantisDemo "$work/pack/$linux_name/README.txt" "$linux_needs" \
  "$work/release.components.json"
"$python" "$contents" notices "$work/windows-x86.components.json" --crlf \
  --title "OrvantisDemo $version for 32-bit Windows (OrvantisDemo.exe)" \
  -o "$work/pack/$windows_name/THIRD-PARTY-NOTICES.txt"
"$python" "$contents" notices "$work/release.components.json" \
  --title "OrvantisDemo $version for Linux x86_64 (OrvantisDemo)" \
  -o "$work/pack/$linux_name/THIRD-PARTY-NOTICES.txt"
chmod 0755 "$work/pack/$windows_name" "$work/pack/$linux_name" \
  "$work/pack/$windows_name/OrvantisDemo.exe" "$work/pack/$linux_name/OrvantisDemo"
chmod 0644 "$work/pack/$windows_name/README.txt" "$work/pack/$linux_name/README.txt" \
  "$work/pack/$windows_name/THIRD-PARTY-NOTICES.txt" "$work/pack/$linux_name/THIRD-PARTY-NOTICES.txt"

tar -C "$work/pack" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
  --mtime="@$SOURCE_DATE_EPOCH" -cf - "$linux_name" | gzip -9n >"$dist/$linux_name.tar.gz"

python3 - "$work/pack" "$windows_name" "$dist/$windows_name.zip" <<'EOF'
"""A zip whose bytes depend on the files' contents alone: sorted entries, the
commit's time, fixed modes and no extra fields."""
import os
import sys
import time
import zipfile

pack, folder, output = sys.argv[1:]
stamp = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6]
with zipfile.ZipFile(output, "w") as archive:
    for name in sorted(os.listdir(os.path.join(pack, folder))):
        entry = zipfile.ZipInfo(f"{folder}/{name}", date_time=stamp)
        entry.create_system = 3  # Unix, so that the modes below count
        mode = 0o755 if name.endswith(".exe") else 0o644
        entry.external_attr = (0o100000 | mode) << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(pack, folder, name), "rb") as source:
            archive.writestr(entry, source.read(), compresslevel=9)
EOF

# Each archive's SBOM, then the check that the link, the SBOM and the notices in the
# archive name the same components.
"$python" "$contents" sbom "$work/windows-x86.components.json" --archive "$dist/$windows_name.zip" \
  --program-path "$windows_name/OrvantisDemo.exe" --version "$version" \
  -o "$dist/$windows_name.zip.cdx.json" || fail "could not write the zip's SBOM"
"$python" "$contents" sbom "$work/release.components.json" --archive "$dist/$linux_name.tar.gz" \
  --program-path "$linux_name/OrvantisDemo" --version "$version" \
  -o "$dist/$linux_name.tar.gz.cdx.json" || fail "could not write the tarball's SBOM"
"$python" "$contents" crosscheck "$work/windows-x86.components.json" \
  --sbom "$dist/$windows_name.zip.cdx.json" --archive "$dist/$windows_name.zip" \
  --program-path "$windows_name/OrvantisDemo.exe" || fail "the zip's SBOM or notices miss what it links"
"$python" "$contents" crosscheck "$work/release.components.json" \
  --sbom "$dist/$linux_name.tar.gz.cdx.json" --archive "$dist/$linux_name.tar.gz" \
  --program-path "$linux_name/OrvantisDemo" || fail "the tarball's SBOM or notices miss what it links"

(cd "$dist" && sha256sum "$windows_name.zip" "$windows_name.zip.cdx.json" \
  "$linux_name.tar.gz" "$linux_name.tar.gz.cdx.json" >SHA256SUMS)

# The link maps and what they gave, for checking the release later.
kept="$work/release-contents"
mkdir -p "$kept"
for preset in release windows-x86; do
  cp "$work/$preset/link-maps/OrvantisDemo.map" "$kept/$preset.map"
  cp "$work/$preset.components.json" "$kept/$preset.components.json"
  printf '%s\n' "$work/$preset" >"$kept/$preset.build-folder"
done

# Everything is made: a link to the new release takes dist's place in one step.
# The previous release is deleted on the way out, once nothing leads to it.
new_link="$new_release.link"
ln -s "$new_release" "$new_link"
previous_kept="; the previous dist/ is kept"
if [[ -L dist ]]; then
  mv -T "$new_link" dist || fail "could not put the new release into dist/$previous_kept"
elif [[ -d dist ]]; then
  # A dist/ folder: rename(2) cannot put a link in a folder's place, but the
  # kernel can exchange the two.
  "$python" - "$new_link" dist <<'EOF' || fail "could not put the new release into dist/$previous_kept"
"""Exchanges two paths in one step: renameat2(RENAME_EXCHANGE)."""
import ctypes
import os
import sys

libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
first, second = (os.fsencode(path) for path in sys.argv[1:])
if libc.renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE) != 0:
    sys.exit(f"release: exchanging {sys.argv[2]} for {sys.argv[1]}: "
             f"{os.strerror(ctypes.get_errno())}")
EOF
elif [[ -e dist ]]; then
  fail "dist is neither a folder nor a link: move it away"
elif ! mv -T "$new_link" dist; then
  # There was no dist/: whatever a failed move left there is no release.
  if [[ (-e dist || -L dist) && ! dist -ef $new_release ]]; then
    if rm -rf dist; then
      echo "release: removed the partial dist/ that the failed move left; there was no earlier release" >&2
    else
      echo "release: the partial dist/ that the failed move left could not be removed: delete it" >&2
    fi
  fi
  fail "could not put the new release into dist/"
fi
{ rm -rf build/release-contents && mv -T "$kept" build/release-contents; } ||
  echo "release: the link maps could not be kept in build/release-contents" >&2
echo "release: OrvantisDemo $version from commit $commit, record key fingerprint $fingerprint"
(cd dist && ls -l --time-style=+ SHA256SUMS "$windows_name.zip" "$linux_name.tar.gz" \
  "$windows_name.zip.cdx.json" "$linux_name.tar.gz.cdx.json" &&
  cat SHA256SUMS)
