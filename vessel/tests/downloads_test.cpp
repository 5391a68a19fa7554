// Download names and the files made for them: nothing is ever replaced.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "downloads.h"

namespace vessel {
namespace {

// Checks that a suggested download name is cut down to a plain file name, and that making the file
// picks a free name instead of touching what is there. The first test is a table for
// download_file_name. The others get a fresh folder from the fixture, call create_unique_file in
// it and compare the path, the contents or the error.
TEST(DownloadFileName, PlainNamesOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"report.pdf", "report.pdf"},
      {".bashrc", "bashrc"},
      {"../../.profile", "profile"},
      {"C:\\Users\\x\\evil.desktop", "evil.desktop"},
      {"a/b\\c.txt", "c.txt"},
      {" . .hidden", "hidden"},
      {"...", "download"},
      {"", "download"},
      {"tab\there\x7f.txt", "tabhere.txt"},
      {"new\nline.txt", "newline.txt"},
      {"gauge (2).csv", "gauge (2).csv"},
      {std::string(300, 'a'), std::string(200, 'a')},
      // 199 ASCII bytes and a two-byte letter: the cut does not split it.
      {std::string(199, 'a') + "\xc3\xa9" + "z", std::string(199, 'a')},
  };
  for (const auto& [suggested, name] : cases) {
    SCOPED_TRACE(suggested);
    EXPECT_EQ(download_file_name(suggested), name);
  }
}

class UniqueFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp puts the folder's real name over the X's in place.
    char pattern[] = "/tmp/vessel-downloads-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  static std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::filesystem::path folder_;
};

TEST_F(UniqueFile, ATakenNameGetsANumberAndTheFileStays) {
  std::ofstream(folder_ / "notes.txt") << "mine";
  std::ofstream(folder_ / "README") << "readme";
  // The order counts, as each case leaves its file behind: the first "notes.txt" takes (1), so the
  // second gets (2). The number goes before the last extension alone, which makes "a.tar.gz" into
  // "a.tar (1).gz".
  const std::pair<std::string, std::string> cases[] = {
      {"notes.txt", "notes (1).txt"}, {"notes.txt", "notes (2).txt"}, {"README", "README (1)"},
      {"fresh.csv", "fresh.csv"},     {"fresh.csv", "fresh (1).csv"}, {"a.tar.gz", "a.tar.gz"},
      {"a.tar.gz", "a.tar (1).gz"},
  };
  for (const auto& [name, made] : cases) {
    SCOPED_TRACE(name);
    const auto path = create_unique_file(folder_, name);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, folder_ / made);
    // The file already exists, empty, when the call returns.
    EXPECT_EQ(contents(*path), "");
  }
  EXPECT_EQ(contents(folder_ / "notes.txt"), "mine");
  EXPECT_EQ(contents(folder_ / "README"), "readme");
}

// A link under the name, even one that leads nowhere, counts as taken: the
// file is never made through it.
TEST_F(UniqueFile, ALinkIsNeverFollowed) {
  const auto target = folder_ / "target";
  ASSERT_EQ(symlink(target.c_str(), (folder_ / "report.pdf").c_str()), 0);
  const auto path = create_unique_file(folder_, "report.pdf");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, folder_ / "report (1).pdf");
  // exists() follows links, so it would be true had the file been made through "report.pdf".
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(UniqueFile, NoFolderIsAnError) {
  const auto missing = create_unique_file(folder_ / "missing", "a.txt");
  ASSERT_FALSE(missing);
  // The error names the folder, not the file, followed by the system's own text.
  EXPECT_EQ(missing.error(), (folder_ / "missing").string() + ": No such file or directory");
}

}  // namespace
}  // namespace vessel
