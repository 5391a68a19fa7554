// The "window" plugin and its drag regions from the plugins page.
#include <gtest/gtest.h>

#include "plugins_page.h"

namespace plugins_page {
namespace {

// Most window readings come in pairs, one from the plugin and one under `gtk`, so a value that
// both sides get from the desktop needs no literal here.
TEST(WindowPlugin, ReadsMatchWhatGtkSays) {
  const Json& w = result("window");
  const Json& gtk = w["gtk"];
  EXPECT_EQ(w["label"], "main");
  EXPECT_EQ(w["title"], "Plugins");
  EXPECT_EQ(gtk["title"], "Plugins");
  EXPECT_EQ(w["scaleFactor"], 1);
  EXPECT_EQ(w["innerSize"], Json({{"type", "Physical"}, {"width", 900}, {"height", 700}}));
  EXPECT_EQ(gtk["size"], Json({900, 700}));
  // The window manager chooses where the window goes, so the expected position is GTK's own
  // reading and not a fixed number.
  EXPECT_EQ(w["innerPosition"]["x"], gtk["origin"][0]);
  EXPECT_EQ(w["innerPosition"]["y"], gtk["origin"][1]);
  // openbox draws a frame around the window.
  EXPECT_LE(w["outerPosition"]["x"], w["innerPosition"]["x"]);
  // The vertical test is strict because the frame has a title bar above the content, while its
  // left border may have no width at all.
  EXPECT_LT(w["outerPosition"]["y"], w["innerPosition"]["y"]);
  EXPECT_GE(w["outerSize"]["width"], 900);
  // For the same reason the outer height must exceed 700, while the outer width may be exactly
  // 900.
  EXPECT_GT(w["outerSize"]["height"], 700);
  // The object is compared whole, so a flag that is added or missing fails too. Focus depends on
  // the desktop, so its expected value is taken from GTK.
  EXPECT_EQ(w["flags"], Json({{"isFullscreen", false},
                              {"isMinimized", false},
                              {"isMaximized", false},
                              {"isFocused", gtk["active"]},
                              {"isDecorated", true},
                              {"isResizable", true},
                              {"isMaximizable", true},
                              {"isMinimizable", true},
                              {"isClosable", true},
                              {"isVisible", true},
                              {"isEnabled", true},
                              {"isAlwaysOnTop", false}}));
  EXPECT_EQ(w["theme"], "light");
  EXPECT_EQ(w["darkTheme"], "dark");
  EXPECT_EQ(w["activityName"], nullptr);
  EXPECT_EQ(w["sceneIdentifier"], nullptr);
}

TEST(WindowPlugin, OtherWindowsByLabel) {
  const Json& w = result("window");
  EXPECT_EQ(w["all"], Json({"main", "private-second"}));
  EXPECT_EQ(w["secondTitle"], "Second");
  EXPECT_EQ(w["secondSize"]["width"], 300);
  EXPECT_EQ(w["secondSize"]["height"], 200);
  EXPECT_EQ(w["noSuchWindow"], err("window not found"));
  // Looking up a label that no window has gives null, unlike the command above, which fails with
  // an error.
  EXPECT_EQ(w["byMissingLabel"], nullptr);
  const Json& ungranted = w["ungranted"];
  EXPECT_EQ(ungranted["title"], err("Command plugin:window|title not allowed by ACL"));
  EXPECT_EQ(ungranted["toggleMaximize"],
            err("Command plugin:window|internal_toggle_maximize not allowed by ACL"));
  EXPECT_EQ(ungranted["webviewSize"],
            err("Command plugin:webview|webview_size not allowed by ACL"));
  // A refused toggle must also leave the window as it was, so the state is checked as well as the
  // error text.
  EXPECT_EQ(ungranted["maximized"], false);
}

TEST(WindowPlugin, MonitorsAndTheCursor) {
  const Json& m = result("monitors");
  const Json screen = {{"type", "Physical"}, {"width", 1600}, {"height", 1000}};
  // This must stop the test on failure, since the lines below index the first monitor.
  ASSERT_EQ(m["available"].size(), 1u) << m.dump();
  EXPECT_EQ(m["available"][0]["size"], screen);
  EXPECT_EQ(m["available"][0]["position"], Json({{"type", "Physical"}, {"x", 0}, {"y", 0}}));
  EXPECT_EQ(m["available"][0]["scaleFactor"], 1);
  // A panel may take part of the screen, so the work area has just an upper bound.
  EXPECT_LE(m["available"][0]["workArea"]["size"]["height"], 1000);
  EXPECT_EQ(m["current"], m["available"][0]);
  EXPECT_EQ(m["primary"], m["available"][0]);
  EXPECT_EQ(m["atPoint"], m["available"][0]);
  EXPECT_EQ(m["offScreen"], nullptr);
  EXPECT_EQ(m["missingArg"],
            err("invalid args `y` for command `plugin:window|monitor_from_point`: command "
                "plugin:window|monitor_from_point missing required key y"));
  EXPECT_EQ(m["cursor"], Json({{"type", "Physical"}, {"x", 123}, {"y", 234}}));
}

TEST(DragRegion, APressLeavesTheWindowAndADoubleClickMaximises) {
  const Json& d = result("drag");
  EXPECT_EQ(d["moved"][0], d["moved"][1]);
  EXPECT_EQ(d["maximizedAfterPress"], false);
  EXPECT_EQ(d["maximizedAfterDoubleClick"], true);
  EXPECT_EQ(d["restoredAfterSecondDoubleClick"], true);
  // A double click on a control reaches it as two clicks and must not maximise the window, unlike
  // one on the region itself.
  EXPECT_EQ(d["controlClicks"], 2);
  EXPECT_EQ(d["maximizedByControl"], false);
  EXPECT_EQ(d["toggleCommand"], ok(nullptr));
  EXPECT_EQ(d["maximizedByCommand"], true);
}

}  // namespace
}  // namespace plugins_page
