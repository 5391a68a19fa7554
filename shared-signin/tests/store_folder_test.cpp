// The store folder rule, the sign-out marker and the shared sign-in switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "signin_store.h"
#include "store_folder.h"
#include "wall_clock.h"

namespace talvo::signin {
namespace {

namespace fs = std::filesystem;

// A fresh folder of this test's own under the test temporary folder.
fs::path fresh_folder(const std::string& name) {
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("store-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

TEST(SigninDir, FolderRule) {
  struct Case {
    const char* name;
    StoreFolderEnvironment environment;
    fs::path folder;
  };
  const Case cases[] = {
      {"TALVO_SIGNIN_DIR wins, used unchanged",
       {"rel/../x", "/run/user/1", "/var/tmp", "/home/user"},
       "rel/../x"},
      {"TALVO_SIGNIN_DIR empty is ignored",
       {"", "/run/user/1", std::nullopt, "/home/user"},
       "/run/user/1/talvo-signin-09ba673d"},
      {"runtime folder with HOME /root",
       {std::nullopt, "/run/user/0", "/t", "/root"},
       "/run/user/0/talvo-signin-d5b83f0a"},
      {"runtime folder empty: TMPDIR",
       {std::nullopt, "", "/var/tmp", "/home/user"},
       "/var/tmp/talvo-signin-09ba673d"},
      {"nothing set: /tmp",
       {std::nullopt, std::nullopt, std::nullopt, "/home/user"},
       "/tmp/talvo-signin-09ba673d"},
      {"HOME unset", {std::nullopt, "/r", std::nullopt, std::nullopt}, "/r/talvo-signin-84222325"},
      {"HOME empty", {std::nullopt, "/r", std::nullopt, ""}, "/r/talvo-signin-84222325"},
      {"HOME not UTF-8",
       {std::nullopt, "/r", std::nullopt, "/home/\xff"},
       "/r/talvo-signin-84222325"},
      {"suffix keeps leading zeros",
       {std::nullopt, "/r", std::nullopt, "/home/u20700"},
       "/r/talvo-signin-00043f20"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signin_dir(c.environment), c.folder) << c.name;
  }
}

TEST(SigninDir, ReadsTheProcessEnvironmentAndCreatesNothing) {
  const fs::path base = fresh_folder("env");
  ::unsetenv("TALVO_SIGNIN_DIR");
  ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  ::setenv("HOME", "/root", 1);
  EXPECT_EQ(signin_dir(), base / "talvo-signin-d5b83f0a");
  EXPECT_FALSE(fs::exists(signin_dir()));
  ::setenv("TALVO_SIGNIN_DIR", (base / "given").c_str(), 1);
  EXPECT_EQ(signin_dir(), base / "given");
}

TEST(SignedOutMarker, ReadsTrimmedSignedIntegers) {
  struct Case {
    std::string content;
    std::int64_t value;
  };
  const Case cases[] = {
      {"42\n", 42},
      {" 42 ", 42},
      {"\t\r\n42\u00A0\u3000", 42},
      {"+7", 7},
      {"-5", -5},
      {"-", 0},
      {"+", 0},
      {"+-5", 0},
      {"--5", 0},
      {"12a", 0},
      {"1 2", 0},
      {"0x10", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", 0},
      {"-9223372036854775809", 0},
      {"", 0},
      {"  ", 0},
      {"4\xff", 0},
      {"\xff"
       "42",
       0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_signed_out_at(c.content), c.value) << c.content;
  }
}

TEST(SignedOutMarker, FileReadGivesZeroOnAnyFailure) {
  const fs::path dir = fresh_folder("marker-read");
  EXPECT_EQ(read_signed_out_at(dir), 0) << "no file";
  EXPECT_EQ(read_signed_out_at(dir / "missing-folder"), 0);
  write_file(dir / "signed-out-at", "1735000000000\n");
  EXPECT_EQ(read_signed_out_at(dir), 1735000000000);
  fs::remove(dir / "signed-out-at");
  fs::create_directory(dir / "signed-out-at");
  EXPECT_EQ(read_signed_out_at(dir), 0) << "a folder in its place";
}

TEST(SignedOutMarker, MarkerLargerThan4KiBReadsAsZero) {
  const fs::path dir = fresh_folder("marker-size");
  const std::string stamp = "1735000000000";
  write_file(dir / "signed-out-at", stamp + std::string(4096 - stamp.size(), ' '));
  EXPECT_EQ(read_signed_out_at(dir), 1735000000000) << "4 KiB";
  write_file(dir / "signed-out-at", stamp + std::string(4097 - stamp.size(), ' '));
  EXPECT_EQ(read_signed_out_at(dir), 0) << "one byte more";
  fs::remove(dir / "signed-out-at");
  fs::create_symlink("/dev/zero", dir / "signed-out-at");
  EXPECT_EQ(read_signed_out_at(dir), 0) << "a marker without end";
}

TEST(SignedOutMarker, NextValueOnlyGrows) {
  EXPECT_EQ(next_signed_out_at(100, 50), 101);
  EXPECT_EQ(next_signed_out_at(100, 100), 101);
  EXPECT_EQ(next_signed_out_at(100, 101), 101);
  EXPECT_EQ(next_signed_out_at(100, 5000), 5000);
  EXPECT_EQ(next_signed_out_at(0, 5000), 5000);
  EXPECT_EQ(next_signed_out_at(-3, 0), 0);
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(next_signed_out_at(max, 5), max);
}

TEST(SignedOutMarker, WriteRaisesTheStampInPlace) {
  const fs::path dir = fresh_folder("marker-write") / "made" / "by-write";
  const std::int64_t before = now_ms();
  write_signed_out_at(dir);
  const std::int64_t first = read_signed_out_at(dir);
  EXPECT_GE(first, before);
  EXPECT_LE(first, now_ms());

  std::ifstream file(dir / "signed-out-at");
  std::string content{std::istreambuf_iterator<char>(file), {}};
  EXPECT_EQ(content, std::to_string(first) + "\n");

  // Two sign-outs in the same millisecond and a marker from the future
  // still give a greater value each time.
  write_signed_out_at(dir);
  EXPECT_GT(read_signed_out_at(dir), first);
  const std::int64_t future = now_ms() + 3'600'000;
  write_file(dir / "signed-out-at", std::to_string(future));
  struct stat before_write {
  }, after_write{};
  ASSERT_EQ(::stat((dir / "signed-out-at").c_str(), &before_write), 0);
  write_signed_out_at(dir);
  EXPECT_EQ(read_signed_out_at(dir), future + 1);
  ASSERT_EQ(::stat((dir / "signed-out-at").c_str(), &after_write), 0);
  EXPECT_EQ(after_write.st_ino, before_write.st_ino) << "written in place, not replaced";
}

TEST(SignedOutMarker, UnwritableFolderIsIgnored) {
  const fs::path dir = fresh_folder("marker-blocked");
  write_file(dir / "file", "");
  write_signed_out_at(dir / "file" / "below");  // a file where a folder should be
  EXPECT_EQ(read_signed_out_at(dir / "file" / "below"), 0);
}

TEST(StoreFolder, CreatedPrivateAndMustBeARealFolder) {
  const fs::path base = fresh_folder("prepare");
  const fs::path dir = base / "a" / "b";
  ASSERT_TRUE(prepare_store_folder(dir));
  struct stat info {};
  ASSERT_EQ(::lstat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ::chmod(dir.c_str(), 0755);
  ASSERT_TRUE(prepare_store_folder(dir)) << "an existing folder of ours is used";
  ASSERT_EQ(::lstat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  fs::create_symlink(dir, base / "link");
  EXPECT_FALSE(prepare_store_folder(base / "link")) << "a symbolic link is not ours";
  write_file(base / "plain", "");
  EXPECT_FALSE(prepare_store_folder(base / "plain"));
  EXPECT_FALSE(prepare_store_folder(base / "plain" / "below"));
}

TEST(StoreFolder, FolderOfAnotherUserInASharedFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  const fs::path shared = fresh_folder("shared");
  ::chmod(shared.c_str(), 01777);
  const fs::path theirs = shared / "talvo-signin-09ba673d";
  ASSERT_EQ(::mkdir(theirs.c_str(), 0777), 0);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  const auto prepared = prepare_store_folder(theirs);
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error(), "the store folder belongs to another user");

  // Outside a folder that everyone can write, its owner's choice stands.
  ::chmod(shared.c_str(), 0755);
  EXPECT_TRUE(prepare_store_folder(theirs));
}

TEST(SharedSigninSwitch, OffOnlyForATrimmedZero) {
  struct Case {
    std::optional<std::string> value;
    bool enabled;
  };
  const Case cases[] = {
      {std::nullopt, true},
      {"0", false},
      {" 0 ", false},
      {"\t0\n", false},
      {"\u00A00\u2003", false},
      {"00", true},
      {"false", true},
      {"no", true},
      {"", true},
      {"1", true},
      {"0 0", true},
      {"\xff"
       "0",
       true},
      {"0\xff", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shared_signin_enabled(c.value), c.enabled) << c.value.value_or("(unset)");
  }
}

TEST(SharedSigninSwitch, ReadsTheEnvironmentOnEveryCall) {
  ::unsetenv("TALVO_SHARED_SIGNIN");
  EXPECT_TRUE(shared_signin_enabled());
  ::setenv("TALVO_SHARED_SIGNIN", " 0 ", 1);
  EXPECT_FALSE(shared_signin_enabled());
  ::setenv("TALVO_SHARED_SIGNIN", "00", 1);
  EXPECT_TRUE(shared_signin_enabled());
  ::unsetenv("TALVO_SHARED_SIGNIN");
}

}  // namespace
}  // namespace talvo::signin
