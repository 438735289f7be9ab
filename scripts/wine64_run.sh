#!/usr/bin/env bash
# Runs a Windows program under the 64-bit Wine loader in the project's own Wine
# prefix, made on first use. CTest runs the Windows tests through this.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/wine_prefix.sh"
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
wine_find_loader
export WINELOADER="$wine_loader"
wine_make_prefix wine64_run "$WINEPREFIX" "$WINEPREFIX.lock" ""
exec "$wine_loader" "$@"
