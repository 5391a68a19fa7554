#include <shared_signin/store_folder.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <talvo_text/fd.h>
#include <talvo_text/text.h>

#include "wall_clock.h"

namespace talvo::signin {
namespace {

constexpr std::string_view kMarkerName = "signed-out-at";
// The marker holds one number; it is read every poll, so never at any length.
constexpr std::size_t kMarkerSizeMax = 4096;

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool is_set_and_not_empty(const std::optional<std::string>& value) {
  return value.has_value() && !value->empty();
}

// The low 32 bits of FNV-1a over HOME; a HOME that is not UTF-8 hashes
// nothing.
std::uint32_t home_hash(const std::optional<std::string>& home) {
  std::uint32_t hash = 0x84222325u;
  if (!home || !text::is_utf8(*home)) return hash;
  for (const char c : *home) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x1B3u;
  }
  return hash;
}

std::string eight_hex_digits(std::uint32_t value) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string digits(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) digits[static_cast<std::size_t>(i)] = kHex[value & 0xF];
  return digits;
}

// "a/b/" names the folder b, as "a/b" does.
std::filesystem::path folder_of(const std::filesystem::path& dir) {
  return dir.has_filename() ? dir : dir.parent_path();
}

std::int64_t read_marker(const StoreFolder& folder) {
  const auto file = folder.open_file(kMarkerName, O_RDONLY);
  if (!file) return 0;
  // One byte past the limit tells a marker that is too large.
  const auto content = text::read_up_to(file->get(), kMarkerSizeMax + 1);
  if (!content || content->size() > kMarkerSizeMax) return 0;
  return parse_signed_out_at(*content);
}

}  // namespace

StoreFolderEnvironment StoreFolderEnvironment::from_process() {
  return {environment_value("TALVO_SIGNIN_DIR"), environment_value("XDG_RUNTIME_DIR"),
          environment_value("TMPDIR"), environment_value("HOME")};
}

std::filesystem::path signin_dir(const StoreFolderEnvironment& environment) {
  if (is_set_and_not_empty(environment.signin_dir)) return *environment.signin_dir;
  std::filesystem::path base = "/tmp";
  if (is_set_and_not_empty(environment.runtime_dir)) {
    base = *environment.runtime_dir;
  } else if (is_set_and_not_empty(environment.tmpdir)) {
    base = *environment.tmpdir;
  }
  return base / ("talvo-signin-" + eight_hex_digits(home_hash(environment.home)));
}

std::filesystem::path signin_dir() {
  return signin_dir(StoreFolderEnvironment::from_process());
}

std::expected<StoreFolder, std::string> StoreFolder::open(const std::filesystem::path& dir) {
  return open_checked(folder_of(dir), false);
}

std::expected<StoreFolder, std::string> StoreFolder::prepare(const std::filesystem::path& dir) {
  const std::filesystem::path folder = folder_of(dir);
  if (folder.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) return std::unexpected(text::os_error_text(error.value()));
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(text::os_error_text(errno));
  }
  return open_checked(folder, true);
}

std::expected<StoreFolder, std::string> StoreFolder::open_checked(
    const std::filesystem::path& folder, bool make_private) {
  // A link that another user put in the folder's place is not followed.
  struct stat entry {};
  if (::lstat(folder.c_str(), &entry) != 0) return std::unexpected(text::os_error_text(errno));
  const bool is_link = S_ISLNK(entry.st_mode);
  if (is_link && entry.st_uid != ::geteuid()) {
    return std::unexpected("the store folder is a link of another user");
  }
  text::UniqueFd fd(
      ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (is_link ? 0 : O_NOFOLLOW)));
  if (fd.get() < 0) return std::unexpected(text::os_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(text::os_error_text(errno));
  if (info.st_uid != ::geteuid())
    return std::unexpected("the store folder belongs to another user");
  if (make_private && (info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) == 0) {
    info.st_mode = (info.st_mode & ~07777) | 0700;
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected("other users can write in the store folder");
  }
  return StoreFolder(folder, std::move(fd));
}

std::expected<text::UniqueFd, int> StoreFolder::open_file(std::string_view name, int flags,
                                                          mode_t mode) const {
  const std::string file_name(name);
  text::UniqueFd file(
      ::openat(fd_.get(), file_name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode));
  if (file.get() < 0) return std::unexpected(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(errno);
  if (!S_ISREG(info.st_mode)) return std::unexpected(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  if (info.st_uid != ::geteuid()) return std::unexpected(EPERM);
  return file;
}

std::int64_t parse_signed_out_at(std::string_view content) {
  const std::optional<std::string_view> trimmed = text::trim_white_space(content);
  if (!trimmed) return 0;
  std::string_view number = *trimmed;
  std::string_view digits = number;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  if (number.starts_with('+')) number.remove_prefix(1);  // from_chars takes only '-'
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc{} || end != number.data() + number.size()) return 0;
  return value;
}

std::int64_t read_signed_out_at(const std::filesystem::path& dir) {
  const auto folder = StoreFolder::open(dir);
  return folder ? read_marker(*folder) : 0;
}

std::int64_t next_signed_out_at(std::int64_t previous, std::int64_t now) {
  if (previous == std::numeric_limits<std::int64_t>::max()) return previous;
  return previous + 1 > now ? previous + 1 : now;
}

void write_signed_out_at(const std::filesystem::path& dir) {
  // The marker goes only into a folder that is ours; elsewhere the write
  // fails like any other.
  const auto folder = StoreFolder::prepare(dir);
  if (!folder) return;
  const std::string stamp =
      std::to_string(next_signed_out_at(read_marker(*folder), now_ms())) + "\n";
  // Truncated only once it is known to be a file of ours.
  const auto file = folder->open_file(kMarkerName, O_WRONLY | O_CREAT, 0666);
  if (!file || ::ftruncate(file->get(), 0) != 0) return;
  // A failed write leaves the marker as the next reader finds it.
  (void)text::write_all(file->get(), stamp);
}

}  // namespace talvo::signin
