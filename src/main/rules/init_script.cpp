/*
 * Builds JavaScript source from assignments of page globals followed by the embedded panel script.
 * The assignments come first so that the globals are set when the panel script runs, and
 * quoted_literal turns each value into a JavaScript string.
 */
#include <talvo_rules/init_script.h>

#include <embedded/panel_init_script.h>
#include <talvo_settings/build_settings.h>
#include <talvo_text/text.h>

namespace talvo {

std::string main_window_script(std::string_view start_address, std::string_view boot_language) {
  return "window.__TV_PANEL_URL=" +
         text::quoted_literal(start_address, text::LiteralFor::JavaScript) +
         ";\nwindow.__TV_BOOT_LANG=" +
         text::quoted_literal(boot_language, text::LiteralFor::JavaScript) + ";\n" +
         std::string(embedded::panel_init_script);
}

std::string panel_window_script() {
  return "window.__TV_PANEL_URL=" +
         text::quoted_literal(settings::PANEL_URL, text::LiteralFor::JavaScript) + ";\n" +
         std::string(embedded::panel_init_script);
}

}  // namespace talvo
