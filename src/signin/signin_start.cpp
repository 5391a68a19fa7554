// At launch: carry the family's shared sign-in into this shell's panel
// through a one-time ticket, or leave the page to sign in by itself.
#include <string>

#include <talvo/signin.h>

#include "net/signin_requests.h"
#include "signin_handles.h"
#include "signin_log.h"
#include "signout.h"
#include "store_folder.h"
#include "url/handoff_url.h"

namespace talvo::signin {
namespace {

// Why no hand-off took place; written only into the log line.
enum class StartOutcome { NoRecord, Refused, Offline, Busy, NoVault };

std::string_view outcome_text(StartOutcome outcome) {
  switch (outcome) {
    case StartOutcome::NoRecord:
      return "no-record";
    case StartOutcome::Refused:
      return "refused";
    case StartOutcome::Offline:
      return "offline";
    case StartOutcome::Busy:
      return "busy";
    case StartOutcome::NoVault:
      break;
  }
  return "no-vault";
}

// The hand-off address, or the reason there is none. Runs under the device
// lock, which the caller releases before it logs.
std::expected<std::string, StartOutcome> carry_over(SigninStore& store, DeviceLock& lock,
                                                    std::string_view start_address) {
  const auto record = load_shared_record(store);
  if (!record) return std::unexpected(StartOutcome::NoVault);
  if (!*record) return std::unexpected(StartOutcome::NoRecord);

  // Each request may take up to 16 s; keep the lock from looking abandoned.
  if (!lock.renew()) return std::unexpected(StartOutcome::Busy);
  const auto tokens = refresh_tokens(client_of(store), (*record)->refresh_token());
  if (!tokens) {
    if (tokens.error() != SigninNetError::Unauthorized)
      return std::unexpected(StartOutcome::Offline);
    (void)vault_delete(store.vault);
    return std::unexpected(StartOutcome::Refused);
  }
  const auto renewed = SharedRecord::create((*record)->user_id(), tokens->refresh_token);
  if (!renewed) return std::unexpected(StartOutcome::NoVault);
  if (!vault_store(store.vault, renewed->to_json())) return std::unexpected(StartOutcome::NoVault);

  if (!lock.renew()) return std::unexpected(StartOutcome::Busy);
  const auto ticket = mint_ticket(client_of(store), tokens->token);
  if (!ticket) {
    if (ticket.error() != SigninNetError::Unauthorized)
      return std::unexpected(StartOutcome::Offline);
    (void)vault_delete(store.vault);
    return std::unexpected(StartOutcome::Refused);
  }
  return session_handoff_url(*ticket, normalize_next_path(start_address));
}

}  // namespace

std::string signin_start(std::string_view start_address) {
  if (!shared_signin_enabled()) {
    signin_log("start: off");
    return std::string(start_address);
  }
  SigninStore store = store_handle(signin_dir());
  // A sign-out made before this launch is not this shell's to follow.
  last_signed_out_seen.exchange(read_signed_out_at(store.dir));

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
