// Marks the time when a worker lets go of a task that threw.
#pragma once

namespace vessel {

// While one lives on a thread, what that thread releases belongs to a task
// that failed: a page call that only the task still held is answered with
// an error, not left unanswered.
class ReleasingFailedTask {
 public:
  ReleasingFailedTask();
  ~ReleasingFailedTask();
  ReleasingFailedTask(const ReleasingFailedTask&) = delete;
  ReleasingFailedTask& operator=(const ReleasingFailedTask&) = delete;

  // Whether the calling thread is letting go of a failed task.
  static bool active();
};

}  // namespace vessel
