# The launcher on Windows: OrvantisDemo.exe, a GUI program with a wide-character
# entry point, its icon, version and manifest as resources, and no DLL beyond
# Windows' own.

# The start window, apart from the program so that tests can create it.
# Form1 and its pieces: the resolution and frame sizing, the picture, the fonts.
add_library(orvantis_start_window_win32 STATIC start_window_win32.cpp dpi_win32.cpp
                                               picture_win32.cpp font_pair_win32.cpp)
target_include_directories(orvantis_start_window_win32 PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(orvantis_start_window_win32
                      PUBLIC orvantis_start_sequence orvantis_window_layout
                      PRIVATE orvantis_win32_text orvantis_warnings comctl32 ole32 oleaut32 uuid)

add_executable(OrvantisDemo WIN32 main_win32.cpp orvantis_demo.rc)
target_include_directories(OrvantisDemo PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                                ${PROJECT_SOURCE_DIR}/assets)
target_link_libraries(OrvantisDemo PRIVATE orvantis_start_window_win32 orvantis_start_sequence
                                           orvantis_app_folder orvantis_dll_search
                                           orvantis_assets orvantis_win32_text orvantis_warnings
                                           comctl32 ole32 oleaut32 uuid)
target_link_options(OrvantisDemo PRIVATE -municode)
set_source_files_properties(orvantis_demo.rc PROPERTIES OBJECT_DEPENDS
  "${PROJECT_SOURCE_DIR}/assets/icon.ico;${CMAKE_CURRENT_SOURCE_DIR}/resource_ids.h")
set_target_properties(OrvantisDemo PROPERTIES OUTPUT_NAME OrvantisDemo
                                              RUNTIME_OUTPUT_DIRECTORY ${ORVANTIS_RUN_FOLDER})

# The version resource and the manifest's version come from the project version. Its numbers are written
# without leading zeros, which the resource compiler reads as octal ("08" of
# "1.08" is a bad octal number to it).
foreach(part MAJOR MINOR PATCH TWEAK)
  set(ORVANTIS_VERSION_${part} 0)
  if(NOT "${PROJECT_VERSION_${part}}" STREQUAL "")
    math(EXPR ORVANTIS_VERSION_${part} "${PROJECT_VERSION_${part}} + 0")
  endif()
endforeach()
# The manifest's assemblyIdentity carries the same four numbers.
configure_file(orvantis_version.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/orvantis_version.h @ONLY)
configure_file(OrvantisDemo.manifest.in ${CMAKE_CURRENT_BINARY_DIR}/generated/OrvantisDemo.manifest
               @ONLY)
target_include_directories(OrvantisDemo PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
set_property(SOURCE orvantis_demo.rc APPEND PROPERTY OBJECT_DEPENDS
             ${CMAKE_CURRENT_BINARY_DIR}/generated/orvantis_version.h
             ${CMAKE_CURRENT_BINARY_DIR}/generated/OrvantisDemo.manifest)

if(ORVANTIS_BUILD_BENCHMARKS)
  # The same program, built to time its own start-up for bench/run.sh: it writes
  # the time from its entry to the end of its first paint, then ends. Never shipped.
  add_executable(bench_startup_launcher WIN32 main_win32.cpp orvantis_demo.rc)
  target_include_directories(bench_startup_launcher PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                             ${PROJECT_SOURCE_DIR}/assets ${CMAKE_CURRENT_BINARY_DIR}/generated)
  target_compile_definitions(bench_startup_launcher PRIVATE ORVANTIS_STARTUP_BENCH)
  target_link_libraries(bench_startup_launcher PRIVATE orvantis_start_window_win32
                        orvantis_start_sequence orvantis_app_folder orvantis_dll_search
                        orvantis_assets orvantis_win32_text orvantis_warnings comctl32 ole32 oleaut32 uuid)
  target_link_options(bench_startup_launcher PRIVATE -municode)
  set_target_properties(bench_startup_launcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                          ${CMAKE_BINARY_DIR}/bench)
endif()
