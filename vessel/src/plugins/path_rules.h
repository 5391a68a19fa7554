// The path plugin's rules: lexical operations on POSIX paths (nothing is read
// from the disk) and the base directories that pages name by number.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vessel::path {

// Drops empty and "." segments and folds ".." into its parent; ".." above
// the root is dropped, above a relative start kept. A trailing "/" stays;
// the empty path is ".".
std::string normalize(std::string_view path);
// The non-empty parts joined with "/", normalized; "." when all are empty.
std::string join(const std::vector<std::string>& parts);
// Absolute and normalized: the parts from the last absolute one on, after
// `cwd` when none is absolute; no trailing "/".
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);
// Everything before the last segment: "/" for a child of the root, "." for a
// single relative segment.
std::string dirname(std::string_view path);
// The last segment, without `ext` when it ends with it and is more than it.
std::string basename(std::string_view path, std::string_view ext = {});
// From the last "." of the last segment: "" for none and for a leading dot.
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

// The folders that pages name by number; the numbers are what pages send.
enum class BaseDirectory : std::uint8_t {
  Audio = 1,
  Cache = 2,
  Config = 3,
  Data = 4,
  LocalData = 5,
  Document = 6,
  Download = 7,
  Picture = 8,
  Public = 9,
  Video = 10,
  Resource = 11,  // the folder of the running executable
  Temp = 12,
  AppConfig = 13,
  AppData = 14,
  AppLocalData = 15,
  AppCache = 16,
  AppLog = 17,
  Desktop = 18,
  Executable = 19,  // the user's folder of executables
  Font = 20,
  Home = 21,
  Runtime = 22,
  Template = 23,
};

std::optional<BaseDirectory> base_directory(std::uint64_t number);

// The user's folders as the desktop names them; absent ones are unknown.
struct UserFolders {
  std::string home;
  std::string config;  // the user's configuration folder
  std::string data;    // the user's data folder, also the local data
  std::string cache;
  std::string temp;
  std::string executable_folder;
  std::optional<std::string> runtime;
  std::map<BaseDirectory, std::string> special;  // Audio, Desktop, Document, ...
};

// The folder for `base`. The application's own folders are the user's
// configuration, data, local-data and cache folders with `identifier`
// appended; its log folder is "logs" in its local-data folder.
std::expected<std::string, std::string> resolve_base(BaseDirectory base, const UserFolders& folders,
                                                     std::string_view identifier);

}  // namespace vessel::path
