// The "app" plugin from the plugins page.
#include <gtest/gtest.h>

#include "plugins/plugin.h"

#include "plugins_page.h"

namespace plugins_page {
namespace {

TEST(AppPlugin, AnswersFromTheContext) {
  const Json& app = result("app");
  EXPECT_EQ(app["name"], "Sample-app");
  EXPECT_EQ(app["version"], "2.3.4-rc.1+7");
  EXPECT_EQ(app["identifier"], kIdentifier);
  EXPECT_EQ(app["vesselVersion"], vessel::kVesselVersion);
  EXPECT_EQ(app["bundleType"], nullptr);
  EXPECT_EQ(app["multipleWindows"], true);
  // The listener heard the application's event until it stopped listening.
  EXPECT_EQ(app["events"], Json({1}));
  EXPECT_EQ(app["badListen"]["err"].get<std::string>().rfind("invalid event name", 0), 0u);
}

}  // namespace
}  // namespace plugins_page
