# Writes build_constants.h from the cache values of the root build (origins, extra CA, updater key).

set(KCRM_GENERATED_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${KCRM_GENERATED_DIR}/config")

# Emits the bytes of a file as a comma-separated list of hex literals into OUT_VAR.
function(kcrm_file_as_byte_list file out_var)
  file(READ "${file}" _hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  set(${out_var} "${_bytes}" PARENT_SCOPE)
endfunction()

# Reads a deployment file named by a cache value into OUT_VAR as a byte list (empty when unset).
function(kcrm_embed_deployment_file cache_name out_var)
  set(_file "${${cache_name}}")
  set(_bytes "")
  if(NOT "${_file}" STREQUAL "")
    if(NOT EXISTS "${_file}")
      message(FATAL_ERROR "${cache_name}: ${_file} is missing: run `bash scripts/state.sh` first")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_file}")
    kcrm_file_as_byte_list("${_file}" _bytes)
  endif()
  set(${out_var} "${_bytes}" PARENT_SCOPE)
endfunction()

if(NOT "${KCRM_EXTRA_CA_FILE}" STREQUAL "" AND NOT KCRM_PROFILE STREQUAL "dev")
  message(FATAL_ERROR "KCRM_EXTRA_CA_FILE is for the dev profile only: release trusts public roots only")
endif()
kcrm_embed_deployment_file(KCRM_EXTRA_CA_FILE KCRM_EXTRA_CA_BYTES)
kcrm_embed_deployment_file(KCRM_UPDATER_PUBKEY_FILE KCRM_UPDATER_PUBKEY_BYTES)

foreach(_origin KCRM_CRM_API_ORIGIN KCRM_WEB_CRM_ORIGIN KCRM_SITE_ORIGIN)
  if(NOT "${${_origin}}" MATCHES "^https://[^/?#]+$")
    message(FATAL_ERROR "${_origin} must be an https origin without a trailing slash, got '${${_origin}}'")
  endif()
endforeach()

if(KCRM_AUTOMATION)
  set(KCRM_AUTOMATION_VALUE "Automation::Enabled")
else()
  set(KCRM_AUTOMATION_VALUE "Automation::Disabled")
endif()

configure_file("${CMAKE_CURRENT_SOURCE_DIR}/config/build_constants.h.in"
               "${KCRM_GENERATED_DIR}/config/build_constants.h" @ONLY)
