// The failures of the sign-in jobs and of the launch hand-off, as the page's
// answers and the log lines name them.
#include <gtest/gtest.h>

#include <string>

#include "outcomes.h"

namespace talvo::signin {
namespace {

TEST(SigninOutcomes, AFailedRequestGivesTheJobErrorThatThePageIsAnswered) {
  struct Case {
    SigninNetError net;
    SigninJobError::Kind kind;
    const char* answer;
  };
  const Case cases[] = {
      {SigninNetError::Unauthorized, SigninJobError::Kind::Refused, "refused"},
      {SigninNetError::Unavailable, SigninJobError::Kind::Message, "unavailable"},
      {SigninNetError::BadReply, SigninJobError::Kind::Message, "bad-reply"},
  };
  for (const auto& c : cases) {
    const SigninJobError error = job_error_of(c.net);
    EXPECT_EQ(error.kind, c.kind) << c.answer;
    EXPECT_EQ(error.to_string(), c.answer);
  }
}

TEST(SigninOutcomes, EachJobErrorHasItsAnswerText) {
  struct Case {
    SigninJobError error;
    const char* answer;
  };
  const Case cases[] = {
      {SigninJobError::busy(), "busy"},
      {SigninJobError::refused(), "refused"},
      {SigninJobError::no_vault(), "no-vault"},
      {SigninJobError::text("bad-token"), "bad-token"},
      {SigninJobError::text("bad-ticket"), "bad-ticket"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.answer);
  // A kind that carries no message answers its own name, whatever text it holds.
  EXPECT_EQ((SigninJobError{SigninJobError::Kind::Busy, "ignored"}).to_string(), "busy");
}

TEST(SigninOutcomes, EachLaunchOutcomeHasItsLogText) {
  struct Case {
    StartOutcome outcome;
    const char* text;
  };
  const Case cases[] = {
      {StartOutcome::NoRecord, "no-record"}, {StartOutcome::Refused, "refused"},
      {StartOutcome::Offline, "offline"},    {StartOutcome::Busy, "busy"},
      {StartOutcome::NoVault, "no-vault"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome_text(c.outcome), c.text);
}

}  // namespace
}  // namespace talvo::signin
