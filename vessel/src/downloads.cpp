/*
 * Decides where a download started by a page is saved, or cancels it. The web context's signal
 * attaches a handler to each download, and that handler asks the application's policy for a
 * folder. The suggested name is then reduced to a plain file name, an empty file is created under
 * it or a numbered variant, and the engine is told to write into that file. The signal handlers
 * share the application state through a bare pointer, which must outlive them.
 */
#include "downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <talvo_text/fd.h>

#include "state.h"

namespace vessel {
namespace {

// The longest suffix takes 6 bytes, so a numbered name has at most 206 of the 255 that NAME_MAX
// allows.
constexpr std::size_t kLongestName = 200;  // leaves room for " (999)" within NAME_MAX
constexpr int kNumberedNames = 999;

// Scheme and host only: a download's address may carry a token in its query.
std::string loggable_origin(const char* address) {
  g_autoptr(GUri) uri = address ? g_uri_parse(address, G_URI_FLAGS_NONE, nullptr) : nullptr;
  if (!uri) return "an address that does not parse";
  if (g_strcmp0(g_uri_get_scheme(uri), "blob") == 0) {  // named by the origin that made it
    return "blob:" + loggable_origin(g_uri_get_path(uri));
  }
  const char* host = g_uri_get_host(uri);
  return std::string(g_uri_get_scheme(uri)) + ":" + (host ? std::string("//") + host : "");
}

// "photo.png" with 1 gives "photo (1).png", and "a.tar.gz" with 2 gives "a.tar (2).gz", because
// only the last dot counts.
std::string numbered(std::string_view name, int number) {
  // The number goes before the extension; a name that is all extension keeps it after.
  const auto dot = name.rfind('.');
  const auto stem_end = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
  return std::string(name.substr(0, stem_end)) + " (" + std::to_string(number) + ")" +
         std::string(name.substr(stem_end));
}

// Returns TRUE on every path to tell WebKit that the decision is made here; a refusal therefore
// has to cancel the download itself.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  const auto& state = *static_cast<const AppState*>(data);
  const char* address = webkit_uri_request_get_uri(webkit_download_get_request(download));
  const DownloadRequest request{address ? address : ""};
  // Without a policy there is no folder, so every download is refused.
  const auto folder = state.download_policy ? state.download_policy(request) : std::nullopt;
  if (!folder) {
    std::fprintf(stderr, "vessel: a download from %s was refused\n",
                 loggable_origin(address).c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  const auto file = create_unique_file(*folder, download_file_name(suggested ? suggested : ""));
  // GLib makes file addresses from absolute paths only, so a relative folder from the policy ends
  // in the cancellation below.
  g_autofree char* uri = file ? g_filename_to_uri(file->c_str(), nullptr, nullptr) : nullptr;
  if (!uri) {
    std::fprintf(stderr, "vessel: a download from %s has nowhere to go: %s\n",
                 loggable_origin(address).c_str(), file ? "no file address" : file.error().c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  // The empty file was made for this download alone; the engine fills it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

}  // namespace

void handle_downloads(AppState& state) {
  g_signal_connect(state.web_context.get(), "download-started", G_CALLBACK(on_download_started),
                   &state);
}

std::string download_file_name(std::string_view suggested) {
  // Both kinds of slash separate folders here, so "../../.profile" is cut to ".profile" and then
  // loses its dot, leaving "profile".
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  for (const char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) continue;
    // Applies while nothing has been kept yet; later dots and spaces stay, so "my file.txt" is
    // unchanged.
    if (name.empty() && (c == '.' || c == ' ')) continue;
    name.push_back(c);
  }
  if (name.size() > kLongestName) {
    std::size_t end = kLongestName;
    // Not inside a UTF-8 sequence.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name.resize(end);
  }
  return name.empty() ? "download" : name;
}

std::expected<std::filesystem::path, std::string> create_unique_file(
    const std::filesystem::path& folder, std::string_view name) {
  // The folder is opened once and each attempt is made relative to it, so all tries land in the
  // same directory even if its path is renamed meanwhile.
  const talvo::text::UniqueFd folder_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() < 0) return std::unexpected(folder.string() + ": " + std::strerror(errno));
  for (int number = 0; number <= kNumberedNames; ++number) {
    const std::string candidate = number == 0 ? std::string(name) : numbered(name, number);
    // The descriptor closes at the end of each round; the empty file stays behind and holds the
    // name.
    const talvo::text::UniqueFd file(openat(folder_fd.get(), candidate.c_str(),
                                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                            0666));
    if (file.get() >= 0) return folder / candidate;
    // Only a taken name is worth another number; an error such as a missing write permission is
    // returned at once.
    if (errno != EEXIST) return std::unexpected(folder.string() + ": " + std::strerror(errno));
  }
  return std::unexpected("no free name for " + std::string(name) + " in " + folder.string());
}

}  // namespace vessel
