#include "talvo_text/fatal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// Exit handlers would run clean-up under threads that are still live.
TEST(Fatal, EndsWithTheMessageAndRunsNoExitHandlers) {
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("exit handler ran\n", stderr); });
        die("nothing left to run");
      },
      ::testing::KilledBySignal(SIGABRT), "^nothing left to run\n$");
}

}  // namespace
}  // namespace talvo
