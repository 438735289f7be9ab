# 32-bit Windows, the launcher's release target. Built here, run on Windows.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ORVANTIS_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
