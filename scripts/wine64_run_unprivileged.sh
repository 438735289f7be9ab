#!/usr/bin/env bash
# Runs a Windows program under the 64-bit Wine loader as the unprivileged user
# "nobody", for the tests that need Windows' file permissions to hold: Wine run by
# root may write a read-only file, an ordinary user may not.
#   wine64_run_unprivileged.sh PROGRAM.exe [ARGUMENT...]
# Wine refuses a prefix that its user does not own, so nobody gets a prefix of its
# own: build/wineprefix-nobody, made on first use and kept, or, where nobody cannot
# reach the build folder, a temporary one for this run only. The program is copied
# into the prefix for the run. Run by someone other than root, this is
# wine64_run.sh: that user is unprivileged already.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[[ $# -ge 1 ]] || { echo "usage: $0 PROGRAM.exe [ARGUMENT...]" >&2; exit 2; }
if [[ $(id -u) -ne 0 ]]; then
  exec "$root/scripts/wine64_run.sh" "$@"
fi

user=nobody
group="$(id -gn "$user")"
source "$root/scripts/wine_prefix.sh"
wine_find_loader
loader=$wine_loader
wineserver=$wine_server

mkdir -p "$root/build"
prefix="$root/build/wineprefix-$user"
reach=(setpriv --reuid="$user" --regid="$group" --clear-groups test -x "$root/build")
temporary_prefix=false
if ! "${reach[@]}"; then
  prefix="$(mktemp -d /tmp/orvantis-wineprefix-XXXXXX)"
  temporary_prefix=true
fi

as_user=(setpriv --reuid="$user" --regid="$group" --clear-groups --reset-env
  env HOME="$prefix" WINEPREFIX="$prefix" WINEARCH=win64 WINELOADER="$loader"
  WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}")
[[ -n ${DISPLAY:-} ]] && as_user+=(DISPLAY="$DISPLAY")

cleanup() {
  if [[ -n ${run_folder:-} ]]; then "${as_user[@]}" rm -rf "$run_folder"; fi
  if $temporary_prefix; then
    # Its server goes first: it runs as nobody and holds the prefix open.
    timeout 60 "${as_user[@]}" "$wineserver" -k 2>/dev/null || true
    rm -rf "$prefix"
  fi
}
trap cleanup EXIT

wine_make_prefix "$0" "$prefix" "$root/build/wineprefix-$user.lock" "$user" "${as_user[@]}"

# A folder of this run's own inside the prefix, made and filled by nobody.
run_folder="$("${as_user[@]}" mktemp -d "$prefix/drive_c/run-XXXXXX")"
program="$run_folder/$(basename "$1")"
"${as_user[@]}" sh -c 'cat >"$1"' copy "$program" <"$1"
shift
"${as_user[@]}" "$loader" "$program" "$@"
