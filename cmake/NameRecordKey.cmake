# The record key's form, in one place for the build and for scripts/release.sh:
#   include(cmake/NameRecordKey.cmake)      in CMakeLists.txt: the check below;
#   cmake -P cmake/NameRecordKey.cmake      prints what is wrong with the key in the
#                                           environment's ORVANTIS_NAME_RECORD_KEY
#                                           (the default key included), or nothing.
set(ORVANTIS_DEFAULT_NAME_RECORD_KEY "orva-demokey")

# Sets `fault` to what is wrong with `key`, or to "": the key is four lower-case
# letters, a hyphen and seven lower-case letters.
function(orvantis_name_record_key_fault key fault)
  if(key MATCHES "^[a-z][a-z][a-z][a-z]-[a-z][a-z][a-z][a-z][a-z][a-z][a-z]$")
    set(${fault} "" PARENT_SCOPE)
  else()
    string(CONCAT message "ORVANTIS_NAME_RECORD_KEY must be four lower-case letters, a hyphen "
                          "and seven lower-case letters, not \"${key}\"")
    set(${fault} "${message}" PARENT_SCOPE)
  endif()
endfunction()

function(orvantis_check_name_record_key key)
  orvantis_name_record_key_fault("${key}" fault)
  if(fault)
    message(FATAL_ERROR "${fault}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  orvantis_name_record_key_fault("$ENV{ORVANTIS_NAME_RECORD_KEY}" fault)
  if(NOT fault AND "$ENV{ORVANTIS_NAME_RECORD_KEY}" STREQUAL ORVANTIS_DEFAULT_NAME_RECORD_KEY)
    string(CONCAT fault "ORVANTIS_NAME_RECORD_KEY is the default key, which the real main "
                        "program cannot read; a demo build is made with --demo-key")
  endif()
  if(fault)
    message(NOTICE "${fault}")
  endif()
endif()
