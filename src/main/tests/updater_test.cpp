#include "updater.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include <glib.h>
#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(InstallerName, CleaningAndKinds) {
  struct Case {
    std::string filename;
    std::optional<std::string> cleaned;
    bool known_kind;
  };
  const Case cases[] = {
      {"C:\\Users\\x\\..Setup 2.EXE..", "Setup2.EXE", true},
      {"app.AppImage", "app.AppImage", true},
      {"/home/u/Downloads/talvo_1.0-2.deb", "talvo_1.0-2.deb", true},
      {"pkg.tar.gz", "pkg.tar.gz", false},
      {"setup.msi", "setup.msi", true},
      {"...", std::nullopt, false},
      {"", std::nullopt, false},
      {"نصب.deb", "deb", false},
      {std::string(129, 'a') + ".deb", std::nullopt, false},
      {std::string(124, 'a') + ".deb", std::string(124, 'a') + ".deb", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    const auto cleaned = clean_installer_name(c.filename);
    EXPECT_EQ(cleaned, c.cleaned);
    if (cleaned) {
      EXPECT_EQ(is_known_installer_kind(*cleaned), c.known_kind);
    }
  }
}

TEST(UpdateBase64, DecodesByTheUpdaterRules) {
  struct Case {
    std::string data;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"QUJD", "ABC"},
      {"QUJD\n", "ABC"},
      {"QUJD=!!", "ABC"},
      {"QU!D", std::nullopt},
      {"QQ", "A"},
      {"Q", ""},
      {"", ""},
      {" Q U\tJ\rD ", "ABC"},
      {"QUJDRA==", "ABCD"},
      {"QUJD\x01", std::nullopt},
      {"QUJD\xC3\xA9", std::nullopt},
      {"=QUJD", ""},
      {"////", "\xFF\xFF\xFF"},
      {"QUJDREVGR0hJ", "ABCDEFGHI"},
      {"QUJ DREVG R0hJ", "ABCDEFGHI"},
      {"QUJDREVGR0h", "ABCDEFGH"},
      {"QUJDREVGR0hJ=QUJD", "ABCDEFGHI"},
      {"QUJDREVGR0!J", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const auto decoded = decode_update_base64(c.data);
    ASSERT_EQ(decoded.has_value(), c.bytes.has_value());
    if (decoded) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes);
    }
  }
}

// Groups of four symbols are decoded a group at a time; white space wherever
// it stands must leave the bytes as they are.
TEST(UpdateBase64, WhiteSpaceAnywhereKeepsTheBytes) {
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    std::string bytes(random() % 64, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    g_autofree char* encoded =
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string data;
    for (const char* at = encoded; *at; ++at) {
      while (random() % 4 == 0) data += " \t\r\n"[random() % 4];
      data += *at;
    }
    SCOPED_TRACE(data);
    const auto decoded = decode_update_base64(data);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), bytes);
  }
}

TEST(UpdateProgress, PercentAndPayload) {
  EXPECT_EQ(progress_percent(1024, 0), -1);
  EXPECT_EQ(progress_percent(1024, 4096), 25);
  EXPECT_EQ(progress_percent(15, 10), 100);
  EXPECT_EQ(progress_percent(1, 200), 1);  // 0.5 rounds away from zero
  EXPECT_EQ(progress_percent(1, 201), 0);
  EXPECT_EQ(progress_json({1024, 4096, 25}), R"({"received":1024,"total":4096,"percent":25})");
  EXPECT_EQ(progress_json({1024, 0, -1}), R"({"received":1024,"total":0,"percent":-1})");
}

class UpdateDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talvo-updater-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tmpdir_ = pattern;
    setenv("TMPDIR", tmpdir_.c_str(), 1);
  }
  void TearDown() override {
    std::filesystem::remove_all(tmpdir_);
    unsetenv("TMPDIR");
  }
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::filesystem::path tmpdir_;
  UpdateSlot slot_;
};

TEST_F(UpdateDownload, BeginAppendAndRestart) {
  EXPECT_EQ(append_update_chunk(slot_, "QUJD").error(), "no download in progress");

  const auto path = talvo_update_begin(slot_, "x/Talvo Setup.deb", 6);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (tmpdir_ / "talvo-update" / "TalvoSetup.deb").string());
  struct stat folder {};
  ASSERT_EQ(stat((tmpdir_ / "talvo-update").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  auto first = append_update_chunk(slot_, "QUJD");
  ASSERT_TRUE(first);
  EXPECT_EQ(progress_json(*first), R"({"received":3,"total":6,"percent":50})");
  EXPECT_EQ(append_update_chunk(slot_, "QU!D").error(), "bad base64");
  auto empty = append_update_chunk(slot_, "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->received, 3u);
  EXPECT_EQ(contents(*path), "ABC");

  // A second begin starts again from an emptied file; the other file stays.
  ASSERT_TRUE(talvo_update_begin(slot_, "other.AppImage", std::nullopt));
  auto restarted = append_update_chunk(slot_, "QQ");
  ASSERT_TRUE(restarted);
  EXPECT_EQ(progress_json(*restarted), R"({"received":1,"total":0,"percent":-1})");
  EXPECT_EQ(contents(*path), "ABC");
  ASSERT_TRUE(talvo_update_begin(slot_, "TalvoSetup.deb", std::nullopt));
  EXPECT_EQ(contents(*path), "");
}

TEST_F(UpdateDownload, RefusesNamesAndForeignFolders) {
  EXPECT_EQ(talvo_update_begin(slot_, "...", std::nullopt).error(), "bad installer name");
  EXPECT_EQ(talvo_update_begin(slot_, "pkg.tar.gz", std::nullopt).error(),
            "unsupported installer kind");

  // A folder that others can write, or a link in its place, is not used.
  const auto folder = tmpdir_ / "talvo-update";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  const auto shared = talvo_update_begin(slot_, "a.deb", std::nullopt);
  ASSERT_FALSE(shared);
  EXPECT_NE(shared.error().find("is not a private folder of this user"), std::string::npos);
  ASSERT_EQ(rmdir(folder.c_str()), 0);

  const auto elsewhere = tmpdir_ / "elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);
  EXPECT_FALSE(talvo_update_begin(slot_, "a.deb", std::nullopt));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "a.deb"));
}

TEST_F(UpdateDownload, BeginReportsSystemErrors) {
  // TMPDIR under a regular file: the folder cannot be created.
  const auto file = tmpdir_ / "plain";
  std::ofstream(file) << "x";
  setenv("TMPDIR", file.c_str(), 1);
  EXPECT_EQ(talvo_update_begin(slot_, "a.deb", std::nullopt).error(),
            "Not a directory (os error 20)");
}

}  // namespace
}  // namespace talvo
