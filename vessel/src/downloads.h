// Downloads that pages start: the application's policy decides whether and
// where; the framework names the file so that nothing is ever overwritten.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vessel {

struct AppState;

// Connects the web context's downloads to the application's policy.
void handle_downloads(AppState& state);

// The engine's suggested name as a plain file name: no folder parts, no
// control characters, no leading dots or spaces, at most 200 bytes;
// "download" when nothing is left.
std::string download_file_name(std::string_view suggested);

// Creates an empty file in `folder` named `name`, or "stem (1).ext",
// "stem (2).ext", ... when that is taken, each tried with O_EXCL so that
// no file is ever replaced. Gives its path.
std::expected<std::filesystem::path, std::string> create_unique_file(
    const std::filesystem::path& folder, std::string_view name);

}  // namespace vessel
