// What the page tests run on: child processes that end with the test process,
// and an X server of its own with a window manager.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vessel_test {

// Starts `argv` with `env` added to this process's environment, standard
// input from /dev/null and output and errors to the given descriptors (else
// /dev/null); every other descriptor but `keep_fd` is closed in the child.
// The child ends with the test process, even when that one crashes.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int out_fd = -1, int err_fd = -1, int keep_fd = -1);

// Ends a child of `start` and waits for it.
void stop(pid_t pid);

// Xvfb on a display that it picks, with openbox; both end with this object.
class TestDesktop {
 public:
  TestDesktop();
  ~TestDesktop();
  TestDesktop(const TestDesktop&) = delete;
  TestDesktop& operator=(const TestDesktop&) = delete;

  // ":N", or empty when no X server started.
  const std::string& display() const { return display_; }

 private:
  pid_t xvfb_ = -1;
  pid_t openbox_ = -1;
  std::string display_;
};

}  // namespace vessel_test
