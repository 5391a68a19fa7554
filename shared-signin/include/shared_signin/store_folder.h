// The per-user store folder that every shell of the family shares, and the
// sign-out marker "signed-out-at" in it.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <talvo_text/fd.h>

namespace talvo::signin {

// The environment values that decide the store folder; each is nothing
// when the variable is unset.
struct StoreFolderEnvironment {
  std::optional<std::string> signin_dir;   // TALVO_SIGNIN_DIR
  std::optional<std::string> runtime_dir;  // XDG_RUNTIME_DIR
  std::optional<std::string> tmpdir;       // TMPDIR
  std::optional<std::string> home;         // HOME

  static StoreFolderEnvironment from_process();
};

// TALVO_SIGNIN_DIR when it is not empty, else "talvo-signin-" and the low
// 32 bits of the FNV-1a hash of HOME (eight hex digits) under
// XDG_RUNTIME_DIR, else under the temporary folder. Creates nothing.
std::filesystem::path signin_dir(const StoreFolderEnvironment& environment);
std::filesystem::path signin_dir();

// The store folder, opened once: a real folder of this user's own that no
// other user can write, wherever it lies (the computed name in a shared
// temporary folder can be taken by another user first). A symbolic link in
// its place is followed only when this user made it. Files in it are
// reached relative to the open folder.
class StoreFolder {
 public:
  // The folder as it stands; fails when it is missing or not ours to use.
  static std::expected<StoreFolder, std::string> open(const std::filesystem::path& dir);
  // Creates the folder (mode 0700) and its missing parents first, and
  // makes an existing folder of ours private (mode 0700).
  static std::expected<StoreFolder, std::string> prepare(const std::filesystem::path& dir);

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_.get(); }

  // A regular file of this user's in the folder, opened with `flags`; a
  // link is never followed and a FIFO or device never waited on. Anything
  // else fails with the system's error number.
  std::expected<text::UniqueFd, int> open_file(std::string_view name, int flags,
                                               mode_t mode = 0) const;

 private:
  StoreFolder(std::filesystem::path path, text::UniqueFd fd)
      : path_(std::move(path)), fd_(std::move(fd)) {}
  static std::expected<StoreFolder, std::string> open_checked(const std::filesystem::path& dir,
                                                              bool make_private);

  std::filesystem::path path_;
  text::UniqueFd fd_;
};

// The marker's value as stored: a signed decimal integer between Unicode
// white space; 0 for anything else.
std::int64_t parse_signed_out_at(std::string_view content);

// The marker's value in the folder; 0 when it is missing, unreadable, not a
// regular file of ours, larger than 4 KiB, or the folder is not ours.
std::int64_t read_signed_out_at(const std::filesystem::path& dir);

// The next marker value: now, or one past the previous one when the clock
// is not ahead of it, so the marker only grows.
std::int64_t next_signed_out_at(std::int64_t previous, std::int64_t now);

// Raises the marker to next_signed_out_at(previous, now_ms()). Failures
// are ignored: the sign-out counts as done all the same.
void write_signed_out_at(const std::filesystem::path& dir);

}  // namespace talvo::signin
