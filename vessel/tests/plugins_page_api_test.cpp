// The page API where no plugin answers: the tray, the DPI types and the
// mocks.
#include <gtest/gtest.h>

#include "plugins_page.h"

namespace plugins_page {
namespace {

// Reads parts of the stored page results and compares them with fixed values. The checks are
// looked up by name, so a failure prints which relation between the classes does not hold.
TEST(PageApi, MembersShareOneFamilyOfClassesAndKeepTheirScope) {
  const Json& family = result("family");
  for (const char* check :
       {"webviewInWindow", "webviewWindowIsWindow", "itsWebview", "webviewPosition", "webviewSize",
        "windowPosition", "windowSize", "oneResourceBase"}) {
    EXPECT_EQ(family[check], true) << check;
  }
  EXPECT_EQ(family["resourceBase"], "Resource");
  EXPECT_EQ(family["sharedScope"], Json({"undefined", "undefined", "undefined", "undefined"}));
}

TEST(PageApi, TrayDpiAndMocks) {
  // The fixture grants this command, so the call passes the permission check and fails for want of
  // a plugin.
  EXPECT_EQ(result("tray"), err("plugin tray not found"));
  EXPECT_EQ(result("dpi"), Json({{{"type", "Physical"}, {"width", 200}, {"height", 100}},
                                 {{"type", "Logical"}, {"x", 15}, {"y", 20}}}));
  const Json& mocks = result("mocks");
  EXPECT_EQ(mocks["title"],
            Json({{"mocked", "plugin:window|title"}, {"args", {{"label", "alpha"}}}}));
  EXPECT_EQ(mocks["current"], "alpha");
  EXPECT_EQ(mocks["all"], Json({"alpha", "beta"}));
  // With the mocks cleared, the answers are again the label and title that the fixture gave its
  // window.
  EXPECT_EQ(mocks["cleared"], Json({"main", "Plugins"}));
}

}  // namespace
}  // namespace plugins_page
