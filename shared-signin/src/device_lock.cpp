#include "device_lock.h"

#include <atomic>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store_folder.h"
#include <talvo/text.h>

namespace talvo::signin {
namespace {

constexpr std::string_view kLockName = "device.lock";

std::chrono::system_clock::time_point modification_time(const struct stat& info) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) +
          std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool examine(const std::filesystem::path& path, struct stat& info) {
  return ::lstat(path.c_str(), &info) == 0;
}

bool is_stale_now(const struct stat& info, std::chrono::nanoseconds staleness) {
  return is_stale_lock(modification_time(info), std::chrono::system_clock::now(), staleness);
}

// Takes an abandoned lock file out of the way. It is first moved to a name
// of this caller's own, so that only the file judged abandoned is removed:
// when another shell has meanwhile replaced or renewed it, the file is put
// back (unless a newer one already stands there) and that shell keeps its lock.
bool remove_stale_lock(const std::filesystem::path& lock, const struct stat& examined,
                       std::chrono::nanoseconds staleness) {
  static std::atomic<unsigned> claims{0};
  std::filesystem::path claim = lock;
  claim += ".stale-" + std::to_string(::getpid()) + "-" + std::to_string(claims++);
  if (::rename(lock.c_str(), claim.c_str()) != 0) return false;
  struct stat moved {};
  if (examine(claim, moved) && same_file(moved, examined) && is_stale_now(moved, staleness)) {
    ::unlink(claim.c_str());
    return true;
  }
  ::link(claim.c_str(), lock.c_str());
  ::unlink(claim.c_str());
  return false;
}

std::expected<DeviceLock, DeviceLockError> io_error(int error_number) {
  return std::unexpected(DeviceLockError{DeviceLockError::Kind::Io, text::os_error_text(error_number)});
}

void write_process_id(int fd) {
  const std::string content = std::to_string(::getpid()) + "\n";
  // The content is for people looking at the folder; a short write is fine.
  [[maybe_unused]] const ssize_t written = ::write(fd, content.data(), content.size());
}

}  // namespace

bool is_stale_lock(std::chrono::system_clock::time_point modified,
                   std::chrono::system_clock::time_point now, std::chrono::nanoseconds staleness) {
  return now > modified && now - modified > staleness;
}

DeviceLock::DeviceLock(std::filesystem::path path, int fd, dev_t device, ino_t inode)
    : path_(std::move(path)), fd_(fd), device_(device), inode_(inode), held_(true) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(other.fd_),
      device_(other.device_),
      inode_(other.inode_),
      held_(std::exchange(other.held_, false)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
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
  return examine(path_, info) && info.st_dev == device_ && info.st_ino == inode_;
}

bool DeviceLock::renew() {
  if (!held_ || !still_ours()) return false;
  return ::futimens(fd_, nullptr) == 0;
}

void DeviceLock::release() {
  if (!held_) return;
  // A file that is no longer ours belongs to the shell that took over.
  if (still_ours()) ::unlink(path_.c_str());
  ::close(fd_);
  held_ = false;
}

std::expected<DeviceLock, DeviceLockError> acquire_device_lock(const std::filesystem::path& dir,
                                                               std::chrono::milliseconds wait,
                                                               DeviceLockTiming timing) {
  if (auto prepared = prepare_store_folder(dir); !prepared) {
    return std::unexpected(DeviceLockError{DeviceLockError::Kind::Io, prepared.error()});
  }
  const std::filesystem::path path = dir / kLockName;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      struct stat created {};
      const bool identified = ::fstat(fd, &created) == 0;
      const int fstat_error = errno;
      if (!identified) {
        ::close(fd);
        ::unlink(path.c_str());
        return io_error(fstat_error);
      }
      write_process_id(fd);
      return DeviceLock(path, fd, created.st_dev, created.st_ino);
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) return io_error(errno);

    struct stat existing {};
    if (examine(path, existing) && is_stale_now(existing, timing.staleness) &&
        remove_stale_lock(path, existing, timing.staleness)) {
      continue;
    }
    if (std::chrono::steady_clock::now() - start >= wait) {
      return std::unexpected(DeviceLockError{DeviceLockError::Kind::Timeout, "timed out"});
    }
    std::this_thread::sleep_for(timing.poll);
  }
}

}  // namespace talvo::signin
