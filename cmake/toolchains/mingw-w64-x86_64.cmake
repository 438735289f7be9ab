# 64-bit Windows: the same code as the release target, built to run here under
# the 64-bit Wine loader, which also runs its tests.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(ORVANTIS_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine64_run.sh)
# Wine maps the Linux root to drive Z:; tests that hand a build path to the
# Windows programs put this in front of it.
set(ORVANTIS_WINDOWS_PATH_PREFIX "Z:")
