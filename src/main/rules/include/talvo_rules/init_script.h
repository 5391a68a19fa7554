// The initialization scripts of panel windows: the panel script behind
// assignments of its page globals.
#pragma once

#include <string>
#include <string_view>

namespace talvo {

// The main window's script: __TV_PANEL_URL and __TV_BOOT_LANG, then the panel script.
std::string main_window_script(std::string_view start_address, std::string_view boot_language);

// A further panel window's script: __TV_PANEL_URL holding PANEL_URL, then the panel script.
std::string panel_window_script();

}  // namespace talvo
