/*
 * Forks and execs child processes and builds an X display out of two of them. The constructor
 * starts Xvfb, reads the display number it reports over a pipe, and then starts openbox against
 * that display; the destructor stops them in reverse order.
 */
#include "test_desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <talvo_text/fd.h>

namespace vessel_test {

pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd,
            int err_fd, int keep_fd) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The death signal covers a parent that dies after prctl; a changed parent id catches one that
  // died between fork and that call.
  if (getppid() != parent) _exit(127);
  const int null_fd = open("/dev/null", O_RDWR);
  dup2(null_fd, 0);
  dup2(out_fd >= 0 ? out_fd : null_fd, 1);
  dup2(err_fd >= 0 ? err_fd : null_fd, 2);
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != keep_fd) close(fd);
  }
  for (const auto& entry : env) putenv(const_cast<char*>(entry.c_str()));
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

TestDesktop::TestDesktop() {
  int fds[2];
  if (pipe(fds) != 0) return;
  const talvo::text::UniqueFd reader(fds[0]);
  {
    // Closing this write end with the block lets the read loop reach end of file if Xvfb exits
    // without writing.
    const talvo::text::UniqueFd writer(fds[1]);
    xvfb_ = start({"Xvfb", "-displayfd", std::to_string(writer.get()), "-screen", "0",
                   "1600x1000x24", "-nolisten", "tcp"},
                  {}, -1, -1, writer.get());
  }
  std::string number;
  char c;
  while (read(reader.get(), &c, 1) == 1 && c != '\n') number += c;
  if (number.empty()) return;
  display_ = ":" + number;
  openbox_ = start({"openbox"}, {"DISPLAY=" + display_});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

TestDesktop::~TestDesktop() {
  stop(openbox_);
  stop(xvfb_);
}

}  // namespace vessel_test
