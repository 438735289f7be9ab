#!/usr/bin/env bash
# One CTest test per step of the guest's run: passes when the guest reported the
# step passed; otherwise shows that step's part of the guest's console.
#   check_result.sh OUT STEP
set -euo pipefail
out="$1" step="$2"
results="$out/results.log" console="$out/console.log"
line="$(grep -m1 "^result $step " "$results" || true)"
read -r _ _ outcome took <<<"${line:-result $step missing -}"
case "$outcome" in
  passed)
    echo "$step passed in the guest in $took s"
    exit 0
    ;;
  failed)
    echo "$step failed in the guest after $took s"
    grep '^result unit\..* failed' "$results" || true
    echo "--- the guest's console for $step:"
    tr -d '\r' <"$console" | sed -n "/^guest32: === $step\$/,/^guest32: $step failed/p"
    ;;
  *)
    echo "$step: the guest reported no result; the end of its console:"
    tr -d '\r' <"$console" | tail -n 60
    ;;
esac
exit 1
