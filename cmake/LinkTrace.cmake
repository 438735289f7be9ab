# What the linker really took into a program, for the release's notices and SBOM
# (scripts/release_contents.py reads it). GNU ld's map file names every object it
# loaded and every archive member it pulled in, on Linux and for mingw-w64 alike,
# so a library added to the link later shows up there without any list to edit.
# The map is written beside the build, never into the program: the program's bytes
# do not change.
option(ORVANTIS_LINK_TRACE "Write a link map of each shipped program into link-maps/"
       ${ORVANTIS_REPRODUCIBLE})

set(ORVANTIS_LINK_MAP_FOLDER ${PROJECT_BINARY_DIR}/link-maps)

function(orvantis_trace_link target)
  if(NOT ORVANTIS_LINK_TRACE)
    return()
  endif()
  file(MAKE_DIRECTORY ${ORVANTIS_LINK_MAP_FOLDER})
  target_link_options(${target} PRIVATE LINKER:-Map=${ORVANTIS_LINK_MAP_FOLDER}/${target}.map)
endfunction()
