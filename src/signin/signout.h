// Signing out of the shared sign-in: tell the server, delete the record,
// raise the marker so that every other shell of the family follows.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <string>

#include <shared_signin/signin_store.h>

namespace talvo::signin {

// The failure of a sign-in job.
struct SigninJobError {
  enum class Kind { Busy, Refused, NoVault, Message } kind;
  std::string message;  // for Message: "bad-token", "bad-ticket", "unavailable", "bad-reply"

  static SigninJobError busy() { return {Kind::Busy, {}}; }
  static SigninJobError refused() { return {Kind::Refused, {}}; }
  static SigninJobError no_vault() { return {Kind::NoVault, {}}; }
  static SigninJobError text(std::string message) { return {Kind::Message, std::move(message)}; }
  std::string to_string() const;
};

// The sign-out marker value that this process has last accounted for: set
// at launch and after this shell's own forget-here, so that the watcher
// follows only sign-outs made elsewhere.
inline std::atomic<std::int64_t> last_signed_out_seen{0};
// Set once the marker's value at launch has been accounted for (it is read
// off the main thread); until then nothing counts as a sign-out elsewhere.
inline std::atomic<bool> launch_stamp_known{false};

// True when a shared record existed before the call.
std::expected<bool, SigninJobError> forget_shared_record(SigninStore& store);

}  // namespace talvo::signin
