#include <talvo_rules/init_script.h>

#include <embedded/panel_init_script.h>
#include <talvo_settings/build_settings.h>

namespace talvo {

std::string main_window_script(std::string_view start_address, std::string_view boot_language) {
  return "window.__TV_PANEL_URL=" + quoted_literal(start_address) +
         ";\nwindow.__TV_BOOT_LANG=" + quoted_literal(boot_language) + ";\n" +
         std::string(embedded::panel_init_script);
}

std::string panel_window_script() {
  return "window.__TV_PANEL_URL=" + quoted_literal(settings::PANEL_URL) + ";\n" +
         std::string(embedded::panel_init_script);
}

}  // namespace talvo
