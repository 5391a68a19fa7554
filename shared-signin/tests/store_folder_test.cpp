// The store folder rule, the sign-out marker and the shared sign-in switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <shared_signin/signin_store.h>
#include <shared_signin/store_folder.h>

#include "other_user.h"
#include "wall_clock.h"

namespace talvo::signin {
namespace {

namespace fs = std::filesystem;

// A fresh folder of this test's own under the test temporary folder.
fs::path fresh_folder(const std::string& name) {
  // The process id keeps runs at the same time apart, and the name does so for the tests of one
  // run.
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("store-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void write_file(const fs::path& path, std::string_view content) {
  // The stream is a temporary, closed at the end of the statement, so the content is in the file
  // before the next step reads it. An existing file is truncated and keeps its inode.
  std::ofstream(path, std::ios::binary) << content;
}

TEST(SigninDir, FolderRule) {
  struct Case {
    const char* name;
    StoreFolderEnvironment environment;
    fs::path folder;
  };
  // The four values are TALVO_SIGNIN_DIR, the runtime folder, TMPDIR and HOME. The first three are
  // tried in that order, with /tmp last. The suffix follows HOME alone: /home/user gives 09ba673d
  // under three different parents. An unset, empty or non-UTF-8 HOME shares one suffix.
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
  // The new value counts at once, so the path is not cached between calls. The variables stay set
  // after this test; the other tests here pass their folders explicitly.
  EXPECT_EQ(signin_dir(), base / "given");
}

TEST(SignedOutMarker, ReadsTrimmedSignedIntegers) {
  struct Case {
    std::string content;
    std::int64_t value;
  };
  // After trimming, one optional sign and decimal digits must be all that is left, and the value
  // must fit in 64 bits; otherwise the result is 0, not the nearest limit. Trimming covers Unicode
  // spaces such as U+3000. The \xff literal is split from 42 because a hex escape would take those
  // digits as its own.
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
  // 13 digits and 4083 spaces make 4096 bytes. With one space more the trimmed text is the same,
  // so the 0 below comes from the size limit and not from parsing.
  write_file(dir / "signed-out-at", stamp + std::string(4096 - stamp.size(), ' '));
  EXPECT_EQ(read_signed_out_at(dir), 1735000000000) << "4 KiB";
  write_file(dir / "signed-out-at", stamp + std::string(4097 - stamp.size(), ' '));
  EXPECT_EQ(read_signed_out_at(dir), 0) << "one byte more";
  fs::remove(dir / "signed-out-at");
  // Reading /dev/zero to its end would never finish, so a hang here would mean that the link was
  // followed and read without a limit.
  fs::create_symlink("/dev/zero", dir / "signed-out-at");
  EXPECT_EQ(read_signed_out_at(dir), 0) << "a marker without end";
}

TEST(SignedOutMarker, NextValueOnlyGrows) {
  // The result is the larger of previous + 1 and now: after 100, a clock at 50 or 100 gives 101,
  // and one at 5000 gives 5000.
  EXPECT_EQ(next_signed_out_at(100, 50), 101);
  EXPECT_EQ(next_signed_out_at(100, 100), 101);
  EXPECT_EQ(next_signed_out_at(100, 101), 101);
  EXPECT_EQ(next_signed_out_at(100, 5000), 5000);
  EXPECT_EQ(next_signed_out_at(0, 5000), 5000);
  EXPECT_EQ(next_signed_out_at(-3, 0), 0);
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // At the top the value stays put, because max + 1 would overflow, which is undefined for signed
  // integers.
  EXPECT_EQ(next_signed_out_at(max, 5), max);
}

TEST(SignedOutMarker, WriteRaisesTheStampInPlace) {
  // Neither made nor by-write exists yet, so the write has to create both levels.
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
  // One hour ahead, so the clock is behind the marker and previous + 1 must win.
  const std::int64_t future = now_ms() + 3'600'000;
  write_file(dir / "signed-out-at", std::to_string(future));
  struct stat before_write {
  }, after_write{};
  ASSERT_EQ(::stat((dir / "signed-out-at").c_str(), &before_write), 0);
  write_signed_out_at(dir);
  EXPECT_EQ(read_signed_out_at(dir), future + 1);
  ASSERT_EQ(::stat((dir / "signed-out-at").c_str(), &after_write), 0);
  // A new file renamed over the old one would have another inode number.
  EXPECT_EQ(after_write.st_ino, before_write.st_ino) << "written in place, not replaced";
}

TEST(SignedOutMarker, UnwritableFolderIsIgnored) {
  const fs::path dir = fresh_folder("marker-blocked");
  write_file(dir / "file", "");
  // write_signed_out_at reports nothing, so the test is that it returns and that no marker can be
  // read afterwards.
  write_signed_out_at(dir / "file" / "below");  // a file where a folder should be
  EXPECT_EQ(read_signed_out_at(dir / "file" / "below"), 0);
}

TEST(StoreFolder, CreatedPrivateAndMustBeARealFolder) {
  const fs::path base = fresh_folder("prepare");
  const fs::path dir = base / "a" / "b";
  ASSERT_TRUE(StoreFolder::prepare(dir));
  struct stat info {};
  ASSERT_EQ(::lstat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ::chmod(dir.c_str(), 0755);
  ASSERT_TRUE(StoreFolder::prepare(dir)) << "an existing folder of ours is used";
  // prepare also tightens a folder that was already there: 0755 becomes 0700.
  ASSERT_EQ(::lstat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  write_file(base / "plain", "");
  EXPECT_FALSE(StoreFolder::prepare(base / "plain"));
  EXPECT_FALSE(StoreFolder::prepare(base / "plain" / "below"));
  EXPECT_FALSE(StoreFolder::open(base / "missing"));
}

TEST(StoreFolder, OurOwnLinkToOurFolderIsFollowed) {
  const fs::path base = fresh_folder("own-link");
  const fs::path target = base / "target";
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  fs::create_symlink(target, base / "link");
  const auto folder = StoreFolder::prepare(base / "link");
  ASSERT_TRUE(folder) << folder.error();
  struct stat info {};
  ASSERT_EQ(::lstat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "the folder behind the link is made private";
  write_signed_out_at(base / "link");
  EXPECT_GT(read_signed_out_at(target), 0) << "the marker lies in the folder behind the link";
  EXPECT_EQ(read_signed_out_at(base / "link"), read_signed_out_at(target));
}

TEST(StoreFolder, FolderThatOthersCanWriteIsNotReadButMadePrivateByPrepare) {
  const fs::path dir = fresh_folder("open-folder");
  write_file(dir / "signed-out-at", "77\n");
  ::chmod(dir.c_str(), 0777);
  // Reading judges the folder's mode before it believes the marker: 0777 gives 0 and 0755 gives
  // 77, with the same file throughout.
  EXPECT_EQ(read_signed_out_at(dir), 0) << "a marker that anyone could have put there";
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(read_signed_out_at(dir), 77) << "readable by others, writable by nobody else";
  ::chmod(dir.c_str(), 0770);
  // Group write is dropped here, and the marker that was already in the folder is kept.
  ASSERT_TRUE(StoreFolder::prepare(dir));
  EXPECT_EQ(read_signed_out_at(dir), 77);
}

TEST(SignedOutMarker, NeverFollowsALinkNorWaitsOnAFifo) {
  const fs::path dir = fresh_folder("marker-kinds");
  const fs::path victim = fresh_folder("marker-victim") / "file";
  write_file(victim, "123\n");
  ::chmod(dir.c_str(), 0700);
  fs::create_symlink(victim, dir / "signed-out-at");
  EXPECT_EQ(read_signed_out_at(dir), 0) << "a marker that is a link";
  write_signed_out_at(dir);
  std::ifstream kept(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "123\n")
      << "the file behind the link is not written";
  EXPECT_TRUE(fs::is_symlink(dir / "signed-out-at"));

  fs::remove(dir / "signed-out-at");
  ASSERT_EQ(::mkfifo((dir / "signed-out-at").c_str(), 0600), 0);
  // Without a writer on the other end, a blocking open would never return.
  EXPECT_EQ(read_signed_out_at(dir), 0) << "a FIFO";
  // A write-only open of a FIFO that has no reader blocks as well, so the write must avoid waiting
  // too.
  write_signed_out_at(dir);
  EXPECT_TRUE(fs::is_fifo(dir / "signed-out-at")) << "left alone";
}

TEST(StoreFolder, FolderOfAnotherUserIsRefusedWhateverTheParent) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  // Ownership must decide alone, whether the parent has the sticky bit (01777) or is writable by
  // everyone, by the group, or only by its owner.
  for (const mode_t parent_mode : {01777, 0777, 0775, 0755}) {
    const fs::path shared = fresh_folder("shared-" + std::to_string(parent_mode));
    ::chmod(shared.c_str(), 01777);
    const fs::path theirs = shared / "talvo-signin-09ba673d";
    // The parent is open to all at this moment, so that the user nobody can create the folder;
    // parent_mode is applied afterwards.
    as_nobody("mkdir -m 0777 " + theirs.string() + " && echo 99999999999999 > " + theirs.string() +
              "/signed-out-at");
    ::chmod(shared.c_str(), parent_mode);
    const auto prepared = StoreFolder::prepare(theirs);
    ASSERT_FALSE(prepared) << parent_mode;
    EXPECT_EQ(prepared.error(), "the store folder belongs to another user");
    struct stat info {};
    ASSERT_EQ(::lstat(theirs.c_str(), &info), 0);
    // The test runs as root, which could change this mode, so 0777 shows that the refusal comes
    // before any chmod.
    EXPECT_EQ(info.st_mode & 0777, 0777u) << "its mode is left as its owner made it";
    EXPECT_EQ(read_signed_out_at(theirs), 0) << "their marker is not ours to follow";
    write_signed_out_at(theirs);
    std::ifstream marker(theirs / "signed-out-at");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(marker), {}), "99999999999999\n");
  }
}

TEST(StoreFolder, LinkOfAnotherUserIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const fs::path shared = fresh_folder("their-link");
  ::chmod(shared.c_str(), 01777);
  const fs::path ours = shared / "ours";
  ASSERT_EQ(::mkdir(ours.c_str(), 0755), 0);
  // The folder is ours and its mode would allow reading, so a followed link would give 5.
  write_file(ours / "signed-out-at", "5\n");
  const fs::path link = shared / "talvo-signin-09ba673d";
  as_nobody("ln -s " + ours.string() + " " + link.string());
  const auto prepared = StoreFolder::prepare(link);
  ASSERT_FALSE(prepared);
  // Unlike in OurOwnLinkToOurFolderIsFollowed, the link belongs to someone else; its owner
  // decides, not the owner of the folder behind it.
  EXPECT_EQ(prepared.error(), "the store folder is a link of another user");
  EXPECT_EQ(read_signed_out_at(link), 0);
  struct stat info {};
  ASSERT_EQ(::lstat(ours.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u) << "the folder behind their link is left alone";
}

TEST(SignedOutMarker, MarkerOfAnotherUserInOurFolderReadsAsZero) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const fs::path dir = fresh_folder("their-marker");
  ::chmod(dir.c_str(), 0777);
  // The folder must still be writable by all here; prepare closes it later but leaves the file and
  // its owner as they are.
  as_nobody("echo 99999999999999 > " + (dir / "signed-out-at").string());
  ASSERT_TRUE(StoreFolder::prepare(dir)) << "our folder, made private";
  // A private folder is not enough: the marker's own owner is checked too.
  EXPECT_EQ(read_signed_out_at(dir), 0);
  write_signed_out_at(dir);
  std::ifstream marker(dir / "signed-out-at");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(marker), {}), "99999999999999\n")
      << "their file is not written either";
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
