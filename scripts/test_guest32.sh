#!/usr/bin/env bash
# Runs the shipped 32-bit OrvantisDemo.exe for real: builds the windows-x86 preset,
# builds (or finds cached) a small Debian guest with 32-bit Wine, boots it under
# qemu and turns what it reports into CTest results: the 32-bit unit tests and the
# end-to-end cases of the real window. Needs root (the guest is made with
# debootstrap). The guest is cached outside the clone; see tests/guest32/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_packages.sh

cmake --preset windows-x86
cmake --build --preset windows-x86 -j "$(nproc)"

# The guest's folder is the last line the builder prints.
guest="$(tests/guest32/build_image.sh | tail -n 1)"
echo "test_guest32: guest in $guest"
cmake -S tests/guest32 -B build/guest32 -DORVANTIS_WINDOWS_X86_BUILD="$PWD/build/windows-x86" \
  -DORVANTIS_GUEST32_IMAGE="$guest"
ctest --test-dir build/guest32 --output-on-failure
