// The async run time: a worker pool for command tasks and a separate blocking
// pool for blocking jobs (keyring, lock waits, HTTP).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace vessel {

class Runtime {
 public:
  Runtime(std::size_t workers, std::size_t blocking_threads);
  ~Runtime();  // finishes the queued work, then joins every thread
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> job);

  // Runs `job` on the blocking pool and hands its result, or nullopt when it
  // ended abnormally (threw), to `then` on a worker. A task never waits for a
  // job; it passes the rest of its work as `then`.
  template <class R>
  void run_blocking(std::function<R()> job, std::function<void(std::optional<R>)> then) {
    spawn_blocking([this, job = std::move(job), then = std::move(then)]() mutable {
      std::optional<R> result;
      try {
        result.emplace(job());
      } catch (...) {
      }
      spawn([then = std::move(then), result = std::move(result)]() mutable {
        then(std::move(result));
      });
    });
  }

 private:
  class Pool;
  std::unique_ptr<Pool> workers_;
  std::unique_ptr<Pool> blocking_;
};

}  // namespace vessel
