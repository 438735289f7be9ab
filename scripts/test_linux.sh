#!/usr/bin/env bash
# Builds the dev preset (sanitizers, warnings as errors) and runs its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev
cmake --build --preset dev -j "$(nproc)"
ctest --preset dev -j "$(nproc)"
