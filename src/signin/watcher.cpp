// Following a sign-out made by another shell of the family: a watcher thread
// and a check whenever the main window gains focus.
#include <chrono>
#include <thread>

#include <shared_signin/store_folder.h>
#include <talvo_signin/signin.h>
#include <vessel/url.h>

#include "signin_handles.h"
#include "signin_log.h"
#include "signout.h"

namespace talvo::signin {
namespace {

constexpr std::chrono::milliseconds kWatchInterval{1500};

// The test on the marker's value `stamp`, read by the caller off the main
// thread. True to keep watching: the main window's web view can still be
// reached.
bool check_signed_out_elsewhere(SignoutSeen& seen, const vessel::Window& main,
                                const std::string& start_address, std::int64_t stamp) {
  if (seen.follow(stamp)) {
    signin_log("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    if (const auto start = vessel::url::parse(start_address)) {
      return clear_browsing_data(main, std::string(start->href()));
    }
    (void)clear_browsing_data(main, std::nullopt);
  }
  return main.url().has_value();
}

}  // namespace

void on_main_window_event(const vessel::AppHandle& app, const vessel::Window& main,
                          const std::string& start_address, vessel::WindowEvent event) {
  if (event != vessel::WindowEvent::Focused) return;
  read_signed_out_at_async(signin_dir(),
                           [seen = signout_seen(app), main, start_address](std::int64_t stamp) {
                             (void)check_signed_out_elsewhere(*seen, main, start_address, stamp);
                           });
}

void signout_watch_loop(vessel::AppHandle app, vessel::Window main, std::string start_address) {
  const auto seen = signout_seen(app);
  do {
    std::this_thread::sleep_for(kWatchInterval);
  } while (
      check_signed_out_elsewhere(*seen, main, start_address, read_signed_out_at(signin_dir())));
}

}  // namespace talvo::signin
