// The device lock on real files: acquisition, waiting, staleness, release
// and renewal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <shared_signin/device_lock.h>
#include <talvo_text/fd.h>

#include "other_user.h"

namespace talvo::signin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = DeviceLockError::Kind;

fs::path fresh_folder(const std::string& name) {
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("lock-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  return dir;
}

std::string content_of(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Makes a lock file as another holder would have left it, `age` ago (a
// negative age lies in the future).
void leave_lock_file(const fs::path& dir, std::chrono::nanoseconds age) {
  fs::create_directories(dir);
  std::ofstream(dir / "device.lock") << "999999\n";
  const auto when = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        (std::chrono::system_clock::now() - age).time_since_epoch())
                        .count();
  const timespec stamp{when / 1'000'000'000, when % 1'000'000'000};
  const timespec times[2] = {stamp, stamp};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "device.lock").c_str(), times, 0), 0);
}

TEST(DeviceLockStaleness, MoreThanTwentySecondsPastTheFileTime) {
  const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  const std::chrono::nanoseconds staleness = DeviceLockTiming{}.staleness;
  EXPECT_FALSE(is_stale_lock(t, t, staleness));
  EXPECT_FALSE(is_stale_lock(t, t + 20s, staleness));
  EXPECT_TRUE(is_stale_lock(t, t + 20s + 1ns, staleness));
  EXPECT_TRUE(is_stale_lock(t, t + 1h, staleness));
  EXPECT_FALSE(is_stale_lock(t + 1h, t, staleness)) << "a time in the future is never stale";
}

TEST(DeviceLock, HeldUntilReleasedThenFree) {
  const fs::path dir = fresh_folder("held") / "nested";
  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_TRUE(lock->held());
  EXPECT_EQ(lock->path(), dir / "device.lock");
  EXPECT_EQ(content_of(dir / "device.lock"), std::to_string(::getpid()) + "\n");
  struct stat info {};
  ASSERT_EQ(::stat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const auto start = std::chrono::steady_clock::now();
  const auto second = acquire_device_lock(dir, 300ms);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, Kind::Timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

  lock->release();
  EXPECT_FALSE(lock->held());
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
  EXPECT_TRUE(acquire_device_lock(dir, 0ms));
}

TEST(DeviceLock, EndOfScopeAndMoveReleaseOnce) {
  const fs::path dir = fresh_folder("scope");
  {
    auto lock = acquire_device_lock(dir, 0ms);
    ASSERT_TRUE(lock);
    DeviceLock moved = std::move(*lock);
    EXPECT_FALSE(lock->held());
    EXPECT_TRUE(moved.held());
    EXPECT_TRUE(fs::exists(dir / "device.lock"));
  }
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

TEST(DeviceLock, ReleaseIgnoresTheContent) {
  const fs::path dir = fresh_folder("content");
  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(lock);
  std::ofstream(dir / "device.lock", std::ios::app) << "12345\n";
  lock->release();
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

TEST(DeviceLock, FileOfAnotherHolderByAge) {
  struct Case {
    const char* name;
    std::chrono::nanoseconds age;
    std::chrono::milliseconds wait;
    bool taken;
  };
  const Case cases[] = {
      {"abandoned long ago is taken at once", 25s, 0ms, true},
      {"a few seconds old is honoured", 5s, 200ms, false},
      {"nearly stale is honoured", 19s, 0ms, false},
      {"in the future is never stale", -1h, 200ms, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path dir = fresh_folder("age-" + std::to_string(n++));
    leave_lock_file(dir, c.age);
    const auto lock = acquire_device_lock(dir, c.wait);
    EXPECT_EQ(lock.has_value(), c.taken) << c.name;
    if (lock) {
      EXPECT_EQ(content_of(dir / "device.lock"), std::to_string(::getpid()) + "\n") << c.name;
    } else {
      EXPECT_EQ(lock.error().kind, Kind::Timeout) << c.name;
      EXPECT_EQ(content_of(dir / "device.lock"), "999999\n") << c.name;
    }
  }
}

TEST(DeviceLock, FreshForeignLockTimesOutAfterTheFullWait) {
  const fs::path dir = fresh_folder("three-seconds");
  leave_lock_file(dir, 5s);
  const auto start = std::chrono::steady_clock::now();
  const auto lock = acquire_device_lock(dir, kDeviceLockWait);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, Kind::Timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, kDeviceLockWait);
}

// Makes a folder refuse renames and removals of its files: by its mode, or
// for root (whom modes do not stop) by the immutable flag where the file
// system has one. False when neither is possible.
bool set_frozen(const fs::path& dir, bool frozen) {
  if (::geteuid() != 0) return ::chmod(dir.c_str(), frozen ? 0500 : 0700) == 0;
  const text::UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return false;
  int flags = 0;
  if (::ioctl(folder.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
  flags = frozen ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  return ::ioctl(folder.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

TEST(DeviceLock, StaleLockThatCannotBeRemovedTimesOut) {
  const fs::path dir = fresh_folder("frozen");
  leave_lock_file(dir, 25s);
  if (!set_frozen(dir, true)) GTEST_SKIP() << "this file system cannot freeze a folder for root";
  const auto lock = acquire_device_lock(dir, 200ms);
  set_frozen(dir, false);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, Kind::Timeout);
}

TEST(DeviceLock, FolderThatCannotBeMadeIsIo) {
  const fs::path dir = fresh_folder("io");
  fs::create_directories(dir);
  std::ofstream(dir / "file") << "";
  for (const fs::path& bad : {dir / "file", dir / "file" / "below"}) {
    const auto lock = acquire_device_lock(bad, 1s);
    ASSERT_FALSE(lock) << bad;
    EXPECT_EQ(lock.error().kind, Kind::Io) << bad;
    EXPECT_NE(lock.error().text.find("(os error 20)"), std::string::npos) << lock.error().text;
  }
}

TEST(DeviceLock, HolderPastTheStalenessKeepsTheLockByRenewing) {
  const fs::path dir = fresh_folder("renew");
  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(lock);
  leave_lock_file(dir, 25s);  // same file, stamped as if held for 25 s
  EXPECT_TRUE(lock->renew());
  const auto other = acquire_device_lock(dir, 100ms);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().kind, Kind::Timeout);
}

TEST(DeviceLock, HolderThatLostTheLockLeavesTheNewHoldersFile) {
  const fs::path dir = fresh_folder("lost");
  auto first = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(first);
  leave_lock_file(dir, 25s);  // the first holder took too long
  auto second = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(second) << "an abandoned lock is taken over";

  EXPECT_FALSE(first->renew()) << "the first holder learns that it lost the lock";
  first->release();
  EXPECT_FALSE(first->held());
  EXPECT_TRUE(fs::exists(dir / "device.lock")) << "the second holder's file stays";
  EXPECT_TRUE(second->renew());

  const auto third = acquire_device_lock(dir, 0ms);
  EXPECT_FALSE(third) << "the second holder still holds the lock";
  second->release();
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

TEST(DeviceLock, TakenThroughALinkOfOursToOurFolder) {
  const fs::path base = fresh_folder("own-link");
  fs::create_directories(base / "target");
  fs::create_symlink(base / "target", base / "link");
  auto lock = acquire_device_lock(base / "link", 0ms);
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_TRUE(fs::exists(base / "target" / "device.lock"));
  EXPECT_TRUE(lock->renew());
  lock->release();
  EXPECT_FALSE(fs::exists(base / "target" / "device.lock"));
}

TEST(DeviceLock, LockFileThatIsNoFileIsNeverFollowedNorWaitedOn) {
  const fs::path base = fresh_folder("kinds");
  const fs::path victim = base / "victim";
  for (const bool fifo : {false, true}) {
    const fs::path dir = base / (fifo ? "fifo" : "link");
    fs::create_directories(dir);
    const fs::path lock_path = dir / "device.lock";
    if (fifo) {
      ASSERT_EQ(::mkfifo(lock_path.c_str(), 0600), 0);
    } else {
      fs::create_symlink(victim, lock_path);
    }
    const auto lock = acquire_device_lock(dir, 200ms);
    ASSERT_FALSE(lock) << lock_path;
    EXPECT_EQ(lock.error().kind, Kind::Timeout) << "a fresh entry of that name is honoured";
    EXPECT_FALSE(fs::exists(victim)) << "the link is not followed";
  }
}

TEST(DeviceLock, FolderOfAnotherUserIsIoAtOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const fs::path shared = fresh_folder("theirs");
  fs::create_directories(shared);
  ::chmod(shared.c_str(), 01777);
  const fs::path theirs = shared / "talvo-signin-09ba673d";
  as_nobody("mkdir -m 0777 " + theirs.string());
  const auto start = std::chrono::steady_clock::now();
  const auto lock = acquire_device_lock(theirs, kDeviceLockWait);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, Kind::Io);
  EXPECT_EQ(lock.error().text, "the store folder belongs to another user");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "no wait for a lock never ours";
  EXPECT_FALSE(fs::exists(theirs / "device.lock"));
  struct stat info {};
  ASSERT_EQ(::lstat(theirs.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0777u);
}

}  // namespace
}  // namespace talvo::signin
