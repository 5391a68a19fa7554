// How the sign-in jobs and the launch hand-off end when they fail, and the
// texts that the page's answers and the log lines carry.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <shared_signin/net/signin_client.h>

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

// A job's failure when a request to the sign-in server failed.
SigninJobError job_error_of(SigninNetError error);

// Why no hand-off took place at launch; written only into the log line.
enum class StartOutcome { NoRecord, Refused, Offline, Busy, NoVault };

std::string_view outcome_text(StartOutcome outcome);

}  // namespace talvo::signin
