# What scripts/release.sh relies on.

# The project version, for the release's file names.
file(WRITE ${PROJECT_BINARY_DIR}/orvantis_version.txt "${PROJECT_VERSION}\n")

# Binaries that are the same wherever and whenever they are built: no source or
# build folder in them, and (on Windows) the PE header's time stamp taken from
# SOURCE_DATE_EPOCH, which Debian's mingw-w64 linker reads, instead of the clock.
option(ORVANTIS_REPRODUCIBLE "Leave build folders and build times out of the binaries" OFF)
if(ORVANTIS_REPRODUCIBLE)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
  if(WIN32)
    add_link_options(-Wl,--insert-timestamp)
  endif()
endif()
