# The build settings, the maker's hosts and the family's keyring service,
# reach the code as constants of <talvo_settings/build_settings.h>.
set(TALVO_PANEL_HOST "app.talvo.io" CACHE STRING "Host of the panel and of the sign-in server")
set(TALVO_MAKER_HOST "hub.talvo.io" CACHE STRING "Second fixed host of the maker admitted by the grants")
set(TALVO_VAULT_SERVICE "io.talvo.desktop.signin" CACHE STRING "Keyring service shared by the family of shells")
string(REGEX REPLACE "^[^.]*\\.(.*)$" "\\1" TALVO_MAKER_DOMAIN "${TALVO_PANEL_HOST}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/talvo_settings/build_settings.h @ONLY)
add_library(talvo_settings INTERFACE)
target_include_directories(talvo_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
