#!/usr/bin/env bash
# Runs a Windows program under the 64-bit Wine loader in the project's own Wine
# prefix, made on first use. CTest runs the Windows tests through this.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
loader=/usr/lib/wine/wine64
[[ -x $loader ]] || loader="$(command -v wine64)"
export WINELOADER="$loader"
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    # One prefix for everyone: whoever holds the lock makes it.
    flock 9
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
      "$loader" wineboot -i >/dev/null 2>&1
      "$(dirname "$loader")/wineserver" -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$loader" "$@"
