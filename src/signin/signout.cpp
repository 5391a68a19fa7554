#include "signout.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <shared_signin/net/signin_requests.h>
#include <shared_signin/store_folder.h>
#include <talvo_signin/signin.h>

#include "signin_handles.h"

namespace talvo::signin {

void SignoutSeen::account_launch(std::int64_t stamp) {
  std::int64_t seen = last_seen_.load();
  while (stamp > seen && !last_seen_.compare_exchange_weak(seen, stamp)) {
  }
  launch_stamp_known_.store(true);
}

void SignoutSeen::account_own(std::int64_t stamp) {
  last_seen_.exchange(stamp);
}

bool SignoutSeen::follow(std::int64_t stamp) {
  if (!launch_stamp_known_.load() || stamp <= last_seen_.load()) return false;
  last_seen_.exchange(stamp);
  return true;
}

std::shared_ptr<SignoutSeen> signout_seen(const vessel::AppHandle& app) {
  if (auto seen = app.state<SignoutSeen>()) return seen;
  app.manage(std::make_shared<SignoutSeen>());
  return app.state<SignoutSeen>();
}

std::expected<bool, SigninJobError> forget_shared_record(SigninStore& store) {
  auto lock = acquire_device_lock(store.dir, store.lock_wait);
  if (!lock) return std::unexpected(SigninJobError::busy());
  const auto record = load_shared_record(store);
  if (!record) return std::unexpected(SigninJobError::no_vault());
  if (*record) {
    // The server's answer does not matter: the local sign-out goes on offline too.
    if (!lock->renew()) return std::unexpected(SigninJobError::busy());
    send_sign_out(client_of(store), (*record)->refresh_token());
  }
  // A lock lost while the request was on its way belongs to another writer
  // now: neither the keyring nor the marker is touched.
  if (!lock->renew()) return std::unexpected(SigninJobError::busy());
  if (!vault_delete(store.vault)) return std::unexpected(SigninJobError::no_vault());
  if (!lock->renew()) return std::unexpected(SigninJobError::busy());
  write_signed_out_at(store.dir);
  return record->has_value();
}

namespace {

[[noreturn]] void finish(std::FILE* stream, std::string_view line, int status) {
  std::fputs(("shared sign-in: " + std::string(line) + "\n").c_str(), stream);
  std::exit(status);
}

}  // namespace

void signin_command_line(std::span<const std::string> args) {
  bool state = false;
  bool signout = false;
  for (const auto& arg : args) {
    state = state || arg == "--talvo-signin-state";
    signout = signout || arg == "--talvo-signout";
  }
  if (!state && !signout) return;

  // The shared sign-in switch is not consulted here: a user can always sign out.
  SigninStore store = store_handle(signin_dir());
  if (state) {
    const auto record = load_shared_record(store);
    finish(stdout, record && *record ? "signed in" : "signed out", 0);
  }
  const auto forgotten = forget_shared_record(store);
  if (!forgotten) finish(stderr, "sign-out failed (" + forgotten.error().to_string() + ")", 2);
  finish(stdout, *forgotten ? "signed out (record removed)" : "signed out (no record)", 0);
}

}  // namespace talvo::signin
