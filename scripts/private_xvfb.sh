# shellcheck shell=bash
# Sourced, not run: starts an Xvfb of the caller's own and waits until it serves.
#
#   start_private_xvfb SECONDS LOG [Xvfb options...]
#
# Xvfb picks a free display number itself (-displayfd) and writes it once it
# accepts connections, so no number is fixed and nothing uses the server early.
# On success DISPLAY is exported and xvfb_pid holds the server's process id (the
# caller stops it by that id); on failure it says why and returns 1. The server
# does not reset when its last client leaves: while it resets it refuses new
# clients, such as a launcher still starting up while xdotool looks for its window.
start_private_xvfb() {
  local limit="$1" log="$2"
  shift 2
  local number_file number=""
  number_file="$(mktemp)"
  Xvfb -displayfd 3 -nolisten tcp -noreset "$@" 3>"$number_file" >>"$log" 2>&1 &
  xvfb_pid=$!
  local deadline=$((SECONDS + limit))
  while [[ -z "$number" ]]; do
    if [[ -s "$number_file" ]]; then
      read -r number <"$number_file" || true
    elif ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "Xvfb ended before it served a display; its output:" >&2
      sed 's/^/  /' "$log" >&2
      rm -f "$number_file"
      xvfb_pid=""
      return 1
    elif ((SECONDS >= deadline)); then
      echo "Xvfb did not report a display within $limit s" >&2
      kill "$xvfb_pid" 2>/dev/null || true
      wait "$xvfb_pid" 2>/dev/null || true
      rm -f "$number_file"
      xvfb_pid=""
      return 1
    else
      sleep 0.05
    fi
  done
  rm -f "$number_file"
  export DISPLAY=":$number"
}
