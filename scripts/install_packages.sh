#!/usr/bin/env bash
# Installs the Debian packages listed in a list beside this script (needs root or
# sudo): packages.txt, everything, by default; packages-run.txt for trying the
# launcher only.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
list="$here/${1:-packages.txt}"
# A line is a package's name, or its name and "without-recommends": apt installs
# what a package recommends unless told not to, and for some (Orca: a braille
# display's X client, speech synthesisers, sound) the tests need none of it.
mapfile -t packages < <(grep -v '^#' "$list" | grep -v '^$')
missing=()
missing_without_recommends=()
for line in "${packages[@]}"; do
  read -r package how <<<"$line"
  if [[ -n "$how" && "$how" != without-recommends ]]; then
    echo "install_packages: $list: \"$line\": after the name only \"without-recommends\" may follow" >&2
    exit 1
  fi
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" &&
    continue
  if [[ -n "$how" ]]; then
    missing_without_recommends+=("$package")
  else
    missing+=("$package")
  fi
done
# The release suite installs CycloneDX's schemas with npm. Node.js from NodeSource
# carries its own npm; Debian's nodejs does not, so Debian's npm comes with it then.
if [[ ${1:-packages.txt} == packages.txt ]] && ! command -v npm >/dev/null; then
  missing_npm=(npm)
else
  missing_npm=()
fi
if ((${#missing[@]} + ${#missing_without_recommends[@]} + ${#missing_npm[@]} == 0)); then
  echo "install_packages: all ${#packages[@]} packages present"
  exit 0
fi
missing+=("${missing_npm[@]}")
sudo_if_needed=()
[[ $(id -u) -eq 0 ]] || sudo_if_needed=(sudo)
echo "install_packages: installing ${missing[*]} ${missing_without_recommends[*]}"
# Each step has a time limit: a mirror that stops answering must not hang the run;
# Ctrl-C ends apt and what it started (scripts/bounded.sh). Another apt that holds
# the lock is waited for, five minutes at most.
source "$here/bounded.sh"
# apt runs in the background, without the terminal: sudo asks for its password now.
((${#sudo_if_needed[@]} == 0)) || sudo -v
apt=("${sudo_if_needed[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q
  -o DPkg::Lock::Timeout=300)
status=0
bounded install_packages 900 "${apt[@]}" update || status=$?
((status == 0)) || { echo "install_packages: apt-get update failed (status $status)" >&2; exit 1; }
if ((${#missing[@]} > 0)); then
  bounded install_packages 3600 "${apt[@]}" install -y "${missing[@]}" || status=$?
  ((status == 0)) || { echo "install_packages: apt-get install failed (status $status)" >&2; exit 1; }
fi
if ((${#missing_without_recommends[@]} > 0)); then
  bounded install_packages 3600 "${apt[@]}" install -y --no-install-recommends \
    "${missing_without_recommends[@]}" || status=$?
  ((status == 0)) || {
    echo "install_packages: apt-get install --no-install-recommends failed (status $status)" >&2
    exit 1
  }
fi
