// The updater: the page hands over an installer package in base64 chunks,
// gets "talvo://update-progress" events, and has the installer started, after
// which the shell ends so that the installer can replace it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <talvo_text/fd.h>
#include <vessel/app.h>

namespace talvo {

// The download folder, opened once. The temporary folder may let other users
// rename its entries, so after the open nothing goes by the folder's path:
// files are created, written, measured and started relative to this folder.
class UpdateFolder {
 public:
  // "talvo-update" in `parent` when that is (or is made as) a folder of this
  // user that nobody else may write; otherwise, leaving it alone,
  // "talvo-update-<uid>" on the same terms. Missing parents are created.
  static std::expected<std::shared_ptr<const UpdateFolder>, std::string> open_private(
      const std::filesystem::path& parent);

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }  // for answers and logs

 private:
  UpdateFolder(text::UniqueFd fd, std::filesystem::path path)
      : fd_(std::move(fd)), path_(std::move(path)) {}
  text::UniqueFd fd_;
  std::filesystem::path path_;
};

struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::int32_t percent = -1;
};

// One download at a time, for the whole run, and the writer thread that
// decodes and appends its chunks in the order they were handed over. A
// holder that failed while holding the lock leaves it poisoned, and every
// later use is refused with "state poisoned".
class UpdateSlot {
 public:
  struct Download {
    std::shared_ptr<const UpdateFolder> folder;
    std::string name;  // the file's name in the folder
    std::filesystem::path path() const { return folder->path() / name; }
  };
  struct State {
    std::optional<Download> download;  // none until the first begin
    std::uint64_t total = 0;           // announced size, 0 when none
    std::uint64_t received = 0;        // bytes of the chunks handed over
  };
  // A chunk whose text has been checked: `text` stays valid while `owner` lives.
  struct Chunk {
    std::shared_ptr<const void> owner;
    std::string_view text;
    std::uint64_t size = 0;                                 // its decoded bytes
    std::function<void(const UpdateProgress&)> on_written;  // on the writer thread
  };

  UpdateSlot();
  ~UpdateSlot();  // writes what was handed over, then stops the writer
  UpdateSlot(const UpdateSlot&) = delete;
  UpdateSlot& operator=(const UpdateSlot&) = delete;

  // Waits until every chunk handed over is written and its progress sent,
  // then gives the state: the error of a failed write, which stands until
  // the next `restart`.
  std::expected<State, std::string> settled();
  // Starts a new download (after `settled`): received 0, no error. The
  // writer empties its file before the first chunk (emptying what an earlier
  // download left takes milliseconds); a failure to empty it fails what
  // comes next, as a failed write does.
  std::expected<void, std::string> restart(Download download, std::uint64_t total);
  // Queues the chunk for the writer and gives received with it. While the
  // queue is full, waits for the writer to make room.
  std::expected<std::uint64_t, std::string> hand_over(Chunk chunk);

 private:
  void write_queued();
  std::expected<std::unique_lock<std::mutex>, std::string> lock();

  std::mutex mutex_;
  std::condition_variable work_;  // a file or a chunk waits for the writer, or the slot ends
  std::condition_variable room_;  // a chunk was written or dropped
  bool poisoned_ = false;
  bool stopping_ = false;
  State state_;
  std::uint64_t written_ = 0;
  std::optional<std::string> write_error_;
  std::deque<Chunk> queue_;
  std::size_t queued_text_ = 0;
  bool reporting_ = false;  // the writer sends a written chunk's progress
  bool emptying_ = false;   // the download's file is still to be emptied
  std::thread writer_;
};

// Rules of the updater, exposed for tests.
std::optional<std::string> clean_installer_name(std::string_view filename);  // none: bad name
bool is_known_installer_kind(std::string_view name);
// Puts the bytes that `data` decodes to in `out` (reusing its storage), or
// gives false for "bad base64"; the count alone, checked the same way,
// without decoding.
bool decode_update_base64(std::string_view data, std::vector<std::uint8_t>& out);
std::optional<std::uint64_t> update_base64_size(std::string_view data);
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);
std::string progress_json(const UpdateProgress& progress);
// The temporary folder that holds the download folder (TMPDIR, else /tmp).
std::filesystem::path update_parent_folder();

// The page commands.
std::expected<std::string, std::string> talvo_update_begin(UpdateSlot& slot,
                                                           std::string_view filename,
                                                           std::optional<std::uint64_t> total);
// `data` stays valid while `owner` lives: the chunk is written after the
// answer, and then `on_written` gets the progress (on the writer thread).
std::expected<std::uint64_t, std::string> talvo_update_chunk(
    UpdateSlot& slot, std::shared_ptr<const void> owner, std::string_view data,
    std::function<void(const UpdateProgress&)> on_written);
std::expected<std::string, std::string> talvo_update_install(const vessel::AppHandle& app,
                                                             UpdateSlot& slot);

std::expected<void, std::string> emit_update_progress(const vessel::AppHandle& app,
                                                      const UpdateProgress& progress);
void delayed_exit_after_install(vessel::AppHandle app);

}  // namespace talvo
