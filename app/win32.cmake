# The launcher on Windows: OrvantisDemo.exe, a GUI program with a wide-character
# entry point, its icon, version and manifest as resources, and no DLL beyond
# Windows' own.
add_executable(OrvantisDemo WIN32 main_win32.cpp start_window_win32.cpp orvantis_demo.rc)
target_include_directories(OrvantisDemo PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                                ${PROJECT_SOURCE_DIR}/assets)
target_link_libraries(OrvantisDemo PRIVATE orvantis_start_sequence orvantis_app_folder
                                           orvantis_assets orvantis_win32_text orvantis_warnings
                                           comctl32 ole32 oleaut32 uuid)
target_link_options(OrvantisDemo PRIVATE -municode)
set_source_files_properties(orvantis_demo.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/OrvantisDemo.manifest;${PROJECT_SOURCE_DIR}/assets/icon.ico;${CMAKE_CURRENT_SOURCE_DIR}/resource_ids.h")
set_target_properties(OrvantisDemo PROPERTIES OUTPUT_NAME OrvantisDemo
                                              RUNTIME_OUTPUT_DIRECTORY ${ORVANTIS_RUN_FOLDER})
