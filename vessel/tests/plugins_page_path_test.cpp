// The "path" plugin from the plugins page.
#include <gtest/gtest.h>

#include "plugins_page.h"

namespace plugins_page {
namespace {

// Checks folder lookups against the home that make_home builds, then the path helpers. The
// expected values start from the home the page reported, because its folder name is random for
// each run.
TEST(PathPlugin, FoldersOfTheApplicationAndTheUser) {
  const Json& p = result("path");
  const std::string home = p["home"];
  ASSERT_FALSE(home.empty());
  const std::string id = kIdentifier;
  EXPECT_EQ(p["config"], home + "/config");
  EXPECT_EQ(p["appConfig"], home + "/config/" + id);
  EXPECT_EQ(p["appData"], home + "/data/" + id);
  // Local data and data are one folder here, and the logs lie beneath it.
  EXPECT_EQ(p["appLocalData"], home + "/data/" + id);
  EXPECT_EQ(p["appCache"], home + "/cache/" + id);
  EXPECT_EQ(p["appLog"], home + "/data/" + id + "/logs");
  EXPECT_EQ(p["audio"], home + "/Music");
  EXPECT_EQ(p["download"], home + "/Downloads");
  EXPECT_EQ(p["runtime"], home + "/run");
  // 23 is a known number without a folder, as user-dirs.dirs names no templates; 99 is no known
  // number at all.
  EXPECT_EQ(p["template"], err("base directory 23 is not known on this system"));
  EXPECT_EQ(p["unknownBase"], err("unknown base directory 99"));
  EXPECT_EQ(p["withPath"], home + "/data/" + id + "/state.json");
}

TEST(PathPlugin, RulesFromThePage) {
  const Json& p = result("path");
  EXPECT_EQ(p["join"], "a/c/d.txt");
  EXPECT_EQ(p["normalize"], "/a/c/");
  EXPECT_EQ(p["resolve"], "/x/z");
  // A relative path starts from the working directory, which page and tests share as one process.
  EXPECT_EQ(p["resolveRelative"], fs::current_path().string() + "/rel");
  EXPECT_EQ(p["dirname"], "/a/b");
  EXPECT_EQ(p["basename"], "c");
  EXPECT_EQ(p["extname"], ".gz");
  EXPECT_EQ(p["isAbsolute"], Json({true, false}));
  EXPECT_EQ(p["badPaths"],
            err("invalid args `paths` for command `plugin:path|join`: expected an array of "
                "strings"));
  // A missing argument and one of the wrong type get different messages.
  EXPECT_EQ(p["missingPath"], err("invalid args `path` for command `plugin:path|dirname`: command "
                                  "plugin:path|dirname missing required key path"));
}

}  // namespace
}  // namespace plugins_page
