# The build settings reach the code as constants of <talvo_settings/build_settings.h>.
string(REGEX REPLACE "^[^.]*\\.(.*)$" "\\1" TALVO_MAKER_DOMAIN "${TALVO_PANEL_HOST}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/talvo_settings/build_settings.h @ONLY)
add_library(talvo_settings INTERFACE)
target_include_directories(talvo_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
