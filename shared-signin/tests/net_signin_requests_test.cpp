// The four sign-in requests as they go over the wire, and what each makes of
// the server's reply. Runs through tls/run_in_tls_sandbox.py.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <shared_signin/net/signin_requests.h>

#include "tls/tls_test_server.h"

namespace talvo::signin {
namespace {

using testing::RecordedRequest;
using testing::TlsTestServer;

// Sends the sign-in requests to a local TLS test server, compares what the server recorded with
// the expected method, path, headers and body, and checks how a reply becomes a value or a
// SigninNetError. A test sets the reply for a path before the call, because the call returns only
// once it has its result. In the replies tried here the status decides first: 401 and 403 give
// Unauthorized, other codes outside 2xx give Unavailable, and a 2xx reply with an unusable body
// gives BadReply.
constexpr std::string_view kUserAgent = "TalvoDesktop-Signin/0.1.0";

class SigninRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = TlsTestServer::from_environment();
    ASSERT_TRUE(server_) << "run this test through tls/run_in_tls_sandbox.py";
  }

  // The one request that the server received.
  RecordedRequest only_request() const {
    const auto requests = server_->requests();
    EXPECT_EQ(requests.size(), 1u);
    // The EXPECT above does not stop the function, so an empty list needs this blank record;
    // front() on it would be undefined behaviour.
    return requests.empty() ? RecordedRequest{} : requests.front();
  }

  std::optional<TlsTestServer> server_;
  SigninClientHandle client_ = build_signin_client();
};

// header() gives a list of values, so comparing with a one-element list also demands that the
// header was not repeated. The body is compared byte for byte, so key order and spacing count.
void expect_signin_post(const RecordedRequest& request, std::string_view path,
                        std::string_view body) {
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, path);
  EXPECT_EQ(request.header("User-Agent"), std::vector<std::string>{std::string(kUserAgent)});
  EXPECT_EQ(request.header("Content-Type"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(request.body, body);
}

TEST_F(SigninRequestsTest, MintTicketSendsTheAccessTokenAsBearer) {
  server_->reply("/api/sso/ticket", 200, R"({"ticket":"tkt-0123456789abcd"})");
  const auto ticket = mint_ticket(*client_, " access.token-1 ");
  ASSERT_TRUE(ticket.has_value());
  EXPECT_EQ(*ticket, "tkt-0123456789abcd");
  const RecordedRequest request = only_request();
  expect_signin_post(request, "/api/sso/ticket", R"({"panel":"dovi-desktop"})");
  // The token goes out exactly as given, spaces included.
  EXPECT_EQ(request.header("Authorization"), std::vector<std::string>{"Bearer  access.token-1 "});
}

TEST_F(SigninRequestsTest, ExchangeTicketSendsTheTicketWithStandardEscaping) {
  server_->reply("/api/sso/client-session", 200,
                 R"({"user":{"id":"u-1","name":"x"},"token":"acc","refreshToken":"ref"})");
  const auto session = exchange_ticket(*client_, "tk\"\\\n\xC3\xA9/");
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->user_id, "u-1");
  EXPECT_EQ(session->token, "acc");
  EXPECT_EQ(session->refresh_token, "ref");
  const RecordedRequest request = only_request();
  // The quote, the backslash and the newline each become a two-character escape, while the two
  // bytes of é and the slash go out unchanged.
  expect_signin_post(request, "/api/sso/client-session", "{\"ticket\":\"tk\\\"\\\\\\n\xC3\xA9/\"}");
  // The ticket travels in the body, so no bearer token goes with it.
  EXPECT_TRUE(request.header("Authorization").empty());
}

TEST_F(SigninRequestsTest, RefreshSendsTheRefreshToken) {
  server_->reply("/api/auth/refresh", 200, R"({"token":"new-access","refreshToken":"r2"})");
  const auto tokens = refresh_tokens(*client_, "refresh-token-0123456789");
  ASSERT_TRUE(tokens.has_value());
  EXPECT_EQ(tokens->token, "new-access");
  EXPECT_EQ(tokens->refresh_token, "r2");
  const RecordedRequest request = only_request();
  expect_signin_post(request, "/api/auth/refresh",
                     R"({"refreshToken":"refresh-token-0123456789"})");
  EXPECT_TRUE(request.header("Authorization").empty());
}

TEST_F(SigninRequestsTest, SignOutSendsEverywhereFirstAndIgnoresTheReply) {
  // The call returns nothing, so the server's records are the only evidence. Three replies must
  // leave exactly three requests, which also rules out a retry after 401 or 500.
  for (const int status : {200, 401, 500}) {
    server_->reply("/api/auth/logout", status, "not json");
    send_sign_out(*client_, "refresh+token/0123456789==");
  }
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) {
    expect_signin_post(request, "/api/auth/logout",
                       R"({"everywhere":true,"refreshToken":"refresh+token/0123456789=="})");
    EXPECT_TRUE(request.header("Authorization").empty());
  }
}

// Every request whose reply is read, with a reply that satisfies it.
struct ReadRequest {
  const char* name;
  const char* path;
  const char* good_body;
  // Reduces the three result types to one: nullopt for success, otherwise the error. That lets one
  // table drive all three requests.
  std::function<std::optional<SigninNetError>(const SigninClient&)> send;
};

template <typename T>
std::optional<SigninNetError> error_of(const std::expected<T, SigninNetError>& result) {
  // std::optional(...) fixes the type of the conditional, and nullopt converts to it.
  return result ? std::nullopt : std::optional(result.error());
}

// send_sign_out is absent because it hands back nothing that could be compared.
const ReadRequest kReadRequests[] = {
    {"refresh", "/api/auth/refresh", R"({"token":"a","refreshToken":"b"})",
     [](const SigninClient& c) { return error_of(refresh_tokens(c, "refresh-token-0123456789")); }},
    {"ticket", "/api/sso/ticket", R"({"ticket":"0123456789abcdef"})",
     [](const SigninClient& c) { return error_of(mint_ticket(c, "access")); }},
    {"redeem", "/api/sso/client-session", R"({"user":{"id":"u"},"token":"a","refreshToken":"b"})",
     [](const SigninClient& c) { return error_of(exchange_ticket(c, "ticket-0123456789")); }},
};

TEST_F(SigninRequestsTest, ReplyStatusDecidesBeforeTheBody) {
  struct Case {
    int status;
    const char* body;  // nullptr: the request's good body
    const char* mode;
    std::optional<SigninNetError> expected;
  };
  // A 204 is a success status but has no body, so it ends as BadReply rather than as a success.
  const Case cases[] = {
      {200, nullptr, "answer", std::nullopt},
      {202, nullptr, "answer", std::nullopt},
      {401, nullptr, "answer", SigninNetError::Unauthorized},
      {403, "<html>forbidden</html>", "answer", SigninNetError::Unauthorized},
      // A refusal's body is never read, so one that never ends does not matter.
      {401, nullptr, "stall-body", SigninNetError::Unauthorized},
      {500, nullptr, "stall-body", SigninNetError::Unavailable},
      {404, nullptr, "answer", SigninNetError::Unavailable},
      {429, nullptr, "answer", SigninNetError::Unavailable},
      {500, nullptr, "answer", SigninNetError::Unavailable},
      {302, nullptr, "answer", SigninNetError::Unavailable},
      {204, "", "answer", SigninNetError::BadReply},
      {200, "", "answer", SigninNetError::BadReply},
      {200, "not json", "answer", SigninNetError::BadReply},
      {200, "{} {}", "answer", SigninNetError::BadReply},
  };
  // 14 cases for each of 3 requests make 42 exchanges. reply() is called anew before each one, so
  // every call meets the case it is checked against.
  for (const ReadRequest& request : kReadRequests) {
    for (const Case& c : cases) {
      server_->reply(request.path, c.status, c.body ? c.body : request.good_body, c.mode);
      EXPECT_EQ(request.send(*client_), c.expected)
          << request.name << " answered " << c.status << " " << c.mode;
    }
  }
}

// Sixteen bytes is a lower limit: 16 and 19 characters pass, 15 do not. The number has 19 digits
// and still fails, because the value must be a string. Unknown keys and white space around the
// object do no harm.
TEST_F(SigninRequestsTest, TicketMustBeAStringOfSixteenBytes) {
  struct Case {
    const char* body;
    std::optional<std::string> ticket;
  };
  const Case cases[] = {
      {R"({"ticket":"0123456789abcdef"})", "0123456789abcdef"},
      {" \n{\"other\":1, \"ticket\":\"0123456789abcdefXYZ\"}\t", "0123456789abcdefXYZ"},
      {R"({"ticket":"0123456789abcde"})", std::nullopt},
      {R"({"ticket":1234567890123456789})", std::nullopt},
      {R"({"ticket":null})", std::nullopt},
      {R"({"tickets":"0123456789abcdef"})", std::nullopt},
      {R"(["0123456789abcdef"])", std::nullopt},
      {R"("0123456789abcdef")", std::nullopt},
  };
  for (const Case& c : cases) {
    server_->reply("/api/sso/ticket", 200, c.body);
    const auto ticket = mint_ticket(*client_, "access");
    if (c.ticket) {
      EXPECT_EQ(ticket, *c.ticket) << c.body;
    } else {
      EXPECT_EQ(ticket, std::unexpected(SigninNetError::BadReply)) << c.body;
    }
  }
}

TEST_F(SigninRequestsTest, RedeemNeedsAUserIdAndBothTokens) {
  // Each reply departs from a good one in a single point, such as a missing field, a wrong type or
  // an outer array, so a failure points to the rule that broke. An empty id is refused, unlike an
  // empty token.
  const char* bad_replies[] = {
      R"({"token":"a","refreshToken":"b"})",
      R"({"user":{},"token":"a","refreshToken":"b"})",
      R"({"user":{"id":""},"token":"a","refreshToken":"b"})",
      R"({"user":{"id":42},"token":"a","refreshToken":"b"})",
      R"({"user":"u","token":"a","refreshToken":"b"})",
      R"({"user":{"id":"u"},"refreshToken":"b"})",
      R"({"user":{"id":"u"},"token":"a"})",
      R"({"user":{"id":"u"},"token":"a","refreshToken":7})",
      R"([{"user":{"id":"u"},"token":"a","refreshToken":"b"}])",
  };
  for (const char* body : bad_replies) {
    server_->reply("/api/sso/client-session", 200, body);
    EXPECT_EQ(exchange_ticket(*client_, "ticket"), std::unexpected(SigninNetError::BadReply))
        << body;
  }
  // Empty tokens are passed on; the record rules judge them later.
  server_->reply("/api/sso/client-session", 200,
                 R"({"user":{"id":"u"},"token":"","refreshToken":""})");
  const auto session = exchange_ticket(*client_, "ticket");
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->user_id, "u");
  EXPECT_EQ(session->token, "");
  EXPECT_EQ(session->refresh_token, "");
}

TEST_F(SigninRequestsTest, RefreshNeedsBothTokensAsStrings) {
  // A token that is missing, null or a number spoils the whole reply, even when the other one is
  // good.
  const char* bad_replies[] = {
      R"({"refreshToken":"b"})",
      R"({"token":"a"})",
      R"({"token":"a","refreshToken":null})",
      R"({"token":1,"refreshToken":"b"})",
      R"(["a","b"])",
  };
  for (const char* body : bad_replies) {
    server_->reply("/api/auth/refresh", 200, body);
    EXPECT_EQ(refresh_tokens(*client_, "refresh-token-0123456789"),
              std::unexpected(SigninNetError::BadReply))
        << body;
  }
  // Empty strings are still strings and pass, as they do in the redeem reply.
  server_->reply("/api/auth/refresh", 200, R"({"token":"","refreshToken":""})");
  const auto tokens = refresh_tokens(*client_, "refresh-token-0123456789");
  ASSERT_TRUE(tokens.has_value());
  EXPECT_EQ(tokens->token, "");
  EXPECT_EQ(tokens->refresh_token, "");
}

TEST_F(SigninRequestsTest, RequestThatCannotBeFormedIsNotSent) {
  // A good reply stands ready, so a request that did go out would give a ticket and fail the
  // checks below.
  server_->reply("/api/sso/ticket", 200, R"({"ticket":"0123456789abcdef"})");
  // A line break in a header value would end the header early. Byte 0x01 and DEL (0x7F) are
  // refused as well, although they break no line.
  for (const char* token : {"line\nbreak", "carriage\rreturn", "nul\x01", "del\x7F"}) {
    EXPECT_EQ(mint_ticket(*client_, token), std::unexpected(SigninNetError::Unavailable));
  }
  // A ticket that is not UTF-8 text cannot be written as JSON.
  EXPECT_EQ(exchange_ticket(*client_, "\xFF\xFE"), std::unexpected(SigninNetError::Unavailable));
  EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
}  // namespace talvo::signin
