#include "vessel/runtime.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "task_failure.h"

namespace vessel {

namespace {
thread_local bool releasing_failed_task = false;
}  // namespace

ReleasingFailedTask::ReleasingFailedTask() {
  releasing_failed_task = true;
}

ReleasingFailedTask::~ReleasingFailedTask() {
  releasing_failed_task = false;
}

bool ReleasingFailedTask::active() {
  return releasing_failed_task;
}

// A fixed set of threads taking work from one queue in order. The threads
// start with the first job, so a run that never spawns any has none.
class Runtime::Pool {
 public:
  explicit Pool(std::size_t threads) : size_(threads) {}

  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

  void push(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(job));
      if (threads_.empty()) {
        for (std::size_t i = 0; i < size_; ++i) threads_.emplace_back([this] { work(); });
      }
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        job();
      } catch (...) {
        // The thread takes the next one; the page call of the task that
        // threw gets an error as it is let go.
        std::fputs("vessel: a task failed; its call is answered with an error\n", stderr);
        const ReleasingFailedTask releasing;
        job = nullptr;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  const std::size_t size_;
  std::vector<std::thread> threads_;
};

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : workers_(std::make_unique<Pool>(workers)),
      blocking_(std::make_unique<Pool>(blocking_threads)) {}

// The blocking pool goes first: its jobs may still hand continuations to the workers.
Runtime::~Runtime() {
  blocking_.reset();
  workers_.reset();
}

void Runtime::spawn(std::function<void()> task) {
  workers_->push(std::move(task));
}

void Runtime::spawn_blocking(std::function<void()> job) {
  blocking_->push(std::move(job));
}

}  // namespace vessel
