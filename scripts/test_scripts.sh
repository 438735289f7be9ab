#!/usr/bin/env bash
# Checks of the scripts themselves, on fixtures in a temporary folder: test_all.sh
# runs each suite of its list once, in order, and a suite that is missing, cannot
# be run or fails makes the whole run fail, which then never says that every suite
# passed; the end-to-end drivers skip or fail on a missing tool; bounded.sh's jobs
# end, grandchildren too, on their limit and on Ctrl-C, and the guest's qemu on a
# TERM of the script that boots it; test_lint.sh fails an unquoted expansion. Then
# the link checker, on fixtures and on the project's own Markdown.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mapfile -t listed < <(grep -o 'test_[a-z0-9_]*\.sh' "$here/test_all.sh" | grep -vx test_all.sh |
  awk '!seen[$0]++')
if ((${#listed[@]} == 0)); then
  echo "test_scripts: test_all.sh lists no suites" >&2
  exit 1
fi

# A copy of test_all.sh beside an installer that does nothing and a suite for each
# listed one that notes that it ran.
make_fixture() {  # folder
  mkdir -p "$1"
  cp "$here/test_all.sh" "$1/"
  printf '#!/bin/sh\nexit 0\n' >"$1/install_packages.sh"
  chmod +x "$1/install_packages.sh"
  local suite
  for suite in "${listed[@]}"; do
    printf '#!/bin/sh\necho %s >>"%s/ran"\n' "$suite" "$1" >"$1/$suite"
    chmod +x "$1/$suite"
  done
}
ran() { cat "$1/ran" 2>/dev/null | xargs; }

failed=0
check() {  # case condition-message...; the condition is the status of the last test
  local name="$1"
  shift
  if (($# > 0)); then
    local joined
    printf -v joined '%s; ' "$@"
    echo "FAIL $name: ${joined%; }" >&2
    failed=1
  else
    echo "ok   $name"
  fi
}

# Every suite present and passing: each runs once, in the listed order.
fixture="$work/all"
make_fixture "$fixture"
status=0
output="$("$fixture/test_all.sh" 2>&1)" || status=$?
problems=()
((status == 0)) || problems+=("status $status")
[[ "$output" == *"every suite passed"* ]] || problems+=("no \"every suite passed\"")
[[ "$(ran "$fixture")" == "${listed[*]}" ]] || problems+=("ran [$(ran "$fixture")]")
check "all suites present: ${listed[*]}" "${problems[@]}"

# Each listed suite in turn, spoilt in each way.
for suite in "${listed[@]}"; do
  for fault in missing not-executable failing; do
    fixture="$work/$fault-$suite"
    make_fixture "$fixture"
    case "$fault" in
      missing) rm "$fixture/$suite" ;;
      not-executable) chmod -x "$fixture/$suite" ;;
      failing) printf '#!/bin/sh\necho %s >>"%s/ran"\nexit 3\n' "$suite" "$fixture" >"$fixture/$suite" ;;
    esac
    status=0
    output="$("$fixture/test_all.sh" 2>&1)" || status=$?
    problems=()
    ((status != 0)) || problems+=("status 0")
    [[ "$output" != *"every suite passed"* ]] || problems+=("says every suite passed")
    if [[ "$fault" == failing ]]; then
      # The run stops at the failing suite.
      expected="$(printf '%s\n' "${listed[@]}" | sed "/^$suite\$/q" | xargs)"
      [[ "$(ran "$fixture")" == "$expected" ]] || problems+=("ran [$(ran "$fixture")]")
    else
      # Found before any suite runs, and named.
      [[ -z "$(ran "$fixture")" ]] || problems+=("ran [$(ran "$fixture")] first")
      [[ "$output" == *"$suite"* ]] || problems+=("does not name $suite")
    fi
    check "$suite $fault" "${problems[@]}"
  done
done

# The end-to-end drivers with a tool missing (here all of them: a PATH with only
# Python): a developer's run skips (77), a CI run fails and names the tool.
tests="$(dirname "$here")/tests"
bare="$work/bare-path"
mkdir -p "$bare"
python="$(python3 -c 'import sys; print(sys.executable)')"
drivers=(
  "wine e2e:$tests/e2e_wine/launcher_under_wine.py run --bin $work --work $work/w --wine none"
  "wine dpi:$tests/e2e_wine/display_scale_under_wine.py check 96 --prefixes $work --bin $work --work $work/w --wine none"
  "wine contrast:$tests/e2e_wine/high_contrast_under_wine.py --window $work/none.exe --prefix $work/p --work $work/w --wine none"
)
for driver in "${drivers[@]}"; do
  name="${driver%%:*}"
  read -r -a command <<<"${driver#*:}"
  for ci in "" true; do
    status=0
    output="$(env -u CI ${ci:+CI=$ci} PATH="$bare" "$python" "${command[@]}" 2>&1)" || status=$?
    problems=()
    if [[ -n $ci ]]; then
      ((status == 1)) || problems+=("status $status, not 1")
      [[ "$output" == *"Xvfb is not installed"* ]] || problems+=("does not name Xvfb: $output")
    else
      ((status == 77)) || problems+=("status $status, not 77 (skipped)")
    fi
    check "$name with no tools, CI=${ci:-unset}" "${problems[@]}"
  done
done

# scripts/bounded.sh: a job's grandchildren end when its limit runs out, and a
# Ctrl-C of the script (SIGINT to its process group, as a terminal sends it) ends
# the job and all it started, however deep. Each case runs in a session of its
# own, so that whatever is left of it can be found by the session's id.
session_left() {  # SID: the processes still running in that session (not zombies)
  ps -e -o sid=,stat=,pid=,args= | awk -v s="$1" '$1 == s && $2 !~ /^Z/ { $1 = ""; print }'
}
job='sh -c "sleep 300 & sh -c \"sleep 301\"; wait"'  # a child with a grandchild each
bounded_case() {  # NAME LIMIT INTERRUPT_AFTER EXPECTED_STATUS
  local name=$1 limit=$2 after=$3 expected=$4 leader status=0 tries=0 left
  setsid env --default-signal=INT bash -c "source '$here/bounded.sh'
    bounded test_scripts $limit $job || exit \$?
    echo 'the script went on after its job' >&2; exit 9" >"$work/bounded-$name.log" 2>&1 &
  leader=$!
  # The job has started once a sleep 301 runs in the session.
  while ! session_left "$leader" | grep -q "sleep 301" && ((tries < 100)); do
    sleep 0.1
    tries=$((tries + 1))
  done
  if [[ $after != - ]]; then
    sleep "$after"
    kill -INT -- "-$leader"
  fi
  wait "$leader" || status=$?
  sleep 0.5
  left="$(session_left "$leader")"
  problems=()
  ((status == expected)) || problems+=("status $status, not $expected: $(cat "$work/bounded-$name.log")")
  [[ -z $left ]] || problems+=("left running:$(tr '\n' ';' <<<"$left")")
  if [[ -n $left ]]; then  # tidied up, by their ids
    awk '{ print $2 }' <<<"$left" | xargs kill -KILL 2>/dev/null || true
  fi
  check "bounded: $name" "${problems[@]}"
}
bounded_case "Ctrl-C during the job ends it, its grandchildren and the script" 60 1 130
bounded_case "a job over its limit ends with its grandchildren" 1 - 124

# tests/guest32/boot_guest.sh: a TERM that comes as soon as qemu starts leaves no
# qemu behind. Its qemu here is a stand-in that sends that TERM itself, then sleeps
# as a guest would. Each command of the script (not of the background job that
# becomes qemu) comes a little late (a DEBUG trap from BASH_ENV sleeps), so that a
# trap set only after qemu's start comes too late every time, not once in a
# thousand runs.
fake_qemu="$work/fake-qemu"
mkdir -p "$fake_qemu" "$work/guest-payload"
cat >"$fake_qemu/qemu-system-x86_64" <<'QEMU'
#!/bin/sh
pid=$$
while [ "$pid" -gt 1 ]; do
  pid=$(ps -o ppid= -p "$pid" | tr -d ' ')
  if tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q 'boot_guest\.sh'; then
    kill -TERM "$pid"
    break
  fi
done
exec sleep 300
QEMU
chmod +x "$fake_qemu/qemu-system-x86_64"
echo "trap 'sleep 0.2' DEBUG" >"$work/slow-commands.bash"
status=0
setsid env PATH="$fake_qemu:$PATH" BASH_ENV="$work/slow-commands.bash" \
  bash "$tests/guest32/boot_guest.sh" "$work/no-image" "$work/guest-payload" "$work/guest-out" 60 \
  >"$work/boot_guest.log" 2>&1 &
leader=$!
wait "$leader" || status=$?
sleep 0.5
left="$(session_left "$leader")"
problems=()
((status == 143)) || problems+=("status $status, not 143: $(tail -n 5 "$work/boot_guest.log")")
[[ -z $left ]] || problems+=("left running:$(tr '\n' ';' <<<"$left")")
if [[ -n $left ]]; then  # tidied up, by their ids
  awk '{ print $2 }' <<<"$left" | xargs kill -KILL 2>/dev/null || true
fi
check "boot_guest: a TERM right after qemu starts leaves no qemu behind" "${problems[@]}"

# test_lint.sh on a small repository of its own: an unquoted expansion in a shell
# script fails the lint, and passes only with a disable that gives its reason.
lint_cases=(  # name:status:the script's lines after path="$1", split at "|"
  'quoted:0:rm -f -- "$path"'
  'unquoted $path:1:rm -f -- $path'
  'unquoted, with a reasoned disable:0:# shellcheck disable=SC2086 # names, split on purpose|rm -f -- $path'
)
for lint_case in "${lint_cases[@]}"; do
  IFS=: read -r name expected_status lines <<<"$lint_case"
  fixture="$work/lint-${name//[^a-z]/-}"
  mkdir -p "$fixture/scripts"
  cp "$here/test_lint.sh" "$fixture/scripts/"
  cp "$(dirname "$here")/.clang-format" "$fixture/"
  printf 'int main() { return 0; }\n' >"$fixture/main.cpp"
  printf 'print("fixture")\n' >"$fixture/fixture.py"
  printf '#!/bin/sh\npath="$1"\n%s\n' "${lines//|/$'\n'}" >"$fixture/scripts/remove.sh"
  git -C "$fixture" init -q
  git -C "$fixture" add .
  status=0
  output="$("$fixture/scripts/test_lint.sh" 2>&1)" || status=$?
  problems=()
  ((status == expected_status)) || problems+=("status $status, not $expected_status: $output")
  ((expected_status == 0)) || [[ "$output" == *"remove.sh:3:"*"[SC2086]"* ]] ||
    problems+=("does not name remove.sh:3 and SC2086: $output")
  check "lint, $name" "${problems[@]}"
done

# The link checker on a small repository of its own: whole, and with one link
# broken in each way it must find. A checker that let everything pass fails here.
docs_fixture() {  # folder extra-line
  mkdir -p "$1/docs"
  printf '# Title\n\nSee [a](docs/a.md#a-heading), [the top](#title), ![p](docs/p.png).\n%s\n' \
    "$2" >"$1/README.md"
  # GitHub's anchors: code marks and punctuation dropped, "-1" for a second heading.
  printf '# A heading\n\n[back](../README.md#title), [b](#the-app-room-whats-in-it-1)\n' \
    >"$1/docs/a.md"
  printf '## The `app/` room: what'"'"'s in it?\n' >>"$1/docs/a.md"
  printf '## The `app/` room: what'"'"'s in it?\n' >>"$1/docs/a.md"
  printf 'png' >"$1/docs/p.png"
  git -C "$1" init -q
}
link_cases=(
  "whole::0:"
  "missing file:[gone](docs/gone.md):1:README.md:4: docs/gone.md: docs/gone.md does not exist"
  "missing anchor:[x](docs/a.md#no-such-heading):1:README.md:4: docs/a.md#no-such-heading: no heading in docs/a.md has the anchor #no-such-heading"
  "missing anchor here:[x](#titel):1:README.md:4: #titel: no heading in README.md has the anchor #titel"
)
for link_case in "${link_cases[@]}"; do
  IFS=: read -r name extra expected_status expected_output <<<"$link_case"
  fixture="$work/links-${name// /-}"
  docs_fixture "$fixture" "$extra"
  status=0
  output="$("$here/check_links.py" --root "$fixture" 2>&1)" || status=$?
  problems=()
  ((status == expected_status)) || problems+=("status $status, not $expected_status: $output")
  [[ -z "$expected_output" || "$output" == *"$expected_output"* ]] ||
    problems+=("does not say \"$expected_output\": $output")
  check "link checker, $name" "${problems[@]}"
done

# The project's own Markdown: every relative link and anchor resolves.
status=0
output="$("$here/check_links.py" 2>&1)" || status=$?
problems=()
((status == 0)) || problems+=("$output")
check "links and anchors of the project's Markdown" "${problems[@]}"

if ((failed)); then
  echo "test_scripts: FAILED" >&2
  exit 1
fi
echo "test_scripts: test_all.sh checks passed"
