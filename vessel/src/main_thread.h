// Getting work onto the main thread, which alone may touch GTK and WebKit.
#pragma once

#include <future>
#include <thread>
#include <type_traits>
#include <utility>

#include <glib.h>

namespace vessel {

// Queues `work` on the main loop; it runs later, also when posted from the
// main thread itself.
template <class F>
void post_to_main(F&& work) {
  using Work = std::decay_t<F>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Work(std::forward<F>(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

// Runs `work` on the main thread and answers its result: at once when called
// there, otherwise posted and awaited.
template <class F>
auto run_on_main(std::thread::id main_thread, F&& work) -> std::invoke_result_t<F&> {
  if (std::this_thread::get_id() == main_thread) return work();
  std::packaged_task<std::invoke_result_t<F&>()> task(std::forward<F>(work));
  auto result = task.get_future();
  post_to_main([&task] { task(); });
  return result.get();
}

}  // namespace vessel
