// Getting work onto the main thread, which alone may touch GTK and WebKit.
#pragma once

#include <cassert>
#include <cstdio>
#include <expected>
#include <future>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include <glib.h>

namespace vessel {

// The check of a function that may run on the main thread only (the
// AppState's `main_thread`); debug builds stop at a caller on another thread.
inline void assert_main_thread([[maybe_unused]] std::thread::id main_thread) {
  assert(std::this_thread::get_id() == main_thread);
}

// Queues `work` on the main loop; it runs later, also when posted from the
// main thread itself.
template <class F>
void post_to_main(F&& work) {
  using Work = std::decay_t<F>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<Work*>(data))();
        } catch (...) {
          std::fputs("vessel: work on the main loop failed\n", stderr);
        }
        return G_SOURCE_REMOVE;
      },
      new Work(std::forward<F>(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

// Runs `work` on the main thread and answers its result: at once when called
// there, otherwise posted and awaited. `work` answers a std::expected with a
// text error; when it throws, the answer is the error "internal error".
template <class F>
auto run_on_main(std::thread::id main_thread, F&& work) -> std::invoke_result_t<F&> {
  using Result = std::invoke_result_t<F&>;
  auto guarded = [&work]() -> Result {
    try {
      return work();
    } catch (...) {
      return std::unexpected(std::string("internal error"));
    }
  };
  if (std::this_thread::get_id() == main_thread) return guarded();
  std::packaged_task<Result()> task(guarded);
  auto result = task.get_future();
  post_to_main([&task] { task(); });
  return result.get();
}

}  // namespace vessel
