#!/usr/bin/env bash
# Cross-builds the Windows launcher with mingw-w64 and tests it under Wine:
#   windows-x86  the 32-bit release OrvantisDemo.exe: built, and checked to be a
#                PE32 image that needs only Windows' own DLLs;
#   windows-x64  the same code for the 64-bit Wine loader: unit tests and the
#                end-to-end tests of the real window (each on an Xvfb of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

# The Wine prefix is made once and kept in build/wineprefix.
export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A first Wine program makes the prefix; the tests would only fail later without it.
timeout 900 scripts/wine64_run.sh cmd /c exit 0 >/dev/null 2>&1 ||
  echo "test_windows: the first Wine program, which makes $WINEPREFIX, failed or took over 900 s (status $?)" >&2
source scripts/wine_prefix.sh
wine_find_loader  # sets wine_server

for preset in windows-x86 windows-x64; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
done

exe=build/windows-x86/bin/OrvantisDemo.exe
echo "=== $exe"
headers="$(i686-w64-mingw32-objdump -p "$exe")"
grep -E "^(Magic|Subsystem)" <<<"$headers"
grep -q "^Magic.*(PE32)$" <<<"$headers" || { echo "$exe is not a PE32 image" >&2; exit 1; }
grep -q "Subsystem.*(Windows GUI)" <<<"$headers" || { echo "$exe is not a GUI program" >&2; exit 1; }
# Which DLLs it may import is windows_hardening.py's to check (tests/release/windows_dlls.py).
grep "DLL Name:" <<<"$headers" | awk '{print "  needs " $3}'
# The DPI functions of Windows 8.1 and 10 are looked up at run time: imported, any
# one of them would keep the exe from loading on Windows 7.
imports="$(awk '/DLL Name:/ {in_dll = 1; next} /^\s*$/ {in_dll = 0} in_dll && NF >= 2 && $1 ~ /^[0-9a-f]+$/ {print $NF}' <<<"$headers")"
newer_dpi="^(GetDpiFor.*|.*ForDpi|.*DpiAwareness.*|.*DpiFromDpiAwarenessContext|EnableNonClientDpiScaling|.*PerMonitorDPI)$"
if newer="$(grep -E "$newer_dpi" <<<"$imports")"; then
  echo "$exe imports DPI functions that Windows 7 lacks: $newer" >&2
  exit 1
fi
echo "  imports $(wc -l <<<"$imports") functions, none of the newer DPI ones"
grep -aq "<dpiAwareness [^>]*>PerMonitorV2" "$exe" || { echo "$exe is not per-monitor v2 aware" >&2; exit 1; }
grep -aq "<longPathAware [^>]*>true</longPathAware>" "$exe" || { echo "$exe is not long-path aware" >&2; exit 1; }
! grep -aq requestedExecutionLevel "$exe" || { echo "$exe requests an execution level" >&2; exit 1; }
ls -l build/windows-x86/bin/OrvantisDemo.exe build/windows-x64/bin/OrvantisDemo.exe
# ASLR, DEP, tsaware, relocations, sections, imports, manifest and stack protector.
/usr/bin/python3 tests/release/windows_hardening.py build/windows-x86/bin/OrvantisDemo.exe \
  build/windows-x64/bin/OrvantisDemo.exe

# A server that stays up while the tests run spares every test program the start-up
# of its own. It ends by itself 10 s after the last Wine program of the prefix has
# gone (the first program starts that count); it is not killed, since another run
# may be using the same prefix.
timeout 60 "$wine_server" -p10 2>/dev/null || true  # one is running already: it serves as well
timeout 120 scripts/wine64_run.sh cmd /c exit 0 >/dev/null 2>&1 ||
  echo "test_windows: a Wine program to start the count of the kept server failed or took over 120 s (status $?)" >&2
trap 'timeout 60 "$wine_server" -w ||
  echo "test_windows: the Wine server of $WINEPREFIX still serves another run after 60 s" >&2' EXIT
ctest --preset windows-x64 -j "$jobs"
