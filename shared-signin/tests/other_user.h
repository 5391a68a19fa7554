// Acting as another local user in the store tests: the user nobody, through
// runuser (the tests that use it run as root).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace talvo::signin {

// Runs `command` in a shell as the user nobody.
inline void as_nobody(const std::string& command) {
  const std::string line = "runuser -u nobody -- sh -c '" + command + "'";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

}  // namespace talvo::signin
