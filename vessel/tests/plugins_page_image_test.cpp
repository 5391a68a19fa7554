// The "image" and "resources" plugins from the plugins page.
#include <gtest/gtest.h>

#include "plugins_page.h"

namespace plugins_page {
namespace {

TEST(ImagePlugin, PixelsBytesAndFiles) {
  const Json& i = result("image");
  EXPECT_EQ(i["rid"], "number");
  EXPECT_EQ(i["size"], Json({{"width", 2}, {"height", 1}}));
  EXPECT_EQ(i["rgba"], Json({255, 0, 0, 255, 0, 0, 255, 128}));
  EXPECT_EQ(i["decodedSize"], Json({{"width", 3}, {"height", 2}}));
  EXPECT_EQ(i["decodedFirst"], Json({0, 255, 0, 255}));
  // An image without alpha comes out opaque.
  EXPECT_EQ(i["fileSize"], Json({{"width", 4}, {"height", 3}}));
  EXPECT_EQ(i["fileFirst"], Json({0, 0, 255, 255}));
  EXPECT_EQ(i["badLength"], err("rgba holds 3 bytes, not width (1) x height (1) x 4"));
  EXPECT_EQ(i["badByte"], err("invalid args `rgba` for command `plugin:image|new`: expected an "
                              "array of bytes"));
  EXPECT_EQ(i["notAnImage"]["err"].get<std::string>().rfind("the image could not be read: ", 0),
            0u);
  // A missing file, a FIFO that would block and a folder: one answer for all.
  for (const char* name : {"noFile", "fifo", "folder"}) {
    EXPECT_EQ(i[name], err("the image could not be read: not a readable image file")) << name;
  }
}

TEST(ImagePlugin, ImagesPastTheirPixelLimitAreRefusedBeforeDecoding) {
  const Json& i = result("image");
  EXPECT_EQ(i["largest"], ok({{"width", 4096}, {"height", 4096}}));
  EXPECT_EQ(i["claimedSmall"], ok({{"width", 3}, {"height", 2}}));  // the header mended right
  const Json too_large = err("the image could not be read: more than 16777216 pixels");
  EXPECT_EQ(i["tooLarge"], Json({too_large, too_large, too_large}));
  EXPECT_EQ(i["tooLargeFile"], err("the image could not be read: not a readable image file"));
}

TEST(ResourcesPlugin, AClosedResourceIsGone) {
  const Json& i = result("image");
  ASSERT_TRUE(i["afterClose"].contains("err")) << i.dump();
  const std::string text = i["afterClose"]["err"];
  EXPECT_TRUE(text.starts_with("resource id ") && text.ends_with(" not found")) << text;
  EXPECT_EQ(i["closeTwice"], i["afterClose"]);
}

}  // namespace
}  // namespace plugins_page
