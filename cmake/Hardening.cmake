# Hardening of every binary this project builds: the one place for these flags.
# Included from the top-level CMakeLists.txt before any target, so the launcher,
# the libraries linked into it and the tests that run that code share them.
#
# Linux: what dpkg-buildflags gives a Debian package with hardening=+all:
#   -fstack-protector-strong, -D_FORTIFY_SOURCE=2 (optimised builds only: glibc
#   warns without optimisation), -Wformat -Werror=format-security,
#   -fcf-protection, PIE, -Wl,-z,relro,-z,now; and -fstack-clash-protection,
#   which hardening-check looks for too.
#   The CET notes (IBT, SHSTK) cannot reach the executable on Debian 12: its start
#   files (crt1.o, crti.o) carry none, and the linker keeps a note only when every
#   input has it. -fcf-protection is kept so that our own code is ready for it.
#
# Windows (mingw-w64): -fstack-protector-strong with GCC's libssp linked
#   statically (the toolchain links with -static), so the exe still needs only
#   Windows' own DLLs; -D_FORTIFY_SOURCE=2 in optimised builds (mingw-w64's
#   headers check with libssp's helpers); ASLR (--dynamicbase, with the
#   relocations kept, and --high-entropy-va on 64-bit), DEP (--nxcompat) and
#   --tsaware. -fcf-protection is left out: Windows does not use the IBT marks,
#   and its shadow stack needs a linker flag that binutils 2.40 does not offer;
#   -fstack-clash-protection too: Windows probes each new stack page itself.

include_guard(GLOBAL)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
# The link step needs the flag too: it is what pulls in libssp on mingw-w64.
add_link_options(-fstack-protector-strong)

if(WIN32)
  add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -Wl,--tsaware -Wl,--enable-reloc-section)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(-Wl,--high-entropy-va)
  endif()
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_compile_options(-fcf-protection -fstack-clash-protection)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  # Position-independent code everywhere, and -pie for executables (policy
  # CMP0083 is NEW under cmake_minimum_required 3.25).
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(OUTPUT_VARIABLE orvantis_pie_message LANGUAGES CXX)
  if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(FATAL_ERROR "the linker cannot make position-independent executables:\n"
                        "${orvantis_pie_message}")
  endif()
endif()
