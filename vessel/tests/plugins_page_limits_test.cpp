// Calls past the framework's limits from the plugins page: deep bodies
// and menus too large to build.
#include <gtest/gtest.h>

#include "plugins_page.h"

namespace plugins_page {
namespace {

// Bodies past the JSON reader's depth, sent by hand as one string message
// and by the page API as requests: each call is refused with the reason,
// those within the limit reach their listener, and the shell answers on.
TEST(Limits, DeepBodiesAreRefusedOnBothChannels) {
  const Json& l = result("limits");
  const Json too_deep = err("the IPC call's body is nested deeper than 512 levels");
  EXPECT_EQ(l["messageAtLimit"], ok(nullptr));
  EXPECT_EQ(l["messagePastLimit"], too_deep);
  EXPECT_EQ(l["messageFarPast"], too_deep);
  EXPECT_EQ(l["requestAtLimit"], ok(nullptr));
  EXPECT_EQ(l["requestPastLimit"], too_deep);
  EXPECT_GE(l["requestFarDepth"], 5000);
  EXPECT_EQ(l["requestFarPast"], too_deep);
  EXPECT_EQ(l["requested"], 3);  // the three requests above, and nothing else of emit
  EXPECT_EQ(l["heardDepths"], Json({511, 511}));
  EXPECT_EQ(l["answersAfterDeep"], ok("Sample-app"));
}

// A submenu holding the one before it twice doubles its items per level:
// refused from the level past 2048 items on, at once, while sharing within
// the limits still shows each place.
TEST(Limits, MenusThatShareSubmenusStayWithinTheirSize) {
  const Json& l = result("limits");
  const std::string too_many = "a menu may hold at most 2048 items, those of its submenus included";
  Json refused = Json::array();
  for (int level = 11; level <= 31; ++level) refused.push_back({level, too_many});
  EXPECT_EQ(l["doubling"], refused);
  EXPECT_EQ(l["lastLevelItems"], 2);
  EXPECT_EQ(l["answersAfterDoubling"], ok("Sample-app"));
  EXPECT_EQ(l["sharedPopup"], Json::array({Json::array({"Shared", "Shared"})}));
  // Growing a shown menu's shared submenu past the count is refused, and
  // nothing of it is put in.
  EXPECT_EQ(l["growShown"], err(too_many));
  EXPECT_EQ(l["baseAfter"], 1);
  EXPECT_EQ(l["shownBar"], Json({"Hundred"}));
  EXPECT_EQ(l["growShownWithin"], ok(nullptr));
}

TEST(Limits, MenusNestAtMostSixteenLevels) {
  const Json& l = result("limits");
  const std::string too_deep = "menus may nest at most 16 levels deep";
  EXPECT_EQ(l["nesting"], Json({{17, too_deep}}));
  // 315 levels, put together from below 15 at a time: refused where it
  // would be shown, still searched, and let go without harm.
  EXPECT_EQ(l["towerPopup"], err(too_deep));
  EXPECT_EQ(l["towerGet"], ok("deepest"));
  EXPECT_EQ(l["answersAfterTower"], ok("Sample-app"));
  // 200000 levels, each put in while shallow: refused where shown, and let
  // go in one close without running the shell out of stack.
  const Json& c = result("chain");
  EXPECT_EQ(c["linked"], 199999);
  EXPECT_EQ(c["chainPopup"], err(too_deep));
  EXPECT_EQ(c["chainClosed"], ok(nullptr));
  EXPECT_EQ(c["answersAfterChain"], ok("Sample-app"));
}

}  // namespace
}  // namespace plugins_page
