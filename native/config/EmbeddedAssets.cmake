# The web UI's build output, packed into a perfect-hash table of Brotli-compressed assets.

add_subdirectory("${PROJECT_SOURCE_DIR}/tools" "${PROJECT_BINARY_DIR}/tools")

set(_ui_root "${PROJECT_SOURCE_DIR}/ui")
if(EXISTS "${_ui_root}/package.json")
  set(KCRM_UI_DIST_DIR "${PROJECT_BINARY_DIR}/ui-dist")
  file(GLOB_RECURSE _ui_sources CONFIGURE_DEPENDS
    "${_ui_root}/core/*" "${_ui_root}/shell/*" "${_ui_root}/shared/*" "${_ui_root}/screens/*"
    "${_ui_root}/styles/*" "${_ui_root}/assets/*" "${_ui_root}/public/*" "${_ui_root}/src/*")
  file(GLOB _ui_top CONFIGURE_DEPENDS "${_ui_root}/*.html" "${_ui_root}/*.json" "${_ui_root}/*.ts"
    "${_ui_root}/*.mjs" "${_ui_root}/*.js")
  set(_stamp "${PROJECT_BINARY_DIR}/ui-dist.stamp")
  # The bundle gets the build's origins (checked in BuildConstants.cmake); the file changes, and
  # the UI is built again, only when one of them does.
  set(_ui_origins "${PROJECT_BINARY_DIR}/ui-origins.txt")
  file(CONFIGURE OUTPUT "${_ui_origins}" CONTENT
    "${KCRM_CRM_API_ORIGIN}\n${KCRM_WEB_CRM_ORIGIN}\n${KCRM_SITE_ORIGIN}\n")
  find_program(NPM_PROGRAM npm REQUIRED)
  add_custom_command(
    OUTPUT "${_stamp}"
    COMMAND "${CMAKE_COMMAND}" -E env
            "KCRM_CRM_API_ORIGIN=${KCRM_CRM_API_ORIGIN}"
            "KCRM_WEB_CRM_ORIGIN=${KCRM_WEB_CRM_ORIGIN}"
            "KCRM_SITE_ORIGIN=${KCRM_SITE_ORIGIN}"
            "${NPM_PROGRAM}" --prefix "${_ui_root}" run build -- --outDir "${KCRM_UI_DIST_DIR}" --emptyOutDir
    COMMAND "${CMAKE_COMMAND}" -E touch "${_stamp}"
    DEPENDS ${_ui_sources} ${_ui_top} "${_ui_origins}"
    COMMENT "Building the web UI"
    VERBATIM)
  set(KCRM_UI_DIST_DEPENDS "${_stamp}")
else()
  # No web UI project yet: embed the placeholder page.
  set(KCRM_UI_DIST_DIR "${CMAKE_CURRENT_SOURCE_DIR}/config/placeholder-ui")
  file(GLOB_RECURSE KCRM_UI_DIST_DEPENDS CONFIGURE_DEPENDS "${KCRM_UI_DIST_DIR}/*")
endif()

# kcrm_embed_assets(<target> <dir> <symbol> DEPENDS <files...>)
# Creates a static library exposing `const kcrm::config::AssetTableData& kcrm::config::<symbol>()`.
function(kcrm_embed_assets target dir symbol)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/generated/${symbol}.cc")
  add_custom_command(
    OUTPUT "${_out}"
    COMMAND kcrm_asset_pack "${dir}" "${_out}" "${symbol}"
    DEPENDS kcrm_asset_pack ${ARG_DEPENDS}
    COMMENT "Packing assets of ${dir}"
    VERBATIM)
  add_library(${target} STATIC "${_out}")
  target_link_libraries(${target} PUBLIC kcrm_assets)
endfunction()
