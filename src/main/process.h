// Starting programs without a shell.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace talvo {

enum class Output { Inherit, Null };

struct Launch {
  std::string program;              // found on PATH unless it contains a '/'
  std::vector<std::string> args;    // without the program name
  Output output = Output::Inherit;  // standard output and error
  // When set, this open file is started, not whatever `program` names by
  // then; `program` is still its argv[0]. A script's interpreter is handed
  // the file as "/proc/self/fd/N", which stays open in the child.
  int program_fd = -1;
};

// Starts the program and waits for it; gives its exit status, or -1 when it
// ended by a signal. Standard input is inherited.
std::expected<int, std::string> run_and_wait(const Launch& launch);

// Starts the program and lets it run on by itself; the main loop reaps it
// when it ends, so that it never lingers as a zombie.
std::expected<void, std::string> start_detached(const Launch& launch);

}  // namespace talvo
