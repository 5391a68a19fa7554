// The device lock: the file "device.lock" in the store folder, which
// serialises every write of the shared record and of the sign-out marker
// across all shells of the family.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include <shared_signin/store_folder.h>

namespace talvo::signin {

// The wait that every holder of the shared store uses.
inline constexpr std::chrono::milliseconds kDeviceLockWait{3000};

// How acquisition polls and when a lock file counts as abandoned.
struct DeviceLockTiming {
  std::chrono::milliseconds poll{40};
  std::chrono::nanoseconds staleness{std::chrono::seconds(20)};
};

// True when the wall clock is more than the staleness past the file's
// modification time (a time in the future is never stale).
bool is_stale_lock(std::chrono::system_clock::time_point modified,
                   std::chrono::system_clock::time_point now, std::chrono::nanoseconds staleness);

// Why an acquisition failed. Callers treat both kinds alike (as "busy").
struct DeviceLockError {
  enum class Kind { Timeout, Io };
  Kind kind;
  std::string text;  // "timed out", or the system's error text
};

// A held device lock; ending its scope releases it. A holder that may keep
// it near the staleness (one request can take 16 s) calls renew() before
// each request, so that no other shell takes it as abandoned.
class DeviceLock {
 public:
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();

  const std::filesystem::path& path() const { return path_; }
  bool held() const { return held_; }

  // Stamps the lock file with the current time. False when the lock is no
  // longer held, or the file is no longer the one this holder created
  // (another shell took it as abandoned). Every write of the record or the
  // marker is preceded by it, so that a holder that lost the lock writes
  // nothing.
  bool renew();

  // The release (release_device_lock): removes the lock file while it is
  // still the one this holder created, and clears held. Removal errors are
  // ignored.
  void release();

 private:
  friend std::expected<DeviceLock, DeviceLockError> acquire_device_lock(
      const std::filesystem::path&, std::chrono::milliseconds, DeviceLockTiming);
  DeviceLock(StoreFolder folder, text::UniqueFd fd, dev_t device, ino_t inode);
  bool still_ours() const;

  StoreFolder folder_;
  std::filesystem::path path_;
  // Open while held, so that the file's inode number cannot be given to a
  // newer lock file: device and inode then tell whether the file is ours.
  text::UniqueFd fd_;
  dev_t device_;
  ino_t inode_;
  bool held_;
};

// Prepares the store folder (StoreFolder::prepare) and takes the lock,
// waiting up to about `wait` while another holder has it: Timeout when the
// wait runs out, Io when the folder cannot be made or is not ours to use, or
// the file cannot be made (callers report both as "busy").
std::expected<DeviceLock, DeviceLockError> acquire_device_lock(const std::filesystem::path& dir,
                                                               std::chrono::milliseconds wait,
                                                               DeviceLockTiming timing = {});

}  // namespace talvo::signin
