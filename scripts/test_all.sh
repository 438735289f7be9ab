#!/usr/bin/env bash
# Installs what is needed, runs the linters, then builds and runs every test:
# Linux (unit and end-to-end under Xvfb, with AddressSanitizer and
# UndefinedBehaviorSanitizer), Windows (cross-built, run under Wine), the
# robustness checks, the release, the README's run command and the 32-bit exe in
# an emulated machine.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# One suite a line, each a script beside this one.
suites=(
  test_scripts.sh
  test_lint.sh
  test_linux.sh
  test_windows.sh
  test_robustness.sh
  test_release.sh
  test_run_demo.sh
  test_guest32.sh
)
# A suite that is missing or cannot run is a failure, found before the long runs.
unusable=()
for suite in "${suites[@]}"; do
  [[ -f "$here/$suite" && -x "$here/$suite" ]] || unusable+=("$suite")
done
if ((${#unusable[@]} > 0)); then
  echo "test_all: missing or not executable in $here: ${unusable[*]}" >&2
  exit 1
fi
"$here/install_packages.sh"
for suite in "${suites[@]}"; do
  echo "=== $suite"
  "$here/$suite"
done
echo "test_all: every suite passed"
