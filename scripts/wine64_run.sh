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
# One prefix for everyone: whoever holds the lock makes it. Wine's server saves the
# registry every little while, so system.reg can appear while wineboot is still
# making the prefix: everyone takes the lock before looking, and nobody uses a
# prefix that is still being made.
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock -w 900 9 || {
    echo "wine64_run: gave up after 900 s waiting for $WINEPREFIX.lock (another run is making the prefix)" >&2
    exit 1
  }
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    timeout 600 "$loader" wineboot -i >/dev/null 2>&1 || {
      echo "wine64_run: wineboot could not make $WINEPREFIX within 600 s (status $?)" >&2
      exit 1
    }
    timeout 300 "$(dirname "$loader")/wineserver" -w || {
      echo "wine64_run: the Wine server of the new prefix $WINEPREFIX did not end within 300 s" >&2
      exit 1
    }
  fi
) 9>"$WINEPREFIX.lock"
exec "$loader" "$@"
