# The desktop client: platform layer (interfaces, Linux backends, test doubles), tray, command
# router, the application icon and the kalderovin-crm executable. Included from native/CMakeLists.txt.

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(DBUSMENU REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4)
pkg_check_modules(LIBNOTIFY REQUIRED IMPORTED_TARGET libnotify)

# ---- platform: single instance (POSIX only, tested without a display) ---------------------------
add_library(kcrm_single_instance STATIC platform/linux/single_instance_unix.cc)
target_link_libraries(kcrm_single_instance PUBLIC kcrm_base nlohmann_json::nlohmann_json Threads::Threads)

# ---- platform: the heap settings the host starts with (no toolkit) ------------------------------
add_library(kcrm_heap_settings STATIC platform/linux/heap_settings.cc)
target_link_libraries(kcrm_heap_settings PUBLIC kcrm_base)

# ---- tray menu, activation, close-to-tray ------------------------------------------------------
add_library(kcrm_tray STATIC tray/activation.cc tray/tray_menu.cc)
target_link_libraries(kcrm_tray PUBLIC kcrm_base nlohmann_json::nlohmann_json)

# ---- command line of kalderovin-crm -------------------------------------------------------------
add_library(kcrm_command_line STATIC app/command_line.cc)
target_link_libraries(kcrm_command_line PUBLIC kcrm_base)

# ---- command router ----------------------------------------------------------------------------
add_library(kcrm_router STATIC app/command_router.cc)
target_link_libraries(kcrm_router PUBLIC kcrm_tray kcrm_app_core nlohmann_json::nlohmann_json)

# ---- navigation policy of the web view (no toolkit) ---------------------------------------------
add_library(kcrm_navigation STATIC platform/navigation_policy.cc)
target_link_libraries(kcrm_navigation PUBLIC kcrm_base)

# ---- where page downloads are saved: file names and target paths (no toolkit) -------------------
add_library(kcrm_download_target STATIC platform/download_target.cc)
target_link_libraries(kcrm_download_target PUBLIC kcrm_base)

# ---- GTK 3 + WebKitGTK 4.1 backends ------------------------------------------------------------
add_library(kcrm_platform_gtk STATIC
  platform/linux/gtk_shell.cc
  platform/linux/gtk_downloads.cc
  platform/linux/gtk_icon.cc
  platform/linux/status_notifier_tray.cc
  platform/linux/libnotify_notifier.cc
  platform/linux/gio_opener.cc
  platform/linux/host_certificate.cc
  platform/linux/jsc_value_from_json.cc)
target_link_libraries(kcrm_platform_gtk PUBLIC kcrm_base kcrm_navigation kcrm_download_target nlohmann_json::nlohmann_json
  PRIVATE PkgConfig::GTK3 PkgConfig::WEBKITGTK PkgConfig::DBUSMENU PkgConfig::LIBNOTIFY Threads::Threads)
# GtkStatusIcon, the tray of desktops without an indicator host, is deprecated in GTK 3.
target_compile_options(kcrm_platform_gtk PRIVATE -Wno-deprecated-declarations)

# ---- application icon, drawn at build time -----------------------------------------------------
add_executable(kcrm_icon_gen app/icon/icon_gen.cc)
# The generator runs during the build: keep sanitizers out of it.
target_compile_options(kcrm_icon_gen PRIVATE -fno-sanitize=all)
target_link_options(kcrm_icon_gen PRIVATE -fno-sanitize=all)
set(_icon_cpp "${CMAKE_CURRENT_BINARY_DIR}/generated/app_icon.cc")
add_custom_command(OUTPUT "${_icon_cpp}" COMMAND kcrm_icon_gen "${_icon_cpp}" DEPENDS kcrm_icon_gen
  COMMENT "Drawing the application icon" VERBATIM)
add_library(kcrm_app_icon STATIC "${_icon_cpp}")
target_include_directories(kcrm_app_icon PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kcrm_app_icon PUBLIC kcrm_base nlohmann_json::nlohmann_json)

# ---- the script the own page gets at document start ---------------------------------------------
add_library(kcrm_page_scripts STATIC app/page_scripts.cc)
target_link_libraries(kcrm_page_scripts PUBLIC kcrm_base PRIVATE nlohmann_json::nlohmann_json PkgConfig::SODIUM)

# ---- kalderovin-crm ----------------------------------------------------------------------------
set(KCRM_CLIENT_SOURCES
  app/main.cc
  app/automation_hooks.cc
  app/desktop_host.cc
  app/host_services.cc
  app/start_marks.cc)
set(KCRM_CLIENT_LIBS kcrm_command_line kcrm_platform_name kcrm_page_scripts kcrm_router kcrm_tray kcrm_single_instance
  kcrm_heap_settings
  kcrm_platform_gtk kcrm_app_icon kcrm_config kcrm_app_core kcrm_update kcrm_relay kcrm_vault kcrm_platform_credentials
  Threads::Threads)
add_executable(kalderovin-crm ${KCRM_CLIENT_SOURCES})
target_link_libraries(kalderovin-crm PRIVATE ${KCRM_CLIENT_LIBS})

# The same client one patch release later, for the update journey: the release that an update
# installs and that then reports its own, newer version. Its identity object comes first, so the
# linker never takes the one of kcrm_config.
if(KCRM_BUILD_TESTS)
  math(EXPR _next_patch "${PROJECT_VERSION_PATCH} + 1")
  add_library(kcrm_identity_next OBJECT config/identity.cc)
  target_compile_definitions(kcrm_identity_next PRIVATE KCRM_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    KCRM_VERSION_MINOR=${PROJECT_VERSION_MINOR} KCRM_VERSION_PATCH=${_next_patch})
  add_executable(kalderovin-crm-next ${KCRM_CLIENT_SOURCES} $<TARGET_OBJECTS:kcrm_identity_next>)
  target_link_libraries(kalderovin-crm-next PRIVATE ${KCRM_CLIENT_LIBS})
endif()

# A fake StatusNotifierWatcher for a private D-Bus session: the journeys and the desktop benchmarks
# start it so that the client finds a tray host there (built with or without the test suites).
add_library(kcrm_fake_tray_watcher_lib STATIC tests/support/fake_status_notifier_watcher.cc)
target_include_directories(kcrm_fake_tray_watcher_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_link_libraries(kcrm_fake_tray_watcher_lib PUBLIC PkgConfig::GTK3)
add_executable(kcrm_fake_tray_watcher tests/support/fake_tray_watcher_main.cc)
target_link_libraries(kcrm_fake_tray_watcher PRIVATE kcrm_fake_tray_watcher_lib)

if(KCRM_BUILD_TESTS)
  add_executable(kcrm_desktop_tests
    tests/command_router_test.cc
    tests/tray_test.cc
    tests/single_instance_test.cc
    tests/navigation_policy_test.cc
    tests/download_target_test.cc
    tests/command_line_test.cc
    tests/heap_settings_test.cc)
  target_link_libraries(kcrm_desktop_tests PRIVATE kcrm_command_line kcrm_router kcrm_tray kcrm_single_instance kcrm_config kcrm_navigation
    kcrm_download_target kcrm_heap_settings
    GTest::gtest_main Threads::Threads)
  gtest_discover_tests(kcrm_desktop_tests DISCOVERY_TIMEOUT 60)

  # The tray icon on a private D-Bus session with the fake StatusNotifierWatcher.
  add_executable(kcrm_status_notifier_tests tests/status_notifier_tray_test.cc)
  target_link_libraries(kcrm_status_notifier_tests PRIVATE kcrm_platform_gtk kcrm_tray kcrm_fake_tray_watcher_lib
    PkgConfig::DBUSMENU GTest::gtest_main)
  add_test(NAME status_notifier_tray_tests
    COMMAND dbus-run-session -- env -u DISPLAY NO_AT_BRIDGE=1 $<TARGET_FILE:kcrm_status_notifier_tests>)

  add_executable(kcrm_start_marks_tests tests/start_marks_test.cc app/start_marks.cc)
  target_link_libraries(kcrm_start_marks_tests PRIVATE kcrm_base nlohmann_json::nlohmann_json GTest::gtest_main)
  gtest_discover_tests(kcrm_start_marks_tests DISCOVERY_TIMEOUT 60)

  # Needs no display: a TLS handshake with the loopback test server on a GLib main loop.
  add_executable(kcrm_host_certificate_tests tests/host_certificate_test.cc)
  target_link_libraries(kcrm_host_certificate_tests PRIVATE kcrm_platform_gtk kcrm_test_support PkgConfig::GTK3
    GTest::gtest_main)
  gtest_discover_tests(kcrm_host_certificate_tests DISCOVERY_TIMEOUT 60)

  # Needs no display: a bare JavaScriptCore context.
  add_executable(kcrm_jsc_bridge_tests tests/jsc_value_from_json_test.cc tests/page_scripts_test.cc)
  target_link_libraries(kcrm_jsc_bridge_tests PRIVATE kcrm_platform_gtk kcrm_page_scripts PkgConfig::WEBKITGTK GTest::gtest_main)
  gtest_discover_tests(kcrm_jsc_bridge_tests DISCOVERY_TIMEOUT 60)
endif()
