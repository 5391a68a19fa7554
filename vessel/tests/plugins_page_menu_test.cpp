// The "menu" plugin from the plugins page.
#include <gtest/gtest.h>

#include "plugins_page.h"

namespace plugins_page {
namespace {

// Compares what the page recorded about menus with fixed values, from the items' properties
// through errors and the window's bar to activation and popups. The bar and popup parts come from
// describe_items in the fixture, so they show the real GTK widgets and not the plugin's own
// account.
TEST(MenuPlugin, ItemsAndTheirState) {
  const Json& m = result("menu");
  EXPECT_EQ(m["kinds"], Json({"MenuItem", "Check", "Icon", "Predefined", "Submenu", "Menu"}));
  EXPECT_EQ(m["generatedId"], "string");
  // Stops here on a wrong count, since the lines below index up to 5.
  ASSERT_EQ(m["items"].size(), 6u) << m.dump();
  EXPECT_EQ(m["items"][0], Json({"Submenu", "more"}));
  EXPECT_EQ(m["items"][1], Json({"MenuItem", "hello"}));
  EXPECT_EQ(m["items"][2], Json({"MenuItem", "mid"}));
  EXPECT_EQ(m["items"][3], Json({"Check", "flag"}));
  EXPECT_EQ(m["items"][4], Json({"Icon", "pic"}));
  // Only the kind is compared; this item's id is not among the fixed ones.
  EXPECT_EQ(m["items"][5][0], "Predefined");
  EXPECT_EQ(m["classes"], Json({"Submenu", "MenuItem", "MenuItem", "CheckMenuItem", "IconMenuItem",
                                "PredefinedMenuItem"}));
  EXPECT_EQ(m["getNested"], "Predefined");
  EXPECT_EQ(m["getMissing"], nullptr);
  EXPECT_EQ(m["copyText"], "Copy");
  EXPECT_EQ(m["helloText"], "Hello");
  EXPECT_EQ(m["midEnabled"], false);
  EXPECT_EQ(m["flagChecked"], false);
  EXPECT_EQ(m["changed"], Json({"Hello there", true, true}));
  EXPECT_EQ(m["removeAt"], Json({nullptr, {"MenuItem", "mid"}}));
  // Only the end is compared, because the text before it varies with the closed item.
  EXPECT_EQ(m["closedText"]["err"].get<std::string>().ends_with(" not found"), true);
  EXPECT_EQ(m["reopenedText"], ok("Hello there"));
  EXPECT_EQ(m["nsapp"], Json({nullptr, nullptr}));
  EXPECT_EQ(m["goodAccelerators"], Json({ok(nullptr), ok(nullptr), ok(nullptr)}));
  EXPECT_EQ(m["defaultMenu"], Json({{"Submenu", "File", 2},
                                    {"Submenu", "Edit", 7},
                                    {"Submenu", "View", 1},
                                    {"Submenu", "Window", 4}}));
}

TEST(MenuPlugin, RefusesWhatAMenuCannotDo) {
  // Messages that begin with a varying part are compared by their ending, the others in full. Both
  // accelerator errors quote the text as the page wrote it.
  const Json& e = result("menu")["errors"];
  EXPECT_EQ(e["badAccelerator"], err("invalid accelerator Nope+Q"));
  EXPECT_EQ(e["badAcceleratorAtNew"], err("invalid accelerator Ctrl+"));
  EXPECT_TRUE(e["iconOnPlain"]["err"].get<std::string>().ends_with(" is not an icon item"));
  EXPECT_TRUE(e["checkOnPlain"]["err"].get<std::string>().ends_with(" is not a check item"));
  EXPECT_EQ(e["menuText"], err("a menu has no text"));
  EXPECT_EQ(e["selfHolding"], err("a submenu cannot hold itself"));
  EXPECT_TRUE(e["menuAsItem"]["err"].get<std::string>().ends_with(" is a menu, not an item"));
  EXPECT_TRUE(e["imageAsItem"]["err"].get<std::string>().ends_with(" is not a menu item"));
  EXPECT_EQ(e["unknownKind"], err("unknown menu kind Nope"));
  EXPECT_EQ(e["unknownPredefined"], err("unknown predefined item Teleport"));
  EXPECT_TRUE(e["removeAbsent"]["err"].get<std::string>().starts_with("item "));
}

TEST(MenuPlugin, AWindowMenuIsAGtkMenuBarAboveTheWebview) {
  const Json& m = result("menu");
  const Json& bar = m["bar"];
  ASSERT_EQ(bar.size(), 6u) << m.dump();
  EXPECT_EQ(bar[0]["label"], "More");
  EXPECT_EQ(bar[0]["items"][0]["label"], "Copy");
  // The whole entry is compared, so an extra key such as "checked" or "items" on a plain item
  // would fail. "<Primary>h" is how GTK writes Ctrl+H.
  EXPECT_EQ(bar[1],
            Json({{"label", "Hello there"}, {"sensitive", true}, {"accelerator", "<Primary>h"}}));
  EXPECT_EQ(bar[2]["label"], "Middle");
  EXPECT_EQ(bar[3]["checked"], false);
  EXPECT_EQ(bar[4]["label"], "Picture");
  EXPECT_EQ(bar[5], Json({{"separator", true}}));
  // The web view now sits below the bar, in what is left of the window.
  const Json& view = m["webviewBelowBar"];
  EXPECT_GT(view[0]["y"], 0);
  // The web view's top edge plus its height must equal the window's height: under a bar 25 pixels
  // high, a window of 700 leaves 675.
  EXPECT_EQ(view[1]["height"].get<int>() + view[0]["y"].get<int>(), view[2]["height"]);
  EXPECT_EQ(m["barAfterRename"], "Renamed");
}

TEST(MenuPlugin, ActivatingItemsRunsTheirActions) {
  const Json& m = result("menu");
  EXPECT_EQ(m["activated"], Json({"hello", "flag"}));
  // GTK itself flips a check item when it is activated; in the bar above it was still unchecked.
  EXPECT_EQ(m["flagAfterClick"], true);
}

TEST(MenuPlugin, PopupsAndTheAppMenu) {
  const Json& m = result("menu");
  // The sixth item is the separator, for which close_popups reports an empty label.
  const Json labels = {"More", "Renamed", "Middle", "Flag", "Picture", ""};
  // One list inside another: exactly one popup was on screen, with these items.
  EXPECT_EQ(m["popup"], Json({labels}));
  EXPECT_EQ(m["popupAtPointer"], Json({labels}));
  EXPECT_EQ(m["popupElsewhere"], err("window not found"));
  EXPECT_EQ(m["popupUngranted"], err("Command plugin:menu|popup not allowed by ACL"));
  // Coordinates far outside the screen still pop the menu up.
  EXPECT_EQ(m["popupFarAway"], ok(nullptr));
  const Json app_menu = {"File", "Edit", "View", "Window"};
  EXPECT_EQ(m["appMenuBars"], Json({app_menu, app_menu}));
}

}  // namespace
}  // namespace plugins_page
