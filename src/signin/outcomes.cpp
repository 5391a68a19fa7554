#include "outcomes.h"

namespace talvo::signin {

std::string SigninJobError::to_string() const {
  switch (kind) {
    case Kind::Busy:
      return "busy";
    case Kind::Refused:
      return "refused";
    case Kind::NoVault:
      return "no-vault";
    case Kind::Message:
      break;
  }
  return message;
}

SigninJobError job_error_of(SigninNetError error) {
  switch (error) {
    case SigninNetError::Unauthorized:
      return SigninJobError::refused();
    case SigninNetError::Unavailable:
      return SigninJobError::text("unavailable");
    case SigninNetError::BadReply:
      break;
  }
  return SigninJobError::text("bad-reply");
}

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

}  // namespace talvo::signin
