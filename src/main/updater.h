// The updater: the page hands over an installer package in base64 chunks,
// gets "talvo://update-progress" events, and has the installer started, after
// which the shell ends so that the installer can replace it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vessel/app.h>
#include <vessel/invoke.h>

namespace talvo {

// One download at a time, for the whole run. A holder that failed while
// holding the lock leaves it poisoned, and every later use is refused.
class UpdateSlot {
 public:
  struct State {
    std::optional<std::filesystem::path> path;  // none until the first begin
    std::uint64_t total = 0;                    // announced size, 0 when none
    std::uint64_t received = 0;
  };

  // Runs `body` with the state under the lock, or gives "state poisoned".
  template <class F>
  auto with_state(F&& body) -> std::expected<decltype(body(std::declval<State&>())), std::string>;

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  State state_;
};

struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::int32_t percent = -1;
};

// Rules of the updater, exposed for tests.
std::optional<std::string> clean_installer_name(std::string_view filename);  // none: bad name
bool is_known_installer_kind(std::string_view name);
std::optional<std::vector<std::uint8_t>> decode_update_base64(std::string_view data);
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);
std::string progress_json(const UpdateProgress& progress);
// "talvo-update" in the temporary folder (TMPDIR, else /tmp).
std::filesystem::path update_folder();

// The page commands.
std::expected<std::string, std::string> talvo_update_begin(UpdateSlot& slot,
                                                           std::string_view filename,
                                                           std::optional<std::uint64_t> total);
std::expected<std::uint64_t, std::string> talvo_update_chunk(const vessel::AppHandle& app,
                                                             UpdateSlot& slot,
                                                             std::string_view data);
// The chunk's file work without the event: decode, append, count.
std::expected<UpdateProgress, std::string> append_update_chunk(UpdateSlot& slot,
                                                               std::string_view data);
std::expected<std::string, std::string> talvo_update_install(const vessel::AppHandle& app,
                                                             UpdateSlot& slot);

std::expected<void, std::string> emit_update_progress(const vessel::AppHandle& app,
                                                      const UpdateProgress& progress);
void delayed_exit_after_install(vessel::AppHandle app);

template <class F>
auto UpdateSlot::with_state(F&& body)
    -> std::expected<decltype(body(std::declval<State&>())), std::string> {
  std::lock_guard lock(mutex_);
  if (poisoned_) return std::unexpected(std::string("state poisoned"));
  // Poison the slot when the body leaves by an exception, as its state may be half-written.
  struct PoisonOnUnwind {
    bool& poisoned;
    int exceptions = std::uncaught_exceptions();
    ~PoisonOnUnwind() {
      if (std::uncaught_exceptions() > exceptions) poisoned = true;
    }
  } guard{poisoned_};
  if constexpr (std::is_void_v<decltype(body(state_))>) {
    body(state_);
    return {};
  } else {
    return body(state_);
  }
}

}  // namespace talvo
