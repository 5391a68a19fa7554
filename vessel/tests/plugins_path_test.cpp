// The path plugin's rules: lexical path operations and the base directories.
#include <gtest/gtest.h>

#include "plugins/path_rules.h"

namespace vessel::path {
namespace {

TEST(PathRules, LexicalOperations) {
  struct Case {
    std::string_view path;
    std::string normalized, dirname, basename, extname;
  };
  // Columns are the input, then what normalize, dirname, basename and extname give. Normalize
  // folds "a/./b/../c" to "a/c" and keeps a trailing slash, but dirname cuts the text as it stands
  // and gives "a/./b/..".
  const Case cases[] = {
      {"", ".", ".", "", ""},
      {"/", "/", "/", "", ""},
      {"//", "/", "/", "", ""},
      {"a", "a", ".", "a", ""},
      {"a/", "a/", ".", "a", ""},
      {"/a", "/a", "/", "a", ""},
      {"/a/b/c.txt", "/a/b/c.txt", "/a/b", "c.txt", ".txt"},
      {"/a//b/", "/a/b/", "/a", "b", ""},
      {"a/./b/../c", "a/c", "a/./b/..", "c", ""},
      {"../../x", "../../x", "../..", "x", ""},
      {"/../x", "/x", "/..", "x", ""},
      {"a/..", ".", "a", "..", ""},
      {"./", "./", ".", ".", ""},
      {".bashrc", ".bashrc", ".", ".bashrc", ""},
      {"archive.tar.gz", "archive.tar.gz", ".", "archive.tar.gz", ".gz"},
      {"name.", "name.", ".", "name.", "."},
      {"/a/b.d/c", "/a/b.d/c", "/a/b.d", "c", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    EXPECT_EQ(normalize(c.path), c.normalized);
    EXPECT_EQ(dirname(c.path), c.dirname);
    EXPECT_EQ(basename(c.path), c.basename);
    EXPECT_EQ(extname(c.path), c.extname);
    // No column is needed here, as a leading slash alone decides it: "/../x" is absolute and
    // "../../x" is not.
    EXPECT_EQ(is_absolute(c.path), c.path.starts_with('/'));
  }
}

TEST(PathRules, BasenameDropsOnlyAMatchingExtensionShorterThanTheName) {
  EXPECT_EQ(basename("/a/c.txt", ".txt"), "c");
  EXPECT_EQ(basename("/a/c.txt", ".md"), "c.txt");
  // The extension is the whole name here, so dropping it would leave nothing, and the name stays.
  EXPECT_EQ(basename("/a/.txt", ".txt"), ".txt");
  // The trailing slash goes first, and the suffix needs no dot of its own: "c.txt" without "txt"
  // is "c.".
  EXPECT_EQ(basename("/a/c.txt/", "txt"), "c.");
}

TEST(PathRules, JoinAndResolve) {
  struct Case {
    std::vector<std::string> parts;
    std::string joined, resolved;
  };
  // Join glues the parts together, while resolve starts anew at an absolute part: "a", "/b", "c"
  // joins to "a/b/c" but resolves to "/b/c". Empty parts count for nothing, and resolve drops the
  // trailing slash that join keeps.
  const Case cases[] = {
      {{}, ".", "/cwd"},
      {{"", ""}, ".", "/cwd"},
      {{"a", "b/../c", "", "d.txt"}, "a/c/d.txt", "/cwd/a/c/d.txt"},
      {{"/x", "y", "../z"}, "/x/z", "/x/z"},
      {{"a", "/b", "c"}, "a/b/c", "/b/c"},
      {{"/", "a/"}, "/a/", "/a"},
      {{"..", "up"}, "../up", "/up"},
      {{"/x", "/"}, "/x/", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.parts));
    EXPECT_EQ(join(c.parts), c.joined);
    EXPECT_EQ(resolve(c.parts, "/cwd"), c.resolved);
  }
}

// Many parts from a page: each is copied once, and the answer is the same
// as for few.
TEST(PathRules, ResolveOfManyParts) {
  constexpr std::size_t kParts = 200'000;
  const std::vector<std::string> relative(kParts, "abc");
  std::string expected = "/cwd";
  // The expected path is 4 + 200,000 * 4 = 800,004 characters long, so copying the whole path
  // again for each part would show as a very slow test.
  for (std::size_t i = 0; i < kParts; ++i) expected += "/abc";
  EXPECT_EQ(resolve(relative, "/cwd"), expected);
  // An absolute part halfway starts the path anew.
  std::vector<std::string> restarted = relative;
  restarted[kParts / 2] = "/root";
  std::string from_root = "/root";
  // Part 100,000 is the new root, so the 99,999 parts after it remain and "/cwd" plays no part.
  for (std::size_t i = kParts / 2 + 1; i < kParts; ++i) from_root += "/abc";
  EXPECT_EQ(resolve(restarted, "/cwd"), from_root);
}

TEST(PathRules, BaseDirectoriesByNumber) {
  // `special` gets the Audio folder alone, which is why Runtime and Video below have nothing to
  // resolve to.
  UserFolders folders;
  folders.home = "/home/u";
  folders.config = "/home/u/.config";
  folders.data = "/home/u/.local/share";
  folders.cache = "/home/u/.cache";
  folders.temp = "/tmp";
  folders.executable_folder = "/opt/app";
  folders.special[BaseDirectory::Audio] = "/home/u/Music";
  // Numbers 4 and 5 share the data folder, as 14 and 15 do with the identifier added. No field
  // holds the folders of 17, 19 and 20; they are derived from the fields that are set.
  const std::pair<std::uint64_t, std::string> known[] = {
      {1, "/home/u/Music"},
      {2, "/home/u/.cache"},
      {3, "/home/u/.config"},
      {4, "/home/u/.local/share"},
      {5, "/home/u/.local/share"},
      {11, "/opt/app"},
      {12, "/tmp"},
      {13, "/home/u/.config/org.example.app"},
      {14, "/home/u/.local/share/org.example.app"},
      {15, "/home/u/.local/share/org.example.app"},
      {16, "/home/u/.cache/org.example.app"},
      {17, "/home/u/.local/share/org.example.app/logs"},
      {19, "/home/u/.local/bin"},
      {20, "/home/u/.local/share/fonts"},
      {21, "/home/u"},
  };
  for (const auto& [number, folder] : known) {
    SCOPED_TRACE(number);
    const auto base = base_directory(number);
    // The value is dereferenced on the next line, so an unknown number has to end the test here.
    ASSERT_TRUE(base);
    EXPECT_EQ(resolve_base(*base, folders, "org.example.app"), folder);
  }
  // Folders that this desktop does not name.
  EXPECT_EQ(resolve_base(BaseDirectory::Runtime, folders, "org.example.app").error(),
            "base directory 22 is not known on this system");
  EXPECT_EQ(resolve_base(BaseDirectory::Video, folders, "org.example.app").error(),
            "base directory 10 is not known on this system");
  for (const std::uint64_t number : {0u, 24u, 1000u}) EXPECT_FALSE(base_directory(number));
}

}  // namespace
}  // namespace vessel::path
