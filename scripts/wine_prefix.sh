# shellcheck shell=bash
# Sourced by the scripts that run Windows programs under the 64-bit Wine loader:
# where the loader and its server are, and the one way a Wine prefix is made.

# Sets `wine_loader` and `wine_server`.
wine_find_loader() {
  wine_loader=/usr/lib/wine/wine64
  [[ -x $wine_loader ]] || wine_loader="$(command -v wine64)"
  wine_server="$(dirname "$wine_loader")/wineserver"
  [[ -x $wine_server ]] || wine_server="$(command -v wineserver64 || command -v wineserver)"
}

# wine_make_prefix CALLER PREFIX LOCK OWNER [RUNNER...]
# Makes the Wine prefix PREFIX unless it is there already. One prefix serves every
# run: whoever holds LOCK makes it. Wine's server saves the registry every little
# while, so system.reg can appear while wineboot is still making the prefix:
# everyone takes the lock before looking, and nobody uses a prefix still being made.
# OWNER, when not empty, is the user who must own the prefix (Wine refuses one that
# its user does not own); RUNNER is the command that runs Wine as that user with
# the prefix in its environment. Without them Wine runs as the caller, with
# WINEPREFIX set by the caller. Messages start with CALLER. The lock is waited for
# ORVANTIS_WINE_LOCK_SECONDS (900 by default).
wine_make_prefix() {
  local caller=$1 prefix=$2 lock=$3 owner=$4
  shift 4
  wine_find_loader
  mkdir -p "$(dirname "$prefix")"
  (
    local limit="${ORVANTIS_WINE_LOCK_SECONDS:-900}"
    flock -w "$limit" 9 || {
      echo "$caller: gave up after $limit s waiting for $lock (another run is making the prefix)" >&2
      exit 1
    }
    if [[ -n $owner ]]; then
      [[ -e $prefix ]] || mkdir -m 700 "$prefix"
      [[ $(stat -c %u "$prefix") == "$(id -u "$owner")" ]] ||
        chown -R "$owner:$(id -gn "$owner")" "$prefix"
    fi
    if [[ ! -f $prefix/system.reg ]]; then
      # wineboot comes back before the prefix is complete; the server ends with it.
      timeout 600 "$@" "$wine_loader" wineboot -i >/dev/null 2>&1 || {
        echo "$caller: wineboot could not make $prefix within 600 s (status $?)" >&2
        exit 1
      }
      timeout 300 "$@" "$wine_server" -w || {
        echo "$caller: the Wine server of the new prefix $prefix did not end within 300 s" >&2
        exit 1
      }
    fi
  ) 9>"$lock"
}
