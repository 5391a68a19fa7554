# The bare WebKitGTK window (bench/bare_webview.c): the end-to-end set-up's
# self-test page loader and the baseline of the whole-process benchmarks.
# Included by tests/ and bench/; whichever comes first defines the target.
if(NOT TARGET bare_webview)
  pkg_check_modules(BARE_WEBVIEW_DEPS REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  add_executable(bare_webview ${CMAKE_SOURCE_DIR}/bench/bare_webview.c)
  target_link_libraries(bare_webview PRIVATE PkgConfig::BARE_WEBVIEW_DEPS)
  set_target_properties(bare_webview PROPERTIES C_STANDARD 11 RUNTIME_OUTPUT_DIRECTORY
                                                                ${CMAKE_BINARY_DIR}/bench)
endif()
