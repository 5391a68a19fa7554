/*
 * Mutual exclusion between processes rests on an exclusive create of one file name: whoever
 * creates the file holds the lock, and removing the name frees it. Acquisition loops over create,
 * staleness test and sleep, then hands the open folder, the descriptor and the device and inode
 * pair to a DeviceLock. Renewal and release compare that pair with whatever stands under the name
 * before they touch anything.
 */
#include <shared_signin/device_lock.h>

#include <atomic>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <talvo_text/text.h>

namespace talvo::signin {
namespace {

constexpr const char* kLockName = "device.lock";

std::chrono::system_clock::time_point modification_time(const struct stat& info) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) +
          std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Inode numbers are unique only within one device, so both must match.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Looks at the name itself, so a symbolic link is judged by its own inode and time. A name that
// has vanished gives false.
bool examine(const StoreFolder& folder, const char* name, struct stat& info) {
  return ::fstatat(folder.fd(), name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool is_stale_now(const struct stat& info, std::chrono::nanoseconds staleness) {
  return is_stale_lock(modification_time(info), std::chrono::system_clock::now(), staleness);
}

// Takes an abandoned lock file out of the way. It is first moved to a name
// of this caller's own, so that only the file judged abandoned is removed:
// when another shell has meanwhile replaced or renewed it, the file is put
// back (unless a newer one already stands there) and that shell keeps its lock.
bool remove_stale_lock(const StoreFolder& folder, const struct stat& examined,
                       std::chrono::nanoseconds staleness) {
  static std::atomic<unsigned> claims{0};
  const std::string claim = std::string(kLockName) + ".stale-" + std::to_string(::getpid()) + "-" +
                            std::to_string(claims++);
  const int dir = folder.fd();
  // The rename is atomic: when several shells go for the same file, one gets it and the others
  // fail here.
  if (::renameat(dir, kLockName, dir, claim.c_str()) != 0) return false;
  struct stat moved {};
  // Checked again after the move, since the name may have passed to a new file (other inode) or
  // been renewed (newer time) in between. Putting back uses linkat because a rename would
  // overwrite an existing lock.
  if (examine(folder, claim.c_str(), moved) && same_file(moved, examined) &&
      is_stale_now(moved, staleness)) {
    ::unlinkat(dir, claim.c_str(), 0);
    return true;
  }
  ::linkat(dir, claim.c_str(), dir, kLockName, 0);
  ::unlinkat(dir, claim.c_str(), 0);
  return false;
}

std::expected<DeviceLock, DeviceLockError> io_error(std::string text) {
  return std::unexpected(DeviceLockError{DeviceLockError::Kind::Io, std::move(text)});
}

void write_process_id(int fd) {
  const std::string content = std::to_string(::getpid()) + "\n";
  // The content is for people looking at the folder; a short write is fine.
  [[maybe_unused]] const ssize_t written = ::write(fd, content.data(), content.size());
}

}  // namespace

bool is_stale_lock(std::chrono::system_clock::time_point modified,
                   std::chrono::system_clock::time_point now, std::chrono::nanoseconds staleness) {
  // With 20 s, a file modified at 100 s still counts as live at 120 s and is stale just after.
  return now > modified && now - modified > staleness;
}

DeviceLock::DeviceLock(StoreFolder folder, text::UniqueFd fd, dev_t device, ino_t inode)
    : folder_(std::move(folder)),
      path_(folder_.path() / kLockName),
      fd_(std::move(fd)),
      device_(device),
      inode_(inode),
      held_(true) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : folder_(std::move(other.folder_)),
      path_(std::move(other.path_)),
      fd_(std::move(other.fd_)),
      device_(other.device_),
      inode_(other.inode_),
      held_(std::exchange(other.held_, false)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    // Must come first: it needs the old folder, descriptor and inode, which the next lines
    // overwrite.
    release();
    folder_ = std::move(other.folder_);
    path_ = std::move(other.path_);
    fd_ = std::move(other.fd_);
    device_ = other.device_;
    inode_ = other.inode_;
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

DeviceLock::~DeviceLock() {
  release();
}

bool DeviceLock::still_ours() const {
  struct stat info {};
  return examine(folder_, kLockName, info) && info.st_dev == device_ && info.st_ino == inode_;
}

bool DeviceLock::renew() {
  if (!held_ || !still_ours()) return false;
  // Stamps through the descriptor, so only this holder's own file can be touched, even if the name
  // changes after the check.
  return ::futimens(fd_.get(), nullptr) == 0;
}

void DeviceLock::release() {
  if (!held_) return;
  // A file that is no longer ours belongs to the shell that took over.
  if (still_ours()) ::unlinkat(folder_.fd(), kLockName, 0);
  // Closed only after the comparison above, which relies on the inode number still being taken.
  fd_ = text::UniqueFd();
  held_ = false;
}

std::expected<DeviceLock, DeviceLockError> acquire_device_lock(const std::filesystem::path& dir,
                                                               std::chrono::milliseconds wait,
                                                               DeviceLockTiming timing) {
  auto folder = StoreFolder::prepare(dir);
  if (!folder) return io_error(folder.error());
  // Steady, so clock changes don't alter the wait; staleness needs the wall clock because it is
  // compared with file times.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    text::UniqueFd fd(::openat(folder->fd(), kLockName,
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() >= 0) {
      struct stat created {};
      if (::fstat(fd.get(), &created) != 0) {
        // Saved first, as unlinkat may overwrite errno.
        const int fstat_error = errno;
        ::unlinkat(folder->fd(), kLockName, 0);
        return io_error(text::os_error_text(fstat_error));
      }
      write_process_id(fd.get());
      return DeviceLock(std::move(*folder), std::move(fd), created.st_dev, created.st_ino);
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) return io_error(text::os_error_text(errno));

    struct stat existing {};
    if (examine(*folder, kLockName, existing) && is_stale_now(existing, timing.staleness) &&
        remove_stale_lock(*folder, existing, timing.staleness)) {
      continue;
    }
    // Tested after an attempt, so a zero wait still tries once. With 3000 ms and a 40 ms poll, the
    // last try can come at about 3040 ms.
    if (std::chrono::steady_clock::now() - start >= wait) {
      return std::unexpected(DeviceLockError{DeviceLockError::Kind::Timeout, "timed out"});
    }
    std::this_thread::sleep_for(timing.poll);
  }
}

}  // namespace talvo::signin
