#include "updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <talvo_text/fatal.h>
#include <talvo_text/text.h>

#include "process.h"

namespace talvo {

using text::ascii_lower;
using text::os_error_text;
using text::utf8_lossy;
namespace {

constexpr std::size_t kMaxInstallerName = 128;
constexpr std::string_view kProgressEvent = "talvo://update-progress";

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The download folder lies in a folder that every user can write, so it must
// be a real folder of ours that nobody else can write before we put files in it.
std::expected<std::filesystem::path, std::string> private_update_folder() {
  const auto folder = update_folder();
  std::error_code error;
  std::filesystem::create_directories(folder.parent_path(), error);
  if (error) return std::unexpected(os_error_text(error.value()));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(os_error_text(errno));
  }
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 022) != 0) {
    return std::unexpected("update folder " + utf8_lossy(folder.native()) +
                           " is not a private folder of this user");
  }
  return folder;
}

std::expected<void, std::string> write_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Each input byte's meaning: a symbol value 0 to 63, or one of these.
constexpr std::uint8_t kSkip = 64;     // tab, line feed, carriage return, space
constexpr std::uint8_t kEnd = 65;      // '=': nothing after it is examined
constexpr std::uint8_t kInvalid = 66;  // anything else

constexpr std::array<std::uint8_t, 256> kBase64Table = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  for (const char c : {'\t', '\n', '\r', ' '}) table[static_cast<unsigned char>(c)] = kSkip;
  table['='] = kEnd;
  return table;
}();

}  // namespace

std::optional<std::string> clean_installer_name(std::string_view filename) {
  const auto slash = filename.find_last_of("/\\");
  const auto base = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
  std::string kept;
  for (const char c : base) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (allowed) kept.push_back(c);
  }
  const auto first = kept.find_first_not_of('.');
  if (first == std::string::npos) return std::nullopt;
  kept = kept.substr(first, kept.find_last_not_of('.') - first + 1);
  if (kept.size() > kMaxInstallerName) return std::nullopt;
  return kept;
}

bool is_known_installer_kind(std::string_view name) {
  const auto lower = ascii_lower(name);
  return ends_with(lower, ".exe") || ends_with(lower, ".msi") || ends_with(lower, ".appimage") ||
         ends_with(lower, ".deb");
}

std::optional<std::vector<std::uint8_t>> decode_update_base64(std::string_view data) {
  std::vector<std::uint8_t> out(data.size() / 4 * 3 + 3);
  std::uint8_t* next = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  const auto* const end = in + data.size();
  std::uint32_t accumulator = 0;
  int pending_bits = 0;
  while (in != end) {
    // With no bits pending, four symbols in a row are three whole bytes: the
    // common case, taken a group at a time.
    if (pending_bits == 0) {
      while (end - in >= 4) {
        const std::uint32_t a = kBase64Table[in[0]], b = kBase64Table[in[1]],
                            c = kBase64Table[in[2]], d = kBase64Table[in[3]];
        if ((a | b | c | d) >= 64) break;
        const std::uint32_t group = a << 18 | b << 12 | c << 6 | d;
        next[0] = static_cast<std::uint8_t>(group >> 16);
        next[1] = static_cast<std::uint8_t>(group >> 8);
        next[2] = static_cast<std::uint8_t>(group);
        next += 3;
        in += 4;
      }
      if (in == end) break;
    }
    const std::uint8_t symbol = kBase64Table[*in++];
    if (symbol < 64) {
      accumulator = (accumulator << 6) | symbol;
      pending_bits += 6;
      if (pending_bits >= 8) {
        pending_bits -= 8;
        *next++ = static_cast<std::uint8_t>(accumulator >> pending_bits);
      }
    } else if (symbol == kEnd) {
      break;
    } else if (symbol == kInvalid) {
      return std::nullopt;
    }
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
  return out;
}

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  const double percent =
      std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  return static_cast<std::int32_t>(std::min(percent, 100.0));
}

std::string progress_json(const UpdateProgress& progress) {
  return "{\"received\":" + std::to_string(progress.received) +
         ",\"total\":" + std::to_string(progress.total) +
         ",\"percent\":" + std::to_string(progress.percent) + "}";
}

std::filesystem::path update_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::filesystem::path base = tmpdir && *tmpdir ? tmpdir : "/tmp";
  return base / "talvo-update";
}

std::expected<std::string, std::string> talvo_update_begin(UpdateSlot& slot,
                                                           std::string_view filename,
                                                           std::optional<std::uint64_t> total) {
  const auto name = clean_installer_name(filename);
  if (!name) return std::unexpected(std::string("bad installer name"));
  if (!is_known_installer_kind(*name)) {
    return std::unexpected(std::string("unsupported installer kind"));
  }
  auto folder = private_update_folder();
  if (!folder) return std::unexpected(folder.error());
  const auto path = *folder / *name;
  {
    FileDescriptor file(
        open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() < 0) return std::unexpected(os_error_text(errno));
  }
  auto stored = slot.with_state([&](UpdateSlot::State& state) {
    state = {path, total.value_or(0), 0};
  });
  if (!stored) return std::unexpected(stored.error());
  return utf8_lossy(path.native());
}

std::expected<UpdateProgress, std::string> append_update_chunk(UpdateSlot& slot,
                                                               std::string_view data) {
  const auto bytes = decode_update_base64(data);
  if (!bytes) return std::unexpected(std::string("bad base64"));

  auto appended =
      slot.with_state([&](UpdateSlot::State& state) -> std::expected<UpdateProgress, std::string> {
        if (!state.path) return std::unexpected(std::string("no download in progress"));
        if (auto folder = private_update_folder(); !folder) return std::unexpected(folder.error());
        FileDescriptor file(
            open(state.path->c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
        if (file.get() < 0) return std::unexpected(os_error_text(errno));
        if (auto written = write_all(file.get(), *bytes); !written) {
          return std::unexpected(written.error());
        }
        state.received += bytes->size();
        return UpdateProgress{state.received, state.total,
                              progress_percent(state.received, state.total)};
      });
  if (!appended) return std::unexpected(appended.error());
  return *appended;
}

std::expected<std::uint64_t, std::string> talvo_update_chunk(const vessel::AppHandle& app,
                                                             UpdateSlot& slot,
                                                             std::string_view data) {
  auto progress = append_update_chunk(slot, data);
  if (!progress) return std::unexpected(progress.error());
  // The event goes out after the lock is released; a failure to emit is not the page's concern.
  (void)emit_update_progress(app, *progress);
  return progress->received;
}

std::expected<void, std::string> emit_update_progress(const vessel::AppHandle& app,
                                                      const UpdateProgress& progress) {
  return app.emit(kProgressEvent, progress_json(progress));
}

std::expected<std::string, std::string> talvo_update_install(const vessel::AppHandle& app,
                                                             UpdateSlot& slot) {
  auto copied = slot.with_state([](UpdateSlot::State& state) { return state; });
  if (!copied) return std::unexpected(copied.error());
  const UpdateSlot::State download = *copied;
  if (!download.path) return std::unexpected(std::string("no download in progress"));
  const auto& path = *download.path;

  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || info.st_size == 0 ||
      static_cast<std::uint64_t>(info.st_size) != download.received) {
    return std::unexpected(std::string("incomplete download"));
  }
  if (download.total != 0 && download.total != download.received) {
    return std::unexpected(std::string("size mismatch"));
  }
  if (auto folder = private_update_folder(); !folder) return std::unexpected(folder.error());

  const auto kind = ascii_lower(utf8_lossy(path.filename().native()));
  Launch installer{path.native(), {}, Output::Null};
  if (ends_with(kind, ".exe") || ends_with(kind, ".msi")) {
    installer.args = {"/S", "/UPDATE", "/R"};
  } else if (ends_with(kind, ".appimage")) {
    (void)chmod(path.c_str(), 0755);
  } else {
    installer = Launch{"xdg-open", {path.native()}, Output::Null};
  }
  if (auto started = start_detached(installer); !started) {
    return std::unexpected("Failed to start installer: " + started.error());
  }

  try {
    std::thread(delayed_exit_after_install, app).detach();
  } catch (const std::system_error&) {
    die("failed to spawn thread");
  }
  return utf8_lossy(path.native());
}

void delayed_exit_after_install(vessel::AppHandle app) {
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  app.exit(0);
}

}  // namespace talvo
