// Which downloads the panel's pages may make, and where they go. A user who
// clicks "download report" in the panel expects a file in Downloads; a
// foreign page in a frame, or one the window was led to, may save nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <vessel/app.h>

namespace talvo {

// The user's download folder for a download from the panel's own host, or
// none: the framework's download policy.
std::optional<std::filesystem::path> download_folder_for(const vessel::DownloadRequest& request);

// An https address on the panel host, or a blob: address made by such a page.
bool download_source_allowed(std::string_view address);

// The XDG download folder, "Downloads" in the home folder when that is not
// set, and none when it is the home folder itself: a download never lands
// among the home folder's own files.
std::optional<std::filesystem::path> user_download_folder(const char* xdg_download,
                                                          const std::filesystem::path& home);

}  // namespace talvo
