// The "webview" plugin from the plugins page.
#include <gtest/gtest.h>

#include "plugins_page.h"

namespace plugins_page {
namespace {

TEST(WebviewPlugin, WebviewsAndWhereTheySit) {
  const Json& v = result("webview");
  EXPECT_EQ(v["current"], Json({"main", "main"}));
  EXPECT_EQ(v["all"], Json::array({Json::array({"main", "main"}),
                                   Json::array({"private-second", "private-second"})}));
  EXPECT_EQ(v["position"], Json({{"type", "Physical"}, {"x", 0}, {"y", 0}}));
  EXPECT_EQ(v["size"], Json({{"type", "Physical"}, {"width", 900}, {"height", 700}}));
  // Compared with the size read above and not with a literal, so the two routes must agree with
  // each other.
  EXPECT_EQ(v["viaWindow"], v["size"]);
  EXPECT_EQ(v["windows"], Json({"main", "private-second"}));
  // A command that does not exist is told apart from a refused one, whose text would end in "not
  // allowed by ACL".
  EXPECT_EQ(v["devtools"], err("Command internal_toggle_devtools not found"));
}

}  // namespace
}  // namespace plugins_page
