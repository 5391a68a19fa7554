// At launch: carry the family's shared sign-in into this shell's panel
// through a one-time ticket, or leave the page to sign in by itself.
#include <string>

#include <shared_signin/net/signin_requests.h>
#include <shared_signin/store_folder.h>
#include <shared_signin/url/handoff_url.h>
#include <talvo_signin/signin.h>

#include "outcomes.h"
#include "return_path.h"
#include "signin_handles.h"
#include "signin_log.h"
#include "signout.h"

namespace talvo::signin {
namespace {

// The hand-off address, or the reason there is none. Runs under the device
// lock, which the caller releases before it logs. Each request may take up
// to 16 s, so the lock is renewed before each one, and checked again right
// before each keyring write: a lock lost meanwhile means that another shell
// may have written or signed out since, and this one writes nothing. A
// refresh token rotated by then is dropped rather than stored over that
// shell's result; at worst this machine signs in once more.
std::expected<std::string, StartOutcome> carry_over(SigninStore& store, DeviceLock& lock,
                                                    std::string_view start_address) {
  const auto record = load_shared_record(store);
  if (!record) return std::unexpected(StartOutcome::NoVault);
  if (!*record) return std::unexpected(StartOutcome::NoRecord);

  if (!lock.renew()) return std::unexpected(StartOutcome::Busy);
  const auto tokens = refresh_tokens(client_of(store), (*record)->refresh_token());
  if (!tokens) {
    if (tokens.error() != SigninNetError::Unauthorized)
      return std::unexpected(StartOutcome::Offline);
    if (!lock.renew()) return std::unexpected(StartOutcome::Busy);
    (void)vault_delete(store.vault);
    return std::unexpected(StartOutcome::Refused);
  }
  const auto renewed = SharedRecord::create((*record)->user_id(), tokens->refresh_token);
  if (!renewed) return std::unexpected(StartOutcome::NoVault);
  if (!lock.renew()) return std::unexpected(StartOutcome::Busy);
  if (!vault_store(store.vault, renewed->to_json())) return std::unexpected(StartOutcome::NoVault);

  if (!lock.renew()) return std::unexpected(StartOutcome::Busy);
  const auto ticket = mint_ticket(client_of(store), tokens->token);
  if (!ticket) {
    if (ticket.error() != SigninNetError::Unauthorized)
      return std::unexpected(StartOutcome::Offline);
    if (!lock.renew()) return std::unexpected(StartOutcome::Busy);
    (void)vault_delete(store.vault);
    return std::unexpected(StartOutcome::Refused);
  }
  return session_handoff_url(*ticket, handoff_return_path(start_address));
}

}  // namespace

std::string signin_start(const vessel::AppHandle& app, std::string_view start_address) {
  if (!shared_signin_enabled()) {
    signin_log("start: off");
    return std::string(start_address);
  }
  SigninStore store = store_handle(signin_dir());
  read_signed_out_at_async(
      store.dir, [seen = signout_seen(app)](std::int64_t stamp) { seen->account_launch(stamp); });

  std::expected<std::string, StartOutcome> handoff = std::unexpected(StartOutcome::Busy);
  if (auto lock = acquire_device_lock(store.dir, store.lock_wait)) {
    handoff = carry_over(store, *lock, start_address);
    lock->release();
  }
  if (!handoff) {
    signin_log("start: own sign-in (" + std::string(outcome_text(handoff.error())) + ")");
    return std::string(start_address);
  }
  signin_log("start: shared session → ticket hand-off");
  return std::move(*handoff);
}

}  // namespace talvo::signin
