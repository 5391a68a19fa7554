/*
 * Sets the download rule handed to the framework: the source must belong to the panel host, and
 * the target folder must not be the home folder. No folder in the answer means the download is
 * refused.
 */
#include "download_policy.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include <glib.h>

#include <talvo_addresses/addresses.h>
#include <vessel/url.h>

namespace talvo {

bool download_source_allowed(std::string_view address) {
  const auto parsed = vessel::url::parse(address);
  // A blob: address's origin is that of the page that made it.
  return parsed && panel_host_target(parsed->origin()).has_value();
}

std::optional<std::filesystem::path> user_download_folder(const char* xdg_download,
                                                          const std::filesystem::path& home) {
  if (!xdg_download || !*xdg_download) return home / "Downloads";
  const std::filesystem::path folder = xdg_download;
  std::error_code error;
  // equivalent sees through links but fails when a folder is missing. The text comparison covers
  // that case, and the added empty part makes /home/u and /home/u/ compare equal.
  if (std::filesystem::equivalent(folder, home, error) ||
      (folder / "").lexically_normal() == (home / "").lexically_normal()) {
    return std::nullopt;
  }
  return folder;
}

std::optional<std::filesystem::path> download_folder_for(const vessel::DownloadRequest& request) {
  if (!download_source_allowed(request.url)) return std::nullopt;
  const auto folder =
      user_download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
  if (!folder) {
    std::fputs("downloads: the download folder is the home folder; nothing is saved there\n",
               stderr);
    return std::nullopt;
  }
  if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  return folder;
}

}  // namespace talvo
