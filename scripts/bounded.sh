# shellcheck shell=bash
# Sourced by the scripts that run long jobs as root (debootstrap, apt, qemu, a
# namespace of their own): `bounded` runs one with a time limit, and an interrupt
# of the script (Ctrl-C, TERM, HUP) ends what that job started, and nothing else.
#
# timeout puts the job in a process group of its own, so that on expiry it can end
# everything the job started, grandchildren too; with --foreground it would end the
# job alone and leave, say, debootstrap's dpkg running. But a terminal's Ctrl-C goes
# to the terminal's foreground process group only, the script's, and so would never
# reach the job. The job therefore runs in the background of the script, which
# waits for it; the script's own INT, TERM and HUP end the job's group by its id
# (TERM, then KILL for whatever still runs 10 s later), then the script, with the
# signal's status. Sourcing this file sets those three traps.

bounded_group=""  # the process group of the job running now, if any

# bounded CALLER LIMIT COMMAND...: runs COMMAND for at most LIMIT seconds (TERM to
# its process group then, KILL 30 s later) and returns its status: 124 or 137 when
# it was stopped, after a message that says so.
bounded() {
  local caller=$1 limit=$2 status=0
  shift 2
  timeout --kill-after=30 "$limit" "$@" &
  bounded_group=$!
  wait "$bounded_group" || status=$?
  bounded_group=""
  if ((status == 124 || status == 137)); then
    echo "$caller: $1 did not end within $limit s; it was stopped (status $status)" >&2
  fi
  return "$status"
}

# True while a process of group $1 still runs (zombies do not count).
bounded_group_runs() {
  ps -e -o pgid=,stat= | awk -v group="$1" '$1 == group && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

bounded_interrupted() {  # STATUS
  local group=$bounded_group tries=0
  if [[ -n $group ]]; then
    kill -TERM -- "-$group" 2>/dev/null || true
    while bounded_group_runs "$group" && ((tries < 20)); do
      sleep 0.5
      tries=$((tries + 1))
    done
    kill -KILL -- "-$group" 2>/dev/null || true
    wait "$group" 2>/dev/null || true
  fi
  exit "$1"
}
trap 'bounded_interrupted 130' INT
trap 'bounded_interrupted 143' TERM
trap 'bounded_interrupted 129' HUP
