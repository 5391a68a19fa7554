/*
 * Launches child processes through posix_spawn, so each argument reaches the program as its own
 * string. Both public functions go through spawn, which builds argv and the file actions and gives
 * a pid or an error text; they differ in who reaps the child. run_and_wait blocks in waitpid,
 * while start_detached leaves it to a GLib child watch, which needs the default main loop running.
 */
#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>
#include <cerrno>
#include <string>

#include <talvo_text/text.h>

extern char** environ;

namespace talvo {

using text::os_error_text;

namespace {

class SpawnActions {
 public:
  explicit SpawnActions(Output output) {
    posix_spawn_file_actions_init(&actions_);
    if (output == Output::Null) {
      posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
  }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  void keep_open(int fd) { posix_spawn_file_actions_adddup2(&actions_, fd, fd); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

std::expected<pid_t, std::string> spawn(const Launch& launch) {
  std::vector<char*> argv;
  // Two extra slots hold the program name in front and the null pointer that ends the array. The
  // pointers borrow from launch, which must stay unchanged until the spawn call returns.
  argv.reserve(launch.args.size() + 2);
  argv.push_back(const_cast<char*>(launch.program.c_str()));
  for (const auto& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  SpawnActions actions(launch.output);
  pid_t pid = 0;
  int rc = 0;
  if (launch.program_fd >= 0) {
    // A dup2 onto itself clears close-on-exec in the child only.
    actions.keep_open(launch.program_fd);
    // The path is resolved in the child, where keep_open has kept the same descriptor number open.
    const std::string program = "/proc/self/fd/" + std::to_string(launch.program_fd);
    rc = posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  } else if (launch.program.find('/') == std::string::npos) {
    rc = posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
  } else {
    rc = posix_spawn(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
  }
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) return std::unexpected(os_error_text(rc));
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal can interrupt the wait while the child still runs, so EINTR waits again.
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::expected<int, std::string> run_and_wait(const Launch& launch) {
  auto pid = spawn(launch);
  if (!pid) return std::unexpected(pid.error());
  return wait_for(*pid);
}

std::expected<void, std::string> start_detached(const Launch& launch) {
  auto pid = spawn(launch);
  if (!pid) return std::unexpected(pid.error());
  // The main loop reaps the child when it ends.
  g_child_watch_add(
      *pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
  return {};
}

}  // namespace talvo
