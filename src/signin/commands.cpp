// The page commands that mint, share, report and forget the shared record.
#include <functional>

#include <shared_signin/net/signin_requests.h>
#include <shared_signin/store_folder.h>
#include <talvo_addresses/addresses.h>
#include <talvo_signin/signin.h>
#include <talvo_text/text.h>
#include <vessel/runtime.h>
#include <vessel/url.h>

#include "outcomes.h"
#include "signin_handles.h"
#include "signin_log.h"
#include "signout.h"

namespace talvo::signin {
namespace {

using JobResult = std::expected<bool, SigninJobError>;

bool blank(std::string_view value) {
  const auto trimmed = text::trim_white_space(value);
  return !trimmed || trimmed->empty();
}

// Redeems a ticket under the device lock and keeps the session as the shared
// record. The lock may have been taken over while the request was on its way:
// then another shell writes, and this one answers "busy" without writing.
JobResult store_session_of(SigninStore& store, DeviceLock& lock, std::string_view ticket) {
  if (!lock.renew()) return std::unexpected(SigninJobError::busy());
  const auto session = exchange_ticket(client_of(store), ticket);
  if (!session) return std::unexpected(job_error_of(session.error()));
  const auto record = SharedRecord::create(session->user_id, session->refresh_token);
  if (!record) return std::unexpected(SigninJobError::no_vault());
  if (!lock.renew()) return std::unexpected(SigninJobError::busy());
  if (!vault_store(store.vault, record->to_json()))
    return std::unexpected(SigninJobError::no_vault());
  return true;
}

void log_job(std::string_view name, const JobResult& result) {
  signin_log(std::string(name) + ": " +
             (result ? std::string("shared record written") : result.error().to_string()));
}

JobResult mint_job(const std::filesystem::path& dir, const std::string& access) {
  const JobResult result = [&]() -> JobResult {
    if (blank(access)) return std::unexpected(SigninJobError::text("bad-token"));
    SigninStore store = store_handle(dir);
    auto lock = acquire_device_lock(store.dir, store.lock_wait);
    if (!lock) return std::unexpected(SigninJobError::busy());
    if (!lock->renew()) return std::unexpected(SigninJobError::busy());
    const auto ticket = mint_ticket(client_of(store), access);
    if (!ticket) return std::unexpected(job_error_of(ticket.error()));
    return store_session_of(store, *lock, *ticket);
  }();
  log_job("mint", result);
  return result;
}

JobResult adopt_job(const std::filesystem::path& dir, const std::string& ticket) {
  const JobResult result = [&]() -> JobResult {
    if (blank(ticket)) return std::unexpected(SigninJobError::text("bad-ticket"));
    SigninStore store = store_handle(dir);
    auto lock = acquire_device_lock(store.dir, store.lock_wait);
    if (!lock) return std::unexpected(SigninJobError::busy());
    return store_session_of(store, *lock, ticket);
  }();
  log_job("adopt", result);
  return result;
}

JobResult forget_job(const std::filesystem::path& dir) {
  SigninStore store = store_handle(dir);
  const JobResult result = forget_shared_record(store);
  signin_log(!result   ? "forget: " + result.error().to_string()
             : *result ? std::string("forget: record removed")
                       : std::string("forget: no record"));
  return result;
}

void answer(vessel::Reply& reply, const std::optional<JobResult>& joined) {
  if (!joined) return reply.reject("worker");
  if (!*joined) return reply.reject(joined->error().to_string());
  reply.resolve(vessel::Json(**joined));
}

// Runs a job on the blocking pool; `then` gets its result, or nothing when it
// could not be joined.
void run_job(const vessel::Invoke& call, std::function<JobResult()> job,
             std::function<void(std::optional<JobResult>)> then) {
  call.app.runtime().run_blocking<JobResult>(std::move(job), std::move(then));
}

void forget_shared_record_async(const vessel::Invoke& call,
                                std::function<void(std::optional<JobResult>)> then) {
  if (!shared_signin_enabled()) return then(JobResult(false));
  run_job(
      call, [dir = signin_dir()] { return forget_job(dir); }, std::move(then));
}

// The calling window; when there is none the call is answered here.
std::optional<vessel::Window> calling_window(vessel::Invoke& call) {
  auto window = call.window();
  if (!window) {
    call.reply.reject(window.error());
    return std::nullopt;
  }
  return std::move(*window);
}

template <JobResult (*Job)(const std::filesystem::path&, const std::string&)>
void run_token_command(vessel::Invoke& call, std::string_view key) {
  auto window = calling_window(call);
  if (!window) return;
  auto value = vessel::arg<std::string>(call, key);
  if (!value) return call.reply.reject(value.error());
  if (!panel_address_check(*window, call.source)) return call.reply.reject("no");
  if (!shared_signin_enabled()) return call.reply.resolve(false);
  run_job(
      call, [dir = signin_dir(), value = std::move(*value)] { return Job(dir, value); },
      [reply = call.reply](std::optional<JobResult> joined) mutable { answer(reply, joined); });
}

}  // namespace

void talvo_signin_state(vessel::Invoke& call) {
  auto window = calling_window(call);
  if (!window) return;
  if (!panel_address_check(*window, call.source)) return call.reply.reject("no");
  bool signed_in = false;
  if (shared_signin_enabled()) {
    const auto record = load_shared_record(store_handle(signin_dir()));
    signed_in = record && *record;
  }
  call.reply.resolve(vessel::Json{{"signed_in", signed_in}});
}

void talvo_signin_mint(vessel::Invoke& call) {
  run_token_command<mint_job>(call, "access");
}

void talvo_signin_share(vessel::Invoke& call) {
  run_token_command<adopt_job>(call, "ticket");
}

void talvo_signin_forget(vessel::Invoke& call) {
  forget_shared_record_async(call, [reply = call.reply](std::optional<JobResult> joined) mutable {
    answer(reply, joined);
  });
}

void talvo_signin_forget_here(vessel::Invoke& call) {
  auto window = calling_window(call);
  if (!window) return;
  if (!panel_address_check(*window, call.source)) return call.reply.reject("no");
  forget_shared_record_async(call, [reply = call.reply, window = *window,
                                    app = call.app](std::optional<JobResult> joined) mutable {
    if (joined && *joined) {
      // This shell's own sign-out: its watcher must not react to the new stamp.
      signout_seen(app)->account_own(read_signed_out_at(signin_dir()));
      signin_log("forget: this app clears its cookies now");
      const auto panel = vessel::url::parse(settings::PANEL_URL);
      (void)clear_browsing_data(window,
                                panel ? std::optional(std::string(panel->href())) : std::nullopt);
    }
    answer(reply, joined);
  });
}

}  // namespace talvo::signin
