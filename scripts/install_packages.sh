#!/usr/bin/env bash
# Installs the Debian packages listed in a list beside this script (needs root or
# sudo): packages.txt, everything, by default; packages-run.txt for trying the
# launcher only.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
list="$here/${1:-packages.txt}"
mapfile -t packages < <(grep -v '^#' "$list" | grep -v '^$')
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  echo "install_packages: all ${#packages[@]} packages present"
  exit 0
fi
sudo_if_needed=()
[[ $(id -u) -eq 0 ]] || sudo_if_needed=(sudo)
echo "install_packages: installing ${missing[*]}"
"${sudo_if_needed[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_if_needed[@]}" apt-get install -y -q \
  "${missing[@]}"
