# 32-bit Windows, the launcher's release target. Built here; run on Windows or in the
# 32-bit test guest (tests/guest32).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ORVANTIS_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# The tests run under a 32-bit Wine, which maps the Linux root to drive Z:; tests
# that hand a build path to the Windows programs put this in front of it.
set(ORVANTIS_WINDOWS_PATH_PREFIX "Z:")
