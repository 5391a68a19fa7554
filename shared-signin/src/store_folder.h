// The per-user store folder that every shell of the family shares, and the
// sign-out marker "signed-out-at" in it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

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

// Creates the folder (and its missing parents) for use by this user, mode
// 0700. Fails with the system's error text, or when the folder is not ours
// to use: a symbolic link or not a directory, or owned by another user
// inside a folder that every user can write.
std::expected<void, std::string> prepare_store_folder(const std::filesystem::path& dir);

// The marker's value as stored: a signed decimal integer between Unicode
// white space; 0 for anything else.
std::int64_t parse_signed_out_at(std::string_view content);

// The marker's value in the folder; 0 when it is missing, unreadable or
// larger than 4 KiB.
std::int64_t read_signed_out_at(const std::filesystem::path& dir);

// The next marker value: now, or one past the previous one when the clock
// is not ahead of it, so the marker only grows.
std::int64_t next_signed_out_at(std::int64_t previous, std::int64_t now);

// Raises the marker to next_signed_out_at(previous, now_ms()). Failures
// are ignored: the sign-out counts as done all the same.
void write_signed_out_at(const std::filesystem::path& dir);

}  // namespace talvo::signin
