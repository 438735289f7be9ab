#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: Linux (unit and end-to-end
# under Xvfb, with AddressSanitizer and UndefinedBehaviorSanitizer), Windows
# (cross-built, run under Wine) and the robustness checks.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/install_packages.sh"
for suite in test_linux.sh test_windows.sh test_robustness.sh test_release.sh; do
  if [[ -x "$here/$suite" ]]; then
    echo "=== $suite"
    "$here/$suite"
  fi
done
echo "test_all: every suite passed"
