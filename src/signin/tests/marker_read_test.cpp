// The sign-out marker read off the main thread, answered on the caller's
// main context.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "signin_handles.h"

namespace talvo::signin {
namespace {

namespace fs = std::filesystem;

TEST(MarkerReadAsync, ReadsElsewhereAndAnswersOnTheCallersContext) {
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("marker-async-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  std::ofstream(dir / "signed-out-at") << "4242\n";

  g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
  const std::thread::id caller = std::this_thread::get_id();
  std::int64_t answered = 0;
  std::thread::id answered_on;
  read_signed_out_at_async(dir, [&](std::int64_t stamp) {
    answered = stamp;
    answered_on = std::this_thread::get_id();
    g_main_loop_quit(loop);
  });
  EXPECT_EQ(answered, 0) << "no answer before the loop runs";
  // A read that never answers ends the wait instead of hanging the test.
  const guint give_up = g_timeout_add_seconds(
      30,
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  if (answered != 0) g_source_remove(give_up);
  EXPECT_EQ(answered, 4242);
  EXPECT_EQ(answered_on, caller);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace talvo::signin
