// Ending the process when nothing is left to run: the message on standard
// error, then abort, without clean-up (GTK, WebKit and client threads may
// still be live, so no exit handlers run).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace talvo {

[[noreturn]] inline void die(const std::string& message) {
  std::fputs((message + "\n").c_str(), stderr);
  std::abort();
}

}  // namespace talvo
