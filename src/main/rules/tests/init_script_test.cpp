/*
 * Checks the generated scripts first as exact text, then by running them in a JavaScript context
 * and reading the globals back. The text comparison pins the escaping and the order of the parts;
 * the run shows that escaped values come back unchanged.
 */
#include <talvo_rules/init_script.h>

#include <gtest/gtest.h>

#include <string>

#include <embedded/panel_init_script.h>
#include <talvo_settings/build_settings.h>

#include "js_context.h"

namespace talvo {
namespace {

TEST(InitScripts, MainWindowScriptPrefixesTheStartAddressAndBootLanguage) {
  const std::string script(embedded::panel_init_script);
  // The address holds a quote and a backslash, and each must come out with a backslash in front of
  // it.
  EXPECT_EQ(main_window_script("https://app.talvo.io/app/hvac?a=\"b\\", "fa"),
            "window.__TV_PANEL_URL=\"https://app.talvo.io/app/hvac?a=\\\"b\\\\\";\n"
            "window.__TV_BOOT_LANG=\"fa\";\n" +
                script);
  // The upper-case scheme must pass through as given, and an empty language still gets its
  // assignment.
  EXPECT_EQ(main_window_script("HTTPS://app.talvo.io/", ""),
            "window.__TV_PANEL_URL=\"HTTPS://app.talvo.io/\";\n"
            "window.__TV_BOOT_LANG=\"\";\n" +
                script);
}

TEST(InitScripts, PanelWindowScriptHoldsThePanelAddress) {
  EXPECT_EQ(panel_window_script(), "window.__TV_PANEL_URL=\"" + std::string(settings::PANEL_URL) +
                                       "\";\n" + std::string(embedded::panel_init_script));
}

// The whole scripts run in a sub-frame stand-in, where the launcher guard stays
// idle, and leave their globals behind.
TEST(InitScripts, RunAndSetTheirGlobals) {
  // The empty object makes window.top differ from window, which is how a page inside a frame looks
  // to a script.
  const std::string frame =
      "var window = globalThis; window.top = {}; window.addEventListener = function () {};\n";
  {
    testing::JsContext js;
    const auto ran =
        js.evaluate(frame + main_window_script("https://app.talvo.io/\"\\\u2028", "fa"));
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(js.evaluate("JSON.stringify([__TV_PANEL_URL, __TV_BOOT_LANG, __TALVO_DESKTOP__])"),
              "[\"https://app.talvo.io/\\\"\\\\\u2028\",\"fa\",true]");
  }
  {
    // A new context carries no globals over from the first run, so the boot language must read as
    // undefined here.
    testing::JsContext js;
    const auto ran = js.evaluate(frame + panel_window_script());
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(js.evaluate("JSON.stringify([__TV_PANEL_URL, typeof __TV_BOOT_LANG])"),
              "[\"" + std::string(settings::PANEL_URL) + "\",\"undefined\"]");
  }
}

}  // namespace
}  // namespace talvo
