// Signing out of the shared sign-in: tell the server, delete the record,
// raise the marker so that every other shell of the family follows.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include <shared_signin/signin_store.h>
#include <vessel/app.h>

#include "outcomes.h"

namespace talvo::signin {

// What this process has accounted for of the sign-out marker, so that it
// follows only sign-outs made elsewhere. One per app, in its managed state;
// used from the main thread, the marker reads and the watcher thread.
class SignoutSeen {
 public:
  // The marker's value at launch (read off the main thread): a sign-out made
  // before this launch is not this shell's to follow. A forget-here that
  // came first has already accounted for a newer value.
  void account_launch(std::int64_t stamp);
  // The value of this shell's own sign-out: its watcher must not react to it.
  void account_own(std::int64_t stamp);
  // The watcher's decision on the marker's value `stamp`: true, once, for a
  // sign-out made elsewhere since the last value accounted for. Until the
  // launch value is known nothing counts as one.
  bool follow(std::int64_t stamp);

 private:
  std::atomic<std::int64_t> last_seen_{0};
  std::atomic<bool> launch_stamp_known_{false};
};

// The app's SignoutSeen, made on first use.
std::shared_ptr<SignoutSeen> signout_seen(const vessel::AppHandle& app);

// True when a shared record existed before the call.
std::expected<bool, SigninJobError> forget_shared_record(SigninStore& store);

}  // namespace talvo::signin
