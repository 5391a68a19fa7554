#include "talvo_config/embedded_assets.h"

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <brotli/decode.h>
#include <gtest/gtest.h>

namespace talvo {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

TEST(EmbeddedAssets, StubPageIsTheCommittedPageInItsFixedForm) {
  const std::optional<std::string> page = embedded_asset_table().get("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(*page, read_file(TALVO_CHECKOUT_DIR "dist-stub/index.html"));
  EXPECT_EQ(page->size(), 472u);
  ASSERT_TRUE(page->ends_with("\n"));
  const std::vector<std::string> lines = lines_of(*page);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "<!doctype html>");
  EXPECT_EQ(lines[1], "<!--");
  EXPECT_EQ(lines[8], "-->");
  EXPECT_EQ(lines[9], "<html><body></body></html>");
  for (int i = 2; i < 8; ++i) {
    EXPECT_EQ(lines[i].find("--"), std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].find('<'), std::string::npos) << lines[i];
  }
}

TEST(EmbeddedAssets, EveryGetIsAFreshCopy) {
  const EmbeddedAssetTable table = embedded_asset_table();
  std::optional<std::string> first = table.get("/index.html");
  ASSERT_TRUE(first.has_value());
  first->assign("changed");
  EXPECT_EQ(table.get("/index.html")->size(), 472u);
}

TEST(EmbeddedAssets, PathsCompareExactly) {
  const EmbeddedAssetTable table = embedded_asset_table();
  for (std::string_view path : {"index.html", "/index.htm", "/index.html ", "/INDEX.HTML",
                                "//index.html", "/index.html/", "/", "", "/settings"}) {
    EXPECT_FALSE(table.get(path).has_value()) << path;
  }
}

TEST(EmbeddedAssets, IterateYieldsTheStoredBrotliBytes) {
  const EmbeddedAssetTable table = embedded_asset_table();
  ASSERT_EQ(table.iterate().size(), 1u);
  const auto& [path, stored] = *table.iterate().begin();
  EXPECT_EQ(path, "/index.html");
  EXPECT_LT(stored.size(), 472u);
  std::string page(472, '\0');
  std::size_t size = page.size();
  ASSERT_EQ(BrotliDecoderDecompress(stored.size(), reinterpret_cast<const uint8_t*>(stored.data()),
                                    &size, reinterpret_cast<uint8_t*>(page.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(size, 472u);
  EXPECT_EQ(page, *table.get("/index.html"));
}

TEST(EmbeddedAssets, BytesThatDoNotDecompressGiveNothing) {
  const std::string_view stored = embedded_asset_table().iterate().begin()->second;
  const std::string truncated(stored.substr(0, stored.size() / 2));
  const std::string trailing = std::string(stored) + "x";
  const EmbeddedAssetTable table({{"/garbage", "<!doctype html>"},
                                  {"/empty", ""},
                                  {"/truncated", truncated},
                                  {"/trailing", trailing},
                                  {"/whole", stored}},
                                 {}, {});
  for (std::string_view path : {"/garbage", "/empty", "/truncated", "/trailing"}) {
    EXPECT_FALSE(table.get(path).has_value()) << path;
  }
  EXPECT_TRUE(table.get("/whole").has_value());
}

TEST(EmbeddedAssets, PageHashesJoinGlobalAndOwnHashes) {
  EXPECT_TRUE(embedded_asset_table().page_hashes("/index.html").empty());
  const EmbeddedAssetTable table({}, {"g1", "g2"}, {{"/a.html", {"a1"}}});
  EXPECT_EQ(table.page_hashes("/a.html"), (std::vector<std::string_view>{"g1", "g2", "a1"}));
  EXPECT_EQ(table.page_hashes("/b.html"), (std::vector<std::string_view>{"g1", "g2"}));
}

}  // namespace
}  // namespace talvo
