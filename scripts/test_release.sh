#!/usr/bin/env bash
# Tests scripts/release.sh on clean clones of the commit that is checked out (the
# commit: changes that are not committed are not part of it):
#   - two --demo-key releases in clones at different paths, at least a second
#     apart, give the same bytes (diffoscope shows what differs if not);
#   - the artifacts: sha256sum -c, archive entries, README.txt, the exe's PE
#     headers, imports, version resource and hardening (ASLR, DEP, tsaware, kept
#     relocations, no W+X section, manifest, stack protector: windows_hardening.py),
#     no build path in any binary; THIRD-PARTY-NOTICES.txt in each archive with the
#     attributions FLTK and the IJG ask for in the tarball's;
#   - each SBOM validates against CycloneDX's bom-1.6 JSON schema (from the npm
#     package @cyclonedx/cyclonedx-library, tests/release/cyclonedx), names the
#     program's SHA-256, and it and the notices name the components, Debian
#     packages, licences and linked files of the reviewed expectation
#     (tests/release/expected/), at Debian's versions, and the libraries the
#     program needs and loads at run time as read from the program itself
#     (check_sbom.py); a notice dropped by hand, an SBOM missing a component, a
#     system library or a run-time library or breaking the schema, the release
#     tool told a wrong owner for the 32-bit libstdc++.a or for libpthread.a (by a
#     stand-in dpkg-query), a copyright file that gives one member of FLTK's
#     image library MIT, and a program that loads a library the expectation does
#     not list all fail that check, with no advice to write the table anew;
#   - the version resource follows the project version (a clone at 2.08);
#   - a missing, malformed or default key, a wrong password or a certificate that
#     is no PKCS#12 file stop the command at once, and a failing time-stamp
#     server after the build does too: each with its message and dist/ untouched;
#   - signing with a throwaway certificate: osslsigncode verify passes, and the
#     signed 64-bit exe starts and shows its window under Wine;
#   - the Linux program needs only libraries every X11 desktop has, no glibc
#     symbol newer than 2.34 nor libstdc++ symbol newer than GCC 11's (what its
#     README.txt promises), and passes Debian's hardening-check (check_artifacts.py);
#     small programs that need GLIBC_2.35, GLIBC_2.36 (arc4random) or
#     GLIBCXX_3.4.30 fail that check;
#   - a release whose last step (the move into dist/) is refused, or copies and
#     fails half-way, leaves dist/ byte for byte as it was; a first release whose
#     move into dist/ fails half-way leaves no dist/; one made as if build/ were
#     another file system succeeds, since dist/ moves only by rename;
#   - a SIGKILL of the whole release right at the swap, and a TERM there followed
#     by a second TERM during the cleanup, leave dist/ a whole release, byte for
#     byte; the cleanup runs to its end despite the second TERM, and the run after
#     the SIGKILL removes what it left; a dist/ that a release of the earlier
#     scheme parked in .dist-swap.*/previous when it was killed is put back by the
#     next run, and a dist/ folder is replaced by the link to the new release; a
#     release while another holds the clone's lock stops at once;
#   - the keyed tarball's program runs end to end in a clean Debian 12 root with
#     no FLTK and no libjpeg (tests/clean_root/run_release.sh), where a launcher
#     that links FLTK dynamically does not start;
#   - cmake --install puts the launcher alone, the stand-in only as its component.
# Time-stamping against a real server needs the network and is not tested. Every
# step runs and reports, and the summary comes, whatever failed before it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install_packages.sh"
python=/usr/bin/python3  # Debian's, with python3-pefile
jobs="$(nproc)"
started=$SECONDS

source "$root/scripts/bounded.sh"
work="$(mktemp -d /tmp/orvantis-release-test.XXXXXX)"
trap 'rm -rf "$work"' EXIT
commit="$(git -C "$root" rev-parse HEAD)"
epoch="$(git -C "$root" log -1 --format=%ct)"
version="$(sed -n 's/^project(OrvantisDemo VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")"
[[ -n $version ]] || { echo "test_release: no project version in CMakeLists.txt" >&2; exit 1; }
echo "test_release: commit $commit, version $version, in $work"

failures=0
pass() { echo "ok    $*"; }
fault() {
  echo "FAIL  $*" >&2
  failures=$((failures + 1))
}

clone() {
  mkdir -p "$(dirname "$1")"
  git clone -q --no-hardlinks "$root" "$1"
  git -C "$1" checkout -q --detach "$commit"
}

# dist_files CLONE: every file of its dist/ with its SHA-256 (dist/ may be a link
# to the release's folder: -H reads through it).
dist_files() {
  (cd "$1" && find -H dist -type f -exec sha256sum {} + 2>/dev/null | sort || true)
}
# stray CLONE: what a release left that no later one reads: a work folder under
# build/, a swap folder beside dist/, a folder or link in .dist-releases/ that
# dist does not lead to.
stray() {
  (cd "$1" && {
    ls -d build/release.* .dist-swap.* 2>/dev/null || true
    for entry in .dist-releases/* .dist-releases/.[!.]*; do
      if [[ (-e $entry || -L $entry) && ! $entry -ef dist ]]; then echo "$entry"; fi
    done
  })
}
# What a failed run must leave as it was: dist/, and nothing stray.
leftovers() {
  dist_files "$1"
  stray "$1"
}

# expect_refusal NAME CLONE PATTERN [VAR=VALUE ...] -- [ARGUMENTS ...]
expect_refusal() {
  local name="$1" folder="$2" pattern="$3"
  shift 3
  local settings=()
  while [[ $1 != -- ]]; do settings+=("$1"); shift; done
  shift
  local before output status=0
  before="$(leftovers "$folder")"
  output="$(cd "$folder" && env -u ORVANTIS_NAME_RECORD_KEY "${settings[@]}" scripts/release.sh "$@" 2>&1)" ||
    status=$?
  if ((status == 0)); then
    fault "$name: the release succeeded"
  elif ! grep -qE -e "$pattern" <<<"$output"; then
    fault "$name: no message matching /$pattern/ in:"$'\n'"$output"
  elif [[ $(leftovers "$folder") != "$before" ]]; then
    fault "$name: dist/ changed or a work folder was left behind"
  elif [[ -n ${password:-} ]] && grep -qF "$password" <<<"$output"; then
    fault "$name: the output shows the password"
  else
    pass "$name: refused (status $status): $(grep -E -e "$pattern" <<<"$output" | head -1)"
  fi
}

# status_text STATUS LIMIT: what a command's exit status says, for a message.
status_text() {
  case "$1" in
    124) echo "status 124: stopped after $2 s" ;;
    137) echo "status 137: killed after $2 s and 30 s more" ;;
    *) echo "status $1" ;;
  esac
}

timed_release() {
  local folder="$1" start=$SECONDS
  shift
  local status=0
  (cd "$folder" && env "$@" scripts/release.sh ${release_arguments[@]+"${release_arguments[@]}"}) \
    >"$folder.log" 2>&1 || status=$?
  if ((status != 0)); then
    cat "$folder.log" >&2
    echo "      release in $folder: status $status" >&2
    return "$status"
  fi
  echo "      release in $folder: $((SECONDS - start)) s"
}

# --- Reproducible: two clones, two paths, two times.
first="$work/a/OrvantisDemo"
second="$work/second place/other-name"
clone "$first"
release_arguments=(--demo-key)
first_released=true
timed_release "$first" -u ORVANTIS_NAME_RECORD_KEY ||
  { fault "release --demo-key in $first"; first_released=false; }
sleep 1.1
clone "$second"
timed_release "$second" -u ORVANTIS_NAME_RECORD_KEY || fault "release --demo-key in $second"
# not_released STEP: a step that reads the first release reports that it could not.
not_released() {
  $first_released && return 1
  fault "$1: not checked, the first release failed"
}
if not_released "the two releases give the same bytes"; then
  :
elif diff <(cd "$first/dist" && ls) <(cd "$second/dist" 2>/dev/null && ls) >/dev/null &&
  (cd "$first/dist" && for file in *; do cmp -s "$file" "$second/dist/$file" || exit 1; done); then
  pass "two releases in different clones give the same bytes: $(cd "$first/dist" && ls | tr '\n' ' ')"
else
  fault "the two releases differ:"
  diff <(cd "$first/dist" && ls) <(cd "$second/dist" && ls) >&2 || true
  for file in "$first"/dist/*; do
    [[ -f $file ]] || continue
    name="$(basename "$file")"
    [[ -f "$second/dist/$name" ]] && ! cmp -s "$file" "$second/dist/$name" &&
      timeout 600 diffoscope --text - "$file" "$second/dist/$name" >&2 || true
  done
fi

# --- The artifacts themselves.
if not_released "sha256sum -c SHA256SUMS"; then
  :
elif (cd "$first/dist" && sha256sum -c SHA256SUMS); then
  pass "sha256sum -c SHA256SUMS"
else
  fault "sha256sum -c SHA256SUMS"
fi
if not_released "demo artifacts"; then
  :
elif "$python" "$root/tests/release/check_artifacts.py" "$first/dist" --version "$version" \
  --epoch "$epoch" --key orva-demokey --demo-key --forbid "$first" --forbid "$work" \
  --forbid build/release.; then
  pass "demo artifacts: entries, README.txt, PE32 GUI, imports, version resource, hardening, no build paths"
else
  fault "demo artifacts"
fi

# --- The symbol check itself: small C++ programs (so that each needs libstdc++ as
# the launcher does) that need one symbol version newer than the README promises
# fail it with that version named, and only that.
planted_programs="$work/planted-programs"
mkdir -p "$planted_programs"
cat >"$planted_programs/glibc-2.35.cpp" <<'EOF'
#include <iostream>
extern "C" const unsigned int __rseq_size;  // glibc 2.35
int main() { std::cout << __rseq_size << '\n'; }
EOF
cat >"$planted_programs/glibc-2.36.cpp" <<'EOF'
#include <iostream>
#include <stdlib.h>
int main() { std::cout << arc4random() << '\n'; }  // glibc 2.36
EOF
cat >"$planted_programs/glibcxx-3.4.30.cpp" <<'EOF'
#include <condition_variable>
#include <iostream>
#include <mutex>
std::mutex mutex;
std::condition_variable ready;
volatile bool done = true;  // read at run time, so the wait stays in the program
int main() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!done) ready.wait(lock);  // the wait of GCC 12's libstdc++: GLIBCXX_3.4.30
  std::cout << "done\n";
}
EOF
for planted_version in GLIBC_2.35 GLIBC_2.36 GLIBCXX_3.4.30; do
  source_file="$planted_programs/$(tr 'A-Z_' 'a-z-' <<<"$planted_version").cpp"
  program="${source_file%.cpp}"
  if ! g++ -O2 -o "$program" "$source_file" 2>"$program.log"; then
    fault "building the planted program that needs $planted_version:"$'\n'"$(cat "$program.log")"
    continue
  fi
  status=0
  "$python" "$root/tests/release/check_artifacts.py" --symbols-of "$program" >"$program.log" 2>&1 ||
    status=$?
  if ((status != 0)) && grep -q "needs $planted_version, newer than" "$program.log" &&
    (($(grep -c '^check_artifacts: ' "$program.log") == 1)); then
    pass "a program that needs $planted_version fails the symbol check, for that alone"
  else
    fault "a program that needs $planted_version (status $status):"$'\n'"$(cat "$program.log")"
  fi
done

# --- The SBOMs: the schema, the program, the versions, and the link map, SBOM and
# notices naming the same components.
schemas="$root/tests/release/cyclonedx/node_modules/@cyclonedx/cyclonedx-library/res/schema"
if (cd "$root/tests/release/cyclonedx" && timeout --kill-after=10 300 npm ci --ignore-scripts \
  --no-audit --no-fund >"$work/npm.log" 2>&1); then
  pass "npm ci: @cyclonedx/cyclonedx-library $(sed -n 's/.*"version": "\(.*\)".*/\1/p' \
    "$root/tests/release/cyclonedx/node_modules/@cyclonedx/cyclonedx-library/package.json" | head -1)"
else
  fault "npm ci in tests/release/cyclonedx failed or took over 300 s:"$'\n'"$(cat "$work/npm.log")"
fi
links=()
for pair in windows-x86.zip:windows-x86 linux-x86_64.tar.gz:release; do
  links+=(--link "${pair%%:*}=$first/build/release-contents/${pair#*:}.map")
done
check_sbom() {
  "$python" "$root/tests/release/check_sbom.py" "$@" --schemas "$schemas" --version "$version" \
    --epoch "$epoch" --source "$first" "${links[@]}"
}
# expect_sbom_faults NAME DIST MESSAGE... [-- CHECK_SBOM_ARGUMENTS]: check_sbom.py
# fails on DIST and says each MESSAGE (a fixed string).
expect_sbom_faults() {
  local name="$1" dist="$2"
  shift 2
  local messages=() options=() missing=()
  while (($# > 0)) && [[ $1 != -- ]]; do messages+=("$1"); shift; done
  if (($# > 0)); then shift; options=("$@"); fi
  if check_sbom "$dist" ${options[@]+"${options[@]}"} >"$dist.log" 2>&1; then
    fault "$name: check_sbom.py passed it"
    return
  fi
  for message in "${messages[@]}"; do grep -qF -e "$message" "$dist.log" || missing+=("$message"); done
  if grep -qiE "write-expected|regenerate|write it anew" "$dist.log"; then
    fault "$name: check_sbom.py tells the reader to write the expectation from the release:"$'\n'"$(cat "$dist.log")"
  elif ((${#missing[@]} == 0)); then
    pass "$name: check_sbom.py fails"
  else
    fault "$name: no message ${missing[*]} in:"$'\n'"$(cat "$dist.log")"
  fi
}
contents="$root/scripts/release_contents.py"
windows_name="OrvantisDemo-$version-demokey-windows-x86"
linux_name="OrvantisDemo-$version-demokey-linux-x86_64"
# replace_in_archive ARCHIVE NAME FILE: the archive with its entry NAME holding
# FILE's bytes, its other entries as they were.
replace_in_archive() {
  "$python" - "$@" <<'REPLACE'
import io, sys, tarfile, zipfile
archive, name, replacement = sys.argv[1:]
data = open(replacement, "rb").read()
if archive.endswith(".zip"):
    with zipfile.ZipFile(archive) as opened:
        entries = [(entry, opened.read(entry)) for entry in opened.infolist()]
    with zipfile.ZipFile(archive, "w") as opened:
        for entry, content in entries:
            opened.writestr(entry, data if entry.filename == name else content)
else:
    with tarfile.open(archive) as opened:
        members = [(member, opened.extractfile(member).read() if member.isfile() else None)
                   for member in opened.getmembers()]
    with tarfile.open(archive, "w:gz") as opened:
        for member, content in members:
            if member.name == name:
                content, member.size = data, len(data)
            opened.addfile(member, io.BytesIO(content) if content is not None else None)
REPLACE
}
# sbom_of DIST ARCHIVE_NAME PROGRAM_PATH COMPONENTS: the release tool writes the
# archive's SBOM anew, as the release does.
sbom_of() {
  SOURCE_DATE_EPOCH="$epoch" "$python" "$contents" sbom "$4" --archive "$1/$2" --program-path "$3" \
    --version "$version" -o "$1/$2.cdx.json"
}

if not_released "the SBOMs"; then
  :
elif check_sbom "$first/dist"; then
  pass "SBOMs: valid CycloneDX 1.6; the SBOM and the notices are the reviewed expectation's"
else
  fault "the SBOMs"
fi
# Planted faults: the tarball's notices without libjpeg-turbo's section; its SBOM
# without one of the libraries the program needs and without the ones it loads at
# run time, which the check reads from the program itself; the zip's SBOM without
# its winpthreads component and with a component type the schema lacks.
planted="$work/planted"
if ! not_released "planted faults in the SBOMs"; then
  cp -rL "$first/dist" "$planted"
  "$python" - "$planted" <<'PLANT'
import io, json, re, sys, tarfile
from pathlib import Path
dist = Path(sys.argv[1])
tarball = next(dist.glob("*.tar.gz"))
with tarfile.open(tarball) as archive:
    members = [(member, archive.extractfile(member).read() if member.isfile() else None)
               for member in archive.getmembers()]
with tarfile.open(tarball, "w:gz") as archive:
    for member, data in members:
        if member.name.endswith("THIRD-PARTY-NOTICES.txt"):
            data = re.sub(rb"\n=+\nComponent: libjpeg-turbo\n.*?(?=\n=+\nComponent: |\Z)", b"",
                          data, flags=re.DOTALL)
            member.size = len(data)
        archive.addfile(member, io.BytesIO(data) if data is not None else None)
sbom = next(dist.glob("*.tar.gz.cdx.json"))
document = json.loads(sbom.read_text())
required = next(entry for entry in document["components"] if entry.get("scope") == "required"
                and "purl" not in entry)
document["components"] = [entry for entry in document["components"]
                          if entry is not required and entry.get("scope") != "optional"]
sbom.write_text(json.dumps(document))
sbom = next(dist.glob("*.zip.cdx.json"))
document = json.loads(sbom.read_text())
document["components"] = [entry for entry in document["components"]
                          if entry["name"] != "winpthreads"]
document["components"][0]["type"] = "static-library"
sbom.write_text(json.dumps(document))
PLANT
  expect_sbom_faults "a dropped notice, an SBOM without a component, a system or run-time library, a schema error" \
    "$planted" \
    "THIRD-PARTY-NOTICES.txt differs from the reviewed expectation" \
    "component libjpeg-turbo (libjpeg62-turbo-dev): in the expectation, not in THIRD-PARTY-NOTICES.txt" \
    "the SBOM differs from the reviewed expectation" \
    "component winpthreads (mingw-w64-i686-dev): in the expectation, not in the SBOM" \
    "schema: components/0/type" "tar.gz.cdx.json: required system dependencies" \
    "tar.gz.cdx.json: optional system dependencies" "Review each difference against the package's"
fi

# The release tool told a wrong owner by a stand-in dpkg-query: the 32-bit
# libstdc++.a as the 64-bit compiler's, libpthread.a (winpthreads) as glibc's. The
# tool, unchanged, writes the zip's notices and SBOM from the kept link map as the
# release does; the check, which takes packages from the expectation alone, fails.
mkdir -p "$work/dpkg-shim"
cat >"$work/dpkg-shim/dpkg-query" <<'EOF'
#!/bin/sh
# dpkg-query, except that -S gives $WRONG_OWNER as the owner of each path that
# matches the extended regular expression $OWNED_PATH.
if [ "$1" = -S ]; then
  status=0
  output="$(/usr/bin/dpkg-query "$@")" || status=$?
  printf '%s\n' "$output" | sed -E "s#^[^ ]+(: ($OWNED_PATH))\$#$WRONG_OWNER\\1#"
  exit "$status"
fi
exec /usr/bin/dpkg-query "$@"
EOF
chmod +x "$work/dpkg-shim/dpkg-query"
for fault_case in '.*/i686-w64-mingw32/[^/]+/libstdc\+\+\.a g++-mingw-w64-x86-64-posix' \
  '.*/i686-w64-mingw32/lib/lib(win)?pthread\.a libc6-dev'; do
  owned="${fault_case% *}" owner="${fault_case##* }"
  shown="${owned##*/}"
  name="the tool told that ${shown//\\/} belongs to $owner"
  not_released "$name" && continue
  owned_dist="$work/owner-$owner"
  cp -rL "$first/dist" "$owned_dist"
  if OWNED_PATH="$owned" WRONG_OWNER="$owner" PATH="$work/dpkg-shim:$PATH" \
    "$python" "$contents" components "$first/build/release-contents/windows-x86.map" \
    --build "$(cat "$first/build/release-contents/windows-x86.build-folder")" --source "$first" \
    -o "$owned_dist.components.json" >"$owned_dist.tool.log" 2>&1 &&
    grep -q ": $owner " "$owned_dist.tool.log" &&
    "$python" "$contents" notices "$owned_dist.components.json" --crlf --title "planted" \
      -o "$work/owner-notices.txt" &&
    replace_in_archive "$owned_dist/$windows_name.zip" "$windows_name/THIRD-PARTY-NOTICES.txt" \
      "$work/owner-notices.txt" &&
    sbom_of "$owned_dist" "$windows_name.zip" "$windows_name/OrvantisDemo.exe" \
      "$owned_dist.components.json"; then
    expect_sbom_faults "$name" "$owned_dist" "the SBOM differs from the reviewed expectation" \
      "THIRD-PARTY-NOTICES.txt differs from the reviewed expectation" "$owner"
  else
    fault "$name: the tool did not take the stand-in's owner:"$'\n'"$(cat "$owned_dist.tool.log")"
  fi
done

# A wrong licence: a copyright file for FLTK that gives one member of its image
# library, Fl_PNG_Image.o (from src/Fl_PNG_Image.cxx), the MIT licence is mounted
# over Debian's in a mount namespace of its own; there the tool, unchanged, writes
# the tarball's notices and SBOM from the kept link map as the release does. The
# check, whose table gives FLTK's image library its LGPL alone, fails on MIT.
name="a planted MIT licence on one member of the FLTK image library"
fltk_copyright=/usr/share/doc/libfltk1.3-dev/copyright
if ! not_released "$name"; then
  licensed="$work/licence-mit"
  cp -rL "$first/dist" "$licensed"
  { cat "$fltk_copyright"; printf '\nFiles: src/Fl_PNG_Image.cxx\nCopyright: planted\nLicense: Expat\n'; } \
    >"$work/planted-copyright"
  if ! grep -q '/libfltk_images\.a(Fl_PNG_Image\.o)' "$first/build/release-contents/release.map"; then
    fault "$name: the link map holds no libfltk_images.a(Fl_PNG_Image.o) to plant it on"
  elif timeout 300 unshare --mount --propagation private sh -c \
    'mount --bind "$1" "$2" && shift 2 && exec "$@"' mount-planted "$work/planted-copyright" \
    "$fltk_copyright" "$python" "$contents" components "$first/build/release-contents/release.map" \
    --build "$(cat "$first/build/release-contents/release.build-folder")" --source "$first" \
    -o "$licensed.components.json" >"$licensed.tool.log" 2>&1 &&
    grep -q "FLTK image library: .* AND MIT" "$licensed.tool.log" &&
    "$python" "$contents" notices "$licensed.components.json" --title "planted" \
      -o "$work/licence-notices.txt" &&
    replace_in_archive "$licensed/$linux_name.tar.gz" "$linux_name/THIRD-PARTY-NOTICES.txt" \
      "$work/licence-notices.txt" &&
    sbom_of "$licensed" "$linux_name.tar.gz" "$linux_name/OrvantisDemo" "$licensed.components.json"; then
    expect_sbom_faults "$name" "$licensed" \
      "component FLTK image library: licence MIT: in the SBOM, not in the expectation" \
      "component FLTK image library: licence MIT: in THIRD-PARTY-NOTICES.txt, not in the expectation"
  else
    fault "$name: the tool did not give the member MIT:"$'\n'"$(cat "$licensed.tool.log")"
  fi
fi

# The libraries loaded at run time come from the program: a small program in the
# tarball that names "libz.so.1" for dlopen gets it in the SBOM the tool writes,
# which the check finds missing from the expectation; with an expectation that
# lists it the check passes, and with the SBOM's entry for it dropped it fails.
cat >"$planted_programs/dlopen.cpp" <<'EOF'
#include <cstdio>
#include <dlfcn.h>
int main() {
  void *library = dlopen("libz.so.1", RTLD_NOW);
  std::printf("%s\n", library != nullptr ? "loaded" : dlerror());
}
EOF
loading="$work/loading"
if not_released "a program that loads libz.so.1 at run time"; then
  :
elif ! g++ -O2 -s -o "$planted_programs/dlopen" "$planted_programs/dlopen.cpp"; then
  fault "building the program that loads libz.so.1 at run time"
else
  tool_says="$("$python" "$contents" runtime-libraries "$planted_programs/dlopen" | tr '\n' ' ')"
  check_says="$("$python" "$root/tests/release/program_reading.py" "$planted_programs/dlopen" |
    sed -n 's/^loads at run time: //p')"
  if [[ $tool_says == "libz.so.1 " && $check_says == libz.so.1 ]]; then
    pass "the program that loads libz.so.1: the release tool and the check both read libz.so.1 from it"
  else
    fault "the program that loads libz.so.1: the tool reads '$tool_says', the check '$check_says'"
  fi
  cp -rL "$first/dist" "$loading"
  replace_in_archive "$loading/$linux_name.tar.gz" "$linux_name/OrvantisDemo" "$planted_programs/dlopen"
  sbom_of "$loading" "$linux_name.tar.gz" "$linux_name/OrvantisDemo" \
    "$first/build/release-contents/release.components.json"
  expect_sbom_faults "a program that loads a library the expectation does not list" "$loading" \
    "the program loads ['libz.so.1'] at run time, the expectation linux-x86_64.tar.gz.txt lists"
  cp -r "$root/tests/release/expected" "$work/expected-libz"
  # Each run-time library goes, with the indented lines (its why:) that follow it.
  awk '/^loaded at run time: /{skip=1; next} skip && /^  /{next} {skip=0; print}' \
    "$root/tests/release/expected/linux-x86_64.tar.gz.txt" >"$work/expected-libz/linux-x86_64.tar.gz.txt"
  echo "loaded at run time: libz.so.1" >>"$work/expected-libz/linux-x86_64.tar.gz.txt"
  if check_sbom "$loading" --expected "$work/expected-libz" >"$loading.log" 2>&1; then
    pass "a program that loads libz.so.1 passes with an expectation that lists it"
  else
    fault "a program that loads libz.so.1 with an expectation that lists it:"$'\n'"$(cat "$loading.log")"
  fi
  "$python" - "$loading/$linux_name.tar.gz.cdx.json" <<'DROP'
import json, sys
document = json.load(open(sys.argv[1]))
document["components"] = [entry for entry in document["components"] if entry["name"] != "libz.so.1"]
json.dump(document, open(sys.argv[1], "w"))
DROP
  expect_sbom_faults "an SBOM without the library the program loads at run time" "$loading" \
    "optional system dependencies [], but the program loads ['libz.so.1'] at run time" \
    -- --expected "$work/expected-libz"
fi

# --- The version resource follows the project version: a clone at 2.08. Only
# the resource is built.
bumped="$work/bumped"
clone "$bumped"
sed -i 's/^project(OrvantisDemo VERSION [0-9.]*/project(OrvantisDemo VERSION 2.08/' "$bumped/CMakeLists.txt"
if (cd "$bumped" && cmake --preset windows-x86 -B build/rc -G Ninja -DORVANTIS_BUILD_TESTS=OFF >/dev/null &&
  cmake --build build/rc --target app/win32/CMakeFiles/OrvantisDemo.dir/orvantis_demo.rc.res >/dev/null) &&
  resource="$(i686-w64-mingw32-windres -J coff -i "$bumped/build/rc/app/win32/CMakeFiles/OrvantisDemo.dir/orvantis_demo.rc.res" -O rc)"; then
  wanted=("FILEVERSION 2, 8, 0, 0" "PRODUCTVERSION 2, 8, 0, 0" 'VALUE "FileVersion", "2.08"' 'VALUE "ProductVersion", "2.08"')
  missing=()
  for line in "${wanted[@]}"; do grep -qF "$line" <<<"$resource" || missing+=("$line"); done
  if ((${#missing[@]} == 0)); then
    pass "project version 2.08 gives the version resource 2, 8, 0, 0 and \"2.08\""
  else
    fault "project version 2.08: the resource lacks ${missing[*]}:"$'\n'"$(grep -iE "version" <<<"$resource")"
  fi
else
  fault "building the version resource at project version 2.08"
fi

# --- Refusals, checked in the first clone, whose dist/ must stay as it is.
"$root/tests/release/make_throwaway_signer.sh" "$work"
password="$(head -n 1 "$work/password")"
printf 'not %s\n' "$password" >"$work/wrong-password"
signer=(ORVANTIS_SIGN_PKCS12="$work/signer.p12" ORVANTIS_SIGN_PASSWORD_FILE="$work/password")
sample=(ORVANTIS_NAME_RECORD_KEY=abcd-efghijk)

expect_refusal "no key" "$first" "ORVANTIS_NAME_RECORD_KEY=abcd-efghijk scripts/release.sh" --
expect_refusal "no key, message names --demo-key" "$first" "--demo-key" --
for bad_key in ABCD-efghijk abcd-efghij abcdefghijkl "abcd-efghijk " "abcd-efghijk;x"; do
  expect_refusal "key \"$bad_key\"" "$first" "four lower-case letters, a hyphen and seven" \
    ORVANTIS_NAME_RECORD_KEY="$bad_key" --
done
expect_refusal "the default key without --demo-key" "$first" "default key.*--demo-key" \
  ORVANTIS_NAME_RECORD_KEY=orva-demokey --
expect_refusal "a key and --demo-key" "$first" "both given" "${sample[@]}" -- --demo-key
expect_refusal "an unknown argument" "$first" "unknown argument: --fast" -- --demo-key --fast
echo "a change" >>"$first/README.md"
expect_refusal "changes that are not committed" "$first" "not committed" -- --demo-key
git -C "$first" checkout -q README.md
expect_refusal "a wrong password" "$first" "wrong password for the signing certificate" \
  "${sample[@]}" ORVANTIS_SIGN_PKCS12="$work/signer.p12" \
  ORVANTIS_SIGN_PASSWORD_FILE="$work/wrong-password" --
expect_refusal "a certificate that is no PKCS#12 file" "$first" "is not a PKCS#12 certificate" \
  "${sample[@]}" ORVANTIS_SIGN_PKCS12="$work/signer.pem" ORVANTIS_SIGN_PASSWORD_FILE="$work/password" --
expect_refusal "a missing certificate" "$first" "cannot read the signing certificate" \
  "${sample[@]}" ORVANTIS_SIGN_PKCS12="$work/none.p12" ORVANTIS_SIGN_PASSWORD_FILE="$work/password" --
expect_refusal "a certificate without a password file" "$first" "needs both" \
  "${sample[@]}" ORVANTIS_SIGN_PKCS12="$work/signer.p12" --
# Fails after both builds, when the exe is signed: nothing of it may reach dist/.
expect_refusal "a time-stamp server that does not answer" "$first" "could not sign" \
  "${sample[@]}" "${signer[@]}" ORVANTIS_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/ --

# The last step fails: the new release cannot take dist/'s place. Each mv first on
# the PATH lets every other move through, the previous dist/'s way back (from a
# folder whose name ends in "previous") included:
#   - refusing: it refuses the new release's move into dist, as a rename that is
#     not allowed;
#   - half-copying: it does what mv does across file systems (copy, then delete the
#     source) and fails half-way through the copy, as on a full disk, leaving one
#     file of the new release in dist/;
shims="$work/mv-shims"
mkdir -p "$shims/refusing" "$shims/half-copying" "$shims/cross-device"
# One shim for both: the folder it lies in says what it does.
cat >"$shims/refusing/mv" <<'EOF'
#!/bin/sh
source="" last=""
for argument; do source="$last" last="$argument"; done
if [ "$last" = dist ] && [ "${source%previous}" = "$source" ]; then
  case "$0" in
    */half-copying/mv)
      mkdir -p dist && cp "$source/SHA256SUMS" dist/
      echo "mv: error writing into 'dist': No space left on device (test)" >&2
      ;;
    *) echo "mv: refusing to move $source into dist (test)" >&2 ;;
  esac
  exit 1
fi
exec /bin/mv "$@"
EOF
cp "$shims/refusing/mv" "$shims/half-copying/mv"
# As if build/ were a file system of its own and the clone's were full: a move
# between build/ and the rest copies (GNU mv's way across file systems), and a copy
# out of build/ fails half-way. A release that moves dist/ only by rename within
# its folder never meets it.
cat >"$shims/cross-device/mv" <<'EOF'
#!/bin/sh
source="" last=""
for argument; do source="$last" last="$argument"; done
side() { case "$(realpath -m "$1")" in "$(realpath -m build)"/*) echo build ;; *) echo rest ;; esac; }
[ "$(side "$source")" = "$(side "$last")" ] && exec /bin/mv "$@"
if [ "$(side "$last")" = build ]; then
  cp -a "$source" "$last" && rm -rf "$source"
  exit
fi
mkdir -p "$last" && cp "$(find "$source" -type f | sort | head -n 1)" "$last/"
echo "mv: error writing into '$last': No space left on device (test: build/ is another file system)" >&2
exit 1
EOF
chmod +x "$shims"/*/mv
for shim in refusing half-copying; do
  expect_refusal "the new release cannot be moved into dist/ (mv $shim)" "$first" \
    "could not put the new release into dist/; the previous dist/ is kept" \
    PATH="$shims/$shim:$PATH" -- --demo-key
done

# Signals at the swap. Each shim lets the release make its first move that takes
# something into or out of dist (a rename that parks the previous dist/, or the
# one that puts the new release in its place), then:
#   - kill-at-swap: SIGKILL to the release's whole process group (timeout gives
#     it one of its own);
#   - term-at-swap: TERM to the release, and from the first rm that runs after it
#     (the cleanup's) a second TERM.
# dist/ must then hold a whole release, byte for byte the previous one or the new
# one: the same commit and key give the same bytes, so both are the snapshot
# taken before. After the TERMs the cleanup must have run to its end; after the
# KILL, the next run (even one refused at once) must finish or undo what was left.
signal_shims="$work/signal-shims"
mkdir -p "$signal_shims/kill-at-swap" "$signal_shims/term-at-swap"
cat >"$signal_shims/kill-at-swap/mv" <<'EOF'
#!/bin/sh
touches_dist=false
for argument; do [ "$argument" = dist ] && touches_dist=true; done
if ! $touches_dist || [ -e "$SIGNAL_STATE/sent" ]; then exec /bin/mv "$@"; fi
/bin/mv "$@" || exit
: >"$SIGNAL_STATE/sent"
case "$0" in
  # The group holds this shim too: past this line only if the signal was not sent.
  */kill-at-swap/mv) /bin/kill -s KILL -- "-$(ps -o pgid= -p "$PPID" | tr -d ' ')" ;;
  *) /bin/kill -s TERM "$PPID" && exit 0 ;;
esac
: >"$SIGNAL_STATE/not-sent"
exit 1
EOF
cp "$signal_shims/kill-at-swap/mv" "$signal_shims/term-at-swap/mv"
cat >"$signal_shims/term-at-swap/rm" <<'EOF'
#!/bin/sh
if [ -e "$SIGNAL_STATE/sent" ] && [ ! -e "$SIGNAL_STATE/second" ]; then
  : >"$SIGNAL_STATE/second"
  /bin/kill -s TERM "$PPID" || : >"$SIGNAL_STATE/not-sent"
fi
exec /bin/rm "$@"
EOF
chmod +x "$signal_shims"/*/*
# signal_case NAME SHIM: the release in the first clone under that shim.
signal_case() {
  local name=$1 shim=$2 state="$work/signal-$2" before status=0 said
  mkdir -p "$state"
  before="$(dist_files "$first")"
  (cd "$first" && env -u ORVANTIS_NAME_RECORD_KEY SIGNAL_STATE="$state" PATH="$signal_shims/$shim:$PATH" \
    timeout --kill-after=30 1800 scripts/release.sh --demo-key) >"$state.log" 2>&1 || status=$?
  said="status $status"
  ((status != 124)) || said="$(status_text "$status" 1800)"
  if [[ ! -e $state/sent || -e $state/not-sent ]]; then
    fault "$name: the release never moved anything into or out of dist, or a signal could not be sent ($said):"$'\n'"$(tail -n 20 "$state.log")"
  elif ((status == 124)); then
    fault "$name: $said"
  elif [[ -z $(dist_files "$first") ]]; then
    fault "$name ($said): no dist/ is left; beside it: $(cd "$first" && ls -d .dist-* 2>/dev/null | tr '\n' ' ')"
  elif [[ $(dist_files "$first") != "$before" ]]; then
    fault "$name ($said): dist/ is not a whole release:"$'\n'"$(diff <(echo "$before") <(dist_files "$first"))"
  elif [[ $shim == term-at-swap && ! -e $state/second ]]; then
    fault "$name: no rm ran after the first TERM, so no second TERM came:"$'\n'"$(tail -n 20 "$state.log")"
  elif [[ $shim == term-at-swap && -n $(stray "$first") ]]; then
    fault "$name: the cleanup did not run to its end; left: $(stray "$first" | tr '\n' ' ')"
  else
    pass "$name ($said): dist/ holds the whole release, byte for byte"
  fi
}
signal_case "SIGKILL of the whole release right at the swap" kill-at-swap
before="$(dist_files "$first")"
left="$(stray "$first" | tr '\n' ' ')"
status=0
(cd "$first" && env -u ORVANTIS_NAME_RECORD_KEY scripts/release.sh) >"$work/after-kill.log" 2>&1 || status=$?
if ((status == 0)) || ! grep -q "no record key given" "$work/after-kill.log"; then
  fault "the run after a SIGKILL, with no key: not refused (status $status):"$'\n'"$(cat "$work/after-kill.log")"
elif [[ -n $(stray "$first") || $(dist_files "$first") != "$before" ]]; then
  fault "the run after a SIGKILL, refused at once: dist/ changed, or it left $(stray "$first" | tr '\n' ' ')"
else
  pass "the run after a SIGKILL, refused at once, removed what the killed one had left: ${left:-nothing}"
fi
signal_case "TERM right at the swap, and a second TERM during the cleanup" term-at-swap
# One release at a time in a clone: while .dist-releases/ is locked, as a running
# release holds it, another stops at once and deletes nothing of what it holds.
if [[ -d $first/.dist-releases ]]; then
  exec {held}<"$first/.dist-releases"
  flock -n "$held"
  expect_refusal "a release while another one runs in the clone" "$first" "another release is running" \
    -- --demo-key
  exec {held}<&-
else
  fault "a release while another one runs: not checked, $first has no .dist-releases/"
fi
# A first release: no dist/ before it, and none after a move that fails half-way.
if [[ -n $(dist_files "$first") ]]; then
  cp -rL "$first/dist" "$work/first-dist"
  rm -rf "$first/dist" "$first/.dist-releases"
  expect_refusal "a first release whose move into dist/ fails half-way" "$first" \
    "removed the partial dist/ that the failed move left" \
    PATH="$shims/half-copying:$PATH" -- --demo-key
  rm -rf "$first/dist"
  # Back as a folder, as a release before dist became a link left it: the signed
  # release below must put its link in the folder's place.
  mv -T "$work/first-dist" "$first/dist"
else
  fault "a first release whose move into dist/ fails half-way: not checked, $first has no dist/ to set aside"
fi

# A release of the earlier two-rename scheme, killed between its renames, left no
# dist/ and the previous one parked in .dist-swap.*/previous, with its half-made
# new one: the next run, even one refused at once, puts the previous one back.
if [[ -n $(dist_files "$first") ]]; then
  before="$(dist_files "$first")"
  mkdir -p "$first/.dist-swap.killed/new"
  cp -rL "$first/dist" "$first/.dist-swap.killed/previous"
  cp "$first/dist/SHA256SUMS" "$first/.dist-swap.killed/new/"
  rm -rf "$first/dist"
  (cd "$first" && env -u ORVANTIS_NAME_RECORD_KEY scripts/release.sh) >"$work/parked.log" 2>&1 || true
  if [[ $(dist_files "$first") == "$before" && -z $(stray "$first") ]]; then
    pass "the next run puts back the dist/ that a killed release had parked: $(grep -m 1 'put back' "$work/parked.log")"
  else
    fault "the dist/ that a killed release had parked: dist/ holds $(dist_files "$first" | wc -l) files, left: $(stray "$first" | tr '\n' ' ')"$'\n'"$(cat "$work/parked.log")"
  fi
else
  fault "a parked dist/: not checked, $first has no dist/"
fi

# --- Signed, with a sample key, as if build/ were another file system (the
# cross-device mv above): the release moves nothing between build/ and dist/, so
# it succeeds and leaves no swap folder.
release_arguments=()
if timed_release "$first" "${sample[@]}" "${signer[@]}" PATH="$shims/cross-device:$PATH"; then
  if [[ -n $(stray "$first") ]]; then
    fault "the release left $(stray "$first" | tr '\n' ' ')"
  fi
  if grep -qF "$password" "$first.log"; then fault "the signed release's output shows the password"; fi
  if (cd "$first/dist" && sha256sum -c --quiet SHA256SUMS) &&
    "$python" "$root/tests/release/check_artifacts.py" "$first/dist" --version "$version" \
      --epoch "$epoch" --key abcd-efghijk --signed --forbid "$first" --forbid "$work" \
      --forbid build/release.; then
    pass "signed artifacts with the sample key: as expected"
  else
    fault "signed artifacts with the sample key"
  fi
  mkdir -p "$work/unpacked"
  (cd "$work/unpacked" && unzip -q "$first/dist/OrvantisDemo-$version-windows-x86.zip")
  if verdict="$(osslsigncode verify -CAfile "$work/signer.pem" \
    -in "$work/unpacked/OrvantisDemo-$version-windows-x86/OrvantisDemo.exe" 2>&1)" &&
    grep -q "Message digest algorithm  : SHA256" <<<"$verdict" &&
    grep -q "Signature verification: ok" <<<"$verdict"; then
    pass "osslsigncode verify: the zip's exe is signed with SHA-256 by the throwaway certificate"
  else
    fault "osslsigncode verify of the zip's exe:"$'\n'"$verdict"
  fi
  # The Linux tarball's program in a clean Debian 12 root without FLTK or libjpeg:
  # the window, a run and this key's record.
  status=0
  "$root/tests/clean_root/run_release.sh" "$first/dist/OrvantisDemo-$version-linux-x86_64.tar.gz" \
    "03 00 3A 2B 3F" >"$work/clean-root.log" 2>&1 || status=$?
  if ((status == 0)); then
    pass "the tarball's program in a clean root: window 400x383, a run of orvantis.run Demo, record 03 00 3A 2B 3F"
  else
    fault "the tarball's program in a clean root (status $status):"$'\n'"$(cat "$work/clean-root.log")"
  fi
  # The same exe against a certificate that did not sign it.
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/other.key" -out "$work/other.pem" \
    -days 2 -subj "/CN=Someone else" 2>/dev/null
  if osslsigncode verify -CAfile "$work/other.pem" \
    -in "$work/unpacked/OrvantisDemo-$version-windows-x86/OrvantisDemo.exe" >/dev/null 2>&1; then
    fault "osslsigncode verify passes against a certificate that did not sign"
  else
    pass "osslsigncode verify fails against a certificate that did not sign"
  fi
else
  fault "release with the sample key, signed"
fi

# --- The signed 64-bit exe under Wine; its screenshot stays in build/.
mkdir -p "$root/build"
x64="$second/build/x64"
if (cd "$second" && cmake --preset windows-x64 -B build/x64 -G Ninja -DORVANTIS_BUILD_TESTS=OFF >/dev/null &&
  cmake --build build/x64 -j "$jobs" --target OrvantisDemo >/dev/null) &&
  env "${signer[@]}" "$root/scripts/sign_exe.sh" "$x64/bin/OrvantisDemo.exe" "$work/signed64.exe" &&
  osslsigncode verify -CAfile "$work/signer.pem" -in "$work/signed64.exe" >/dev/null; then
  pass "the 64-bit exe is signed and verified"
  export WINEPREFIX="$root/build/wineprefix"
  # Its own waits have limits; this one bounds the Wine prefix and the rest as well,
  # and Ctrl-C ends Wine's processes with it (scripts/bounded.sh).
  status=0
  bounded test_release 900 "$python" "$root/tests/release/start_under_wine.py" "$work/signed64.exe" \
    --wine "$root/scripts/wine64_run.sh" --screenshot "$root/build/test-release-signed64.png" ||
    status=$?
  if ((status == 0)); then
    pass "the signed 64-bit exe shows its window under Wine: build/test-release-signed64.png"
  else
    fault "the signed 64-bit exe under Wine: $(status_text "$status" 900)"
  fi
else
  fault "building and signing the 64-bit exe"
fi

# --- Install: the launcher alone by default, the stand-in only by name.
installed="$work/installed"
mkdir -p "$installed/default/bin" "$installed/standin"
echo "the real main program" >"$installed/default/bin/orvantis.run"
if (cd "$second" && cmake --preset release -B build/install -G Ninja -DORVANTIS_BUILD_TESTS=OFF >/dev/null &&
  cmake --build build/install -j "$jobs" --target OrvantisDemo orvantis_standin >/dev/null &&
  cmake --install build/install --prefix "$installed/default" >/dev/null &&
  cmake --install build/install --prefix "$installed/standin" --component standin >/dev/null); then
  listing="$(cd "$installed" && find . -type f | sort | tr '\n' ' ')"
  if [[ $listing == "./default/bin/OrvantisDemo ./default/bin/orvantis.run ./standin/bin/orvantis.run " &&
    $(cat "$installed/default/bin/orvantis.run") == "the real main program" ]] &&
    cmp -s "$installed/standin/bin/orvantis.run" "$second/build/install/bin/orvantis.run"; then
    pass "install: the launcher alone, orvantis.run kept; --component standin: the stand-in alone"
  else
    fault "install put: $listing"
  fi
else
  fault "building and installing"
fi

# --- The clean root has no FLTK: a launcher that links FLTK dynamically, as the
# release did before, does not start there.
if (cd "$second" && cmake --preset release -B build/dynamic -G Ninja -DORVANTIS_BUILD_TESTS=OFF \
  -DORVANTIS_STATIC_FLTK=OFF >/dev/null && cmake --build build/dynamic -j "$jobs" --target OrvantisDemo >/dev/null); then
  if "$root/tests/clean_root/run_release.sh" "$second/build/dynamic/bin/OrvantisDemo" "03 00 28 24 3D" \
    >"$work/clean-root-dynamic.log" 2>&1; then
    fault "a launcher with FLTK linked dynamically ran in the clean root"
  elif grep -q "error while loading shared libraries: libfltk" "$work/clean-root-dynamic.log"; then
    pass "a launcher with FLTK linked dynamically does not start in the clean root: $(grep -o 'libfltk[^:]*' "$work/clean-root-dynamic.log" | head -1) is missing"
  else
    fault "a launcher with FLTK linked dynamically failed otherwise in the clean root:"$'\n'"$(cat "$work/clean-root-dynamic.log")"
  fi
else
  fault "building a launcher with FLTK linked dynamically"
fi

# --- Hardening of our own code. In the stripped program, FLTK's code (built
# hardened by Debian) alone would show a stack protector and fortified calls; the
# release preset's own objects show whether our code has them.
if [[ ! -d $second/build/install/app ]]; then
  # The install step above failed before it built anything.
  if [[ ${CI:-} != "" && ${CI:-} != 0 && ${CI:-} != false ]]; then
    fault "our own code's hardening: not checked, $second/build/install/app is absent (CI=$CI skips nothing)"
  else
    echo "skip  our own code's hardening: not checked, $second/build/install/app is absent" >&2
  fi
else
  mapfile -t objects < <(find "$second/build/install/"{app,launcher,name_record,native_path} -name '*.o' | sort)
  protected=0 fortified=0
  for object in "${objects[@]}"; do
    undefined="$(nm -u "$object")"
    grep -qx ' *U __stack_chk_fail' <<<"$undefined" && protected=$((protected + 1))
    grep -qE ' U __[a-z0-9_]+_chk$' <<<"$undefined" && fortified=$((fortified + 1))
  done
  if ((${#objects[@]} > 0 && protected * 2 > ${#objects[@]} && fortified > 0)); then
    pass "our own code is hardened: $protected of ${#objects[@]} objects stack-protected, $fortified with fortified calls"
  else
    fault "our own code: $protected of ${#objects[@]} objects stack-protected, $fortified with fortified calls"
  fi
fi

echo "test_release: $((SECONDS - started)) s"
if ((failures > 0)); then
  echo "test_release: $failures failed" >&2
  exit 1
fi
echo "test_release: all passed"
