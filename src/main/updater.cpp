/*
 * Receives an installer as base64 chunks, writes it into a folder private to the user and starts
 * it. A begin checks the name, opens the folder and restarts the slot; a chunk is measured on the
 * caller's thread and queued, and one writer thread decodes and appends it in order. The install
 * waits for the writer, compares sizes, launches the file and then ends the app. One mutex guards
 * the state both sides share: work_ wakes the writer, room_ wakes waiting callers. A write error
 * therefore shows up in a later call and stays until the next begin.
 */
#include "updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <talvo_text/expected.h>
#include <talvo_text/fatal.h>
#include <talvo_text/text.h>

#include "process.h"

using talvo::text::pass_error;

namespace talvo {

using text::ascii_lower;
using text::os_error_text;
using text::UniqueFd;
using text::utf8_lossy;
using text::write_all;
namespace {

constexpr std::size_t kMaxInstallerName = 128;
constexpr std::string_view kProgressEvent = "talvo://update-progress";

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Queued chunks are held by the writer until written: at most this many, or
// this much text, beyond the first.
constexpr std::size_t kQueuedChunks = 8;
// 32 MiB of base64 text, which is about 24 MiB once decoded.
constexpr std::size_t kQueuedText = 32u << 20;

// Each input byte's meaning: a symbol value 0 to 63, or one of these.
constexpr std::uint8_t kSkip = 64;     // tab, line feed, carriage return, space
constexpr std::uint8_t kEnd = 65;      // '=': nothing after it is examined
constexpr std::uint8_t kInvalid = 66;  // anything else

// Symbols stay below 64 and the three markers are 64 to 66, so one comparison with 64 tells them
// apart, also for several entries ORed together.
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

// Keeps what follows the last slash of either kind, drops characters outside the allowed set, then
// trims dots at both ends: "C:\Users\x\..Setup 2.EXE.." becomes "Setup2.EXE". The result holds no
// separator and cannot be "..", so it names an entry directly inside the update folder.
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
  // The limit applies to the cleaned name, so dropped characters do not count.
  if (kept.size() > kMaxInstallerName) return std::nullopt;
  return kept;
}

// talvo_update_install treats whatever is not .exe, .msi or .appimage as a .deb, so a kind added
// here needs a branch there too.
bool is_known_installer_kind(std::string_view name) {
  const auto lower = ascii_lower(name);
  return ends_with(lower, ".exe") || ends_with(lower, ".msi") || ends_with(lower, ".appimage") ||
         ends_with(lower, ".deb");
}

// Replaces the contents of `out`. Padding is optional and leftover bits are dropped: "QQ" is 12
// bits and gives one byte, "Q" gives none. On false, `out` keeps its working size and partial
// data, so it must not be used.
bool decode_update_base64(std::string_view data, std::vector<std::uint8_t>& out) {
  // An upper bound, as the writes below are unchecked: four symbols give three bytes, and up to
  // three left over give at most two.
  out.resize(data.size() / 4 * 3 + 3);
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
        // Any marker has the bit for 64 set, so the OR shows it. Nothing of the group is consumed
        // yet; the path below takes it byte by byte.
        if ((a | b | c | d) >= 64) break;
        // "QUJD" has the values 16, 20, 9 and 3, which join to 0x414243, the bytes "ABC".
        const std::uint32_t group = a << 18 | b << 12 | c << 6 | d;
        next[0] = static_cast<std::uint8_t>(group >> 16);
        next[1] = static_cast<std::uint8_t>(group >> 8);
        next[2] = static_cast<std::uint8_t>(group);
        next += 3;
        in += 4;
      }
      // The groups may have used up the input, and the read below would then pass its end.
      if (in == end) break;
    }
    const std::uint8_t symbol = kBase64Table[*in++];
    if (symbol < 64) {
      // Bits already written out stay above the pending ones and fall away in the cast to a byte.
      // Four symbols bring pending_bits back to 0 by way of 6, 4 and 2, which reopens the group
      // path.
      accumulator = (accumulator << 6) | symbol;
      pending_bits += 6;
      if (pending_bits >= 8) {
        pending_bits -= 8;
        *next++ = static_cast<std::uint8_t>(accumulator >> pending_bits);
      }
    } else if (symbol == kEnd) {
      break;
    } else if (symbol == kInvalid) {
      return false;
    }
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
  return true;
}

namespace {

using Lanes = signed char __attribute__((vector_size(16)));

// Whether each byte of `c` is in [low, high]: shifted so that the range
// starts at -128, one signed comparison tells.
Lanes in_range(Lanes c, signed char low, signed char high) {
  // For '/' to '9', 47 to 57, the shift is 81: 47 lands on -128, 57 on -118 and 58 on -117, the
  // first value that fails the comparison. 46 lands on 127 and fails too.
  const auto shift = static_cast<signed char>(-128 - low);
  return (Lanes)(c + shift) < static_cast<signed char>(-128 + (high - low) + 1);
}

// Whether all 64 bytes from `in` are symbols, checked 16 at a time; '/'
// and the digits are one range.
bool all_symbols(const unsigned char* in) {
  Lanes lanes[4];
  // Copied because the input may start at any address, while a vector needs alignment.
  std::memcpy(lanes, in, sizeof lanes);
  Lanes bad{};
  for (const Lanes& c : lanes) {
    // Setting bit 0x20 folds capitals onto small letters. The neighbours '@' and '[' become '`'
    // and '{', which are still outside the range.
    bad |= ~(in_range(c | 0x20, 'a', 'z') | in_range(c, '/', '9') | (Lanes)(c == '+'));
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &bad, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

}  // namespace

// Tells the decoded size without decoding, so a chunk can be answered before it is written. It
// must agree with decode_update_base64 on every input, including where it stops and what it
// refuses. "QUJDRA==" has six symbols before the '=', and 36 / 8 gives 4 bytes.
std::optional<std::uint64_t> update_base64_size(std::string_view data) {
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  const auto* const end = in + data.size();
  std::uint64_t symbols = 0;
  while (in != end) {
    // Blocks of symbols only, the common case, are taken whole.
    while (end - in >= 64 && all_symbols(in)) {
      symbols += 64;
      in += 64;
    }
    // The rest of a block byte by byte.
    const auto* const stop = end - in > 64 ? in + 64 : end;
    // Runs over at most 64 bytes, then the loop tries whole blocks again, so one line break does
    // not slow down the rest of a long text.
    for (; in != stop; ++in) {
      const std::uint8_t symbol = kBase64Table[*in];
      if (symbol < 64) {
        ++symbols;
      } else if (symbol == kEnd) {
        return symbols * 6 / 8;
      } else if (symbol == kInvalid) {
        return std::nullopt;
      }
    }
  }
  return symbols * 6 / 8;
}

// -1 stands for an unknown total. Halves round up, so 1 of 200 gives 1.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  const double percent =
      std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  // Capped before the cast, since a double beyond the range of int32 has no defined conversion.
  return static_cast<std::int32_t>(std::min(percent, 100.0));
}

std::string progress_json(const UpdateProgress& progress) {
  return "{\"received\":" + std::to_string(progress.received) +
         ",\"total\":" + std::to_string(progress.total) +
         ",\"percent\":" + std::to_string(progress.percent) + "}";
}

std::filesystem::path update_parent_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

namespace {

std::string folder_refused(const std::filesystem::path& folder) {
  return "update folder " + utf8_lossy(folder.native()) + " is not a private folder of this user";
}

// The folder `name` in `parent`, made when missing; none when it is not a
// real folder of this user that nobody else can enter or write.
std::expected<std::optional<UniqueFd>, std::string> open_own_folder(int parent,
                                                                    const std::string& name) {
  // An existing entry is no error here; the checks after the open decide whether it will do.
  if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(os_error_text(errno));
  }
  // From here on the descriptor stands for the folder, so the checks and the later file access
  // concern the same one even if its path is changed.
  UniqueFd folder(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return std::nullopt;  // a link or a file
    return std::unexpected(os_error_text(errno));
  }
  struct stat info {};
  if (fstat(folder.get(), &info) != 0) return std::unexpected(os_error_text(errno));
  // Any group or other bit refuses the folder: 0750 & 077 leaves 050.
  if (info.st_uid != geteuid() || (info.st_mode & 077) != 0) return std::nullopt;
  return folder;
}

}  // namespace

// Tries "talvo-update", then the name with the user id. An unsuitable folder leads on to the next
// name, while a system error ends the search at once.
std::expected<std::shared_ptr<const UpdateFolder>, std::string> UpdateFolder::open_private(
    const std::filesystem::path& parent) {
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return std::unexpected(os_error_text(error.value()));
  UniqueFd parent_fd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent_fd.get() < 0) return std::unexpected(os_error_text(errno));
  // Another user may have made "talvo-update" first; it is left as it is.
  for (const std::string& name :
       {std::string("talvo-update"), "talvo-update-" + std::to_string(geteuid())}) {
    auto folder = open_own_folder(parent_fd.get(), name);
    if (!folder) return pass_error(folder);
    if (*folder) {
      return std::shared_ptr<const UpdateFolder>(
          new UpdateFolder(std::move(**folder), parent / name));
    }
    std::fprintf(stderr, "updater: %s\n", folder_refused(parent / name).c_str());
  }
  return std::unexpected(folder_refused(parent / ("talvo-update-" + std::to_string(geteuid()))));
}

// The thread may use the other members immediately, so those that write_queued needs must be
// declared before writer_.
UpdateSlot::UpdateSlot() : writer_([this] { write_queued(); }) {}

UpdateSlot::~UpdateSlot() {
  {
    // Set under the mutex so that the writer cannot miss it between testing its condition and
    // going to sleep. The join then lasts until the queued chunks are written or dropped.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  writer_.join();
}

std::expected<std::unique_lock<std::mutex>, std::string> UpdateSlot::lock() {
  std::unique_lock lock(mutex_);
  if (poisoned_) return std::unexpected(std::string("state poisoned"));
  return lock;
}

// Returns a copy of the state once the writer has nothing left to do. It must not be called from
// an on_written callback: reporting_ is set while that runs, so the writer would wait for itself.
std::expected<UpdateSlot::State, std::string> UpdateSlot::settled() {
  auto lock = this->lock();
  if (!lock) return pass_error(lock);
  // A chunk stays in queue_ while it is being written, so an empty queue also means that none is
  // in hand.
  room_.wait(*lock, [&] { return queue_.empty() && !reporting_ && !emptying_; });
  if (write_error_) return std::unexpected(*write_error_);
  return state_;
}

std::expected<void, std::string> UpdateSlot::restart(Download download, std::uint64_t total) {
  auto lock = this->lock();
  if (!lock) return pass_error(lock);
  // The writer looks up state_.download for each chunk, so replacing it earlier would send old
  // chunks to the new file.
  room_.wait(*lock, [&] { return queue_.empty() && !reporting_ && !emptying_; });
  state_ = {std::move(download), total, 0};
  written_ = 0;
  write_error_.reset();
  // The writer empties the file before it takes a chunk, so chunks may be queued right away. A
  // failure to empty it shows in a later call.
  emptying_ = true;
  work_.notify_one();
  return {};
}

std::expected<std::uint64_t, std::string> UpdateSlot::hand_over(Chunk chunk) {
  auto lock = this->lock();
  if (!lock) return pass_error(lock);
  if (!state_.download) return std::unexpected(std::string("no download in progress"));
  // Back-pressure: a page that sends faster than the disk writes is answered later.
  room_.wait(*lock, [&] {
    // An empty queue takes a chunk of any size, as one larger than kQueuedText would otherwise
    // wait forever. A write error also ends the wait.
    return write_error_ || queue_.empty() ||
           (queue_.size() < kQueuedChunks && queued_text_ + chunk.text.size() <= kQueuedText);
  });
  // Chunks after a failed write would leave a gap in the file: none is taken
  // until the next begin.
  if (write_error_) return std::unexpected(*write_error_);
  // received runs ahead of written_ by what is still queued; a failed write sets it back.
  state_.received += chunk.size;
  queued_text_ += chunk.text.size();
  queue_.push_back(std::move(chunk));
  work_.notify_one();
  return state_.received;
}

namespace {

std::expected<void, std::string> empty_file(const UpdateSlot::Download& download) {
  UniqueFd file(
      openat(download.folder->fd(), download.name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0 || ftruncate(file.get(), 0) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  return {};
}

// `bytes` is the writer's buffer, kept from chunk to chunk so that its pages are not made anew.
std::expected<std::uint64_t, std::string> append_chunk(const UpdateSlot::Download& download,
                                                       std::string_view text,
                                                       std::vector<std::uint8_t>& bytes) {
  if (!decode_update_base64(text, bytes)) {
    return std::unexpected(std::string("bad base64"));  // checked before hand-over
  }
  // Opened relative to the held folder, so a folder swapped in at the path gets nothing. O_APPEND
  // puts each chunk behind the last.
  UniqueFd file(openat(download.folder->fd(), download.name.c_str(),
                       O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(os_error_text(errno));
  // A failure can leave part of the chunk in the file, so appending may resume only after a
  // restart has emptied it.
  if (auto written =
          write_all(file.get(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
      !written) {
    return pass_error(written);
  }
  return bytes.size();
}

}  // namespace

// Body of the writer thread. It holds the mutex except during file work, the progress callback and
// the release of chunks, so callers can go on queueing meanwhile.
void UpdateSlot::write_queued() {
  std::vector<std::uint8_t> bytes;
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || emptying_ || !queue_.empty(); });
    if (emptying_) {
      // The copy shares ownership of the folder, which keeps its descriptor open while the lock is
      // released.
      const Download download = *state_.download;
      lock.unlock();
      const auto emptied = empty_file(download);
      lock.lock();
      emptying_ = false;
      // Chunks may have been queued during the emptying. They are moved here so that their owners
      // are released outside the lock.
      std::deque<Chunk> dropped;
      if (!emptied) {
        write_error_ = emptied.error();
        state_.received = 0;
        dropped.swap(queue_);
        queued_text_ = 0;
      }
      room_.notify_all();
      lock.unlock();
      dropped.clear();
      lock.lock();
      continue;
    }
    if (queue_.empty()) return;  // stopping, and everything is written
    const Download download = *state_.download;
    // A view into memory that the chunk's owner keeps alive, so the chunk stays at the front of
    // the queue until the append is over.
    const std::string_view text = queue_.front().text;
    lock.unlock();
    std::expected<std::uint64_t, std::string> appended;
    bool broke = false;
    // An exception leaving a thread's function would end the process, so it becomes a lasting
    // error that lock() reports.
    try {
      appended = append_chunk(download, text, bytes);
    } catch (const std::exception&) {  // no memory for the decoded bytes
      broke = true;
      appended = std::unexpected(std::string("state poisoned"));
    }
    lock.lock();
    if (broke) poisoned_ = true;
    Chunk done = std::move(queue_.front());
    queue_.pop_front();
    queued_text_ -= text.size();
    std::optional<UpdateProgress> progress;
    std::deque<Chunk> dropped;
    if (appended) {
      written_ += *appended;
      progress = UpdateProgress{written_, state_.total, progress_percent(written_, state_.total)};
    } else {
      // Nothing after the failed chunk is written; received is what the file holds.
      write_error_ = appended.error();
      state_.received = written_;
      dropped.swap(queue_);
      queued_text_ = 0;
    }
    // What waits for every write to be settled waits for its progress too.
    const bool report = progress && done.on_written;
    // Set before the lock is released; otherwise settled() could see an empty queue and return
    // before the last progress call.
    reporting_ = report;
    room_.notify_all();
    lock.unlock();
    if (report) done.on_written(*progress);
    done = {};
    dropped.clear();
    lock.lock();
    if (report) {
      reporting_ = false;
      room_.notify_all();
    }
  }
}

std::expected<std::string, std::string> talvo_update_begin(UpdateSlot& slot,
                                                           std::string_view filename,
                                                           std::optional<std::uint64_t> total) {
  // Both name checks come before anything touches the disk, so a refused name leaves no folder
  // behind and the running download as it was.
  const auto name = clean_installer_name(filename);
  if (!name) return std::unexpected(std::string("bad installer name"));
  if (!is_known_installer_kind(*name)) {
    return std::unexpected(std::string("unsupported installer kind"));
  }
  // The previous download's chunks go to its own file first, even when the
  // new one has the same name. A failed write of it is no concern of this one.
  (void)slot.settled();
  auto folder = UpdateFolder::open_private(update_parent_folder());
  if (!folder) return pass_error(folder);
  UpdateSlot::Download download{std::move(*folder), *name};
  {
    // Creates the file if needed and shows that it can be opened for writing, but does not empty
    // it; the writer does that after the restart.
    UniqueFd file(openat(download.folder->fd(), name->c_str(),
                         O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() < 0) return std::unexpected(os_error_text(errno));
  }
  const auto path = utf8_lossy(download.path().native());
  // A missing total is stored as 0, which makes the percentage -1 and skips the total check at
  // install.
  if (auto stored = slot.restart(std::move(download), total.value_or(0)); !stored) {
    return pass_error(stored);
  }
  return path;
}

// The text is not copied: `data` must lie in memory that `owner` keeps alive. Bad base64 is
// refused before it reaches the queue, so the download can go on with the next chunk.
std::expected<std::uint64_t, std::string> talvo_update_chunk(
    UpdateSlot& slot, std::shared_ptr<const void> owner, std::string_view data,
    std::function<void(const UpdateProgress&)> on_written) {
  const auto size = update_base64_size(data);
  if (!size) return std::unexpected(std::string("bad base64"));
  return slot.hand_over({std::move(owner), data, *size, std::move(on_written)});
}

std::expected<void, std::string> emit_update_progress(const vessel::AppHandle& app,
                                                      const UpdateProgress& progress) {
  return app.emit(kProgressEvent, progress_json(progress));
}

namespace {

// xdg-open hands the path on to other programs, which may run after this
// shell has ended, so it gets a path: the one that still leads to this file.
bool path_leads_to(const std::filesystem::path& path, int file) {
  struct stat by_path {
  }, by_fd{};
  // Device and inode together identify a file, whatever path led to it.
  return stat(path.c_str(), &by_path) == 0 && fstat(file, &by_fd) == 0 &&
         by_path.st_dev == by_fd.st_dev && by_path.st_ino == by_fd.st_ino;
}

}  // namespace

std::expected<std::string, std::string> talvo_update_install(const vessel::AppHandle& app,
                                                             UpdateSlot& slot) {
  auto settled = slot.settled();
  if (!settled) return pass_error(settled);
  const UpdateSlot::State download = *settled;
  if (!download.download) return std::unexpected(std::string("no download in progress"));
  const auto path = download.download->path();

  // The size is checked on this descriptor, and the same one goes to the launch and to fchmod, so
  // a file swapped in at the path is not what was checked.
  UniqueFd file(openat(download.download->folder->fd(), download.download->name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (file.get() < 0 || fstat(file.get(), &info) != 0 || info.st_size == 0 ||
      static_cast<std::uint64_t>(info.st_size) != download.received) {
    return std::unexpected(std::string("incomplete download"));
  }
  // With 6 bytes announced and 3 received the file matches its own count but not the total, and is
  // refused here.
  if (download.total != 0 && download.total != download.received) {
    return std::unexpected(std::string("size mismatch"));
  }

  const auto kind = ascii_lower(utf8_lossy(path.filename().native()));
  Launch installer{path.native(), {}, Output::Null, file.get()};
  if (ends_with(kind, ".exe") || ends_with(kind, ".msi")) {
    installer.args = {"/S", "/UPDATE", "/R"};
  } else if (ends_with(kind, ".appimage")) {
    (void)fchmod(file.get(), 0755);
  } else {
    // A .deb is what remains, as begin accepts no further kind.
    if (!path_leads_to(path, file.get())) {
      return std::unexpected("Failed to start installer: " + folder_refused(path.parent_path()));
    }
    installer = Launch{"xdg-open", {path.native()}, Output::Null};
  }
  if (auto started = start_detached(installer); !started) {
    return std::unexpected("Failed to start installer: " + started.error());
  }

  try {
    // The exit waits on a thread of its own, with its own copy of the handle, so this call can
    // still return the path.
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
