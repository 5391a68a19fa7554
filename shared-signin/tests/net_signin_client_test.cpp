// How the sign-in client meets a server that is slow, silent or absent, a
// proxy from the environment, and several threads at once. Runs through
// tls/run_in_tls_sandbox.py; the slow cases take 4 to 16 s each.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <shared_signin/net/signin_requests.h>

#include "tls/tls_test_server.h"

namespace talvo::signin {
namespace {

using testing::FileOverride;
using testing::HostsOverride;
using testing::RefusingAddress;
using testing::SilentNameServer;
using testing::TlsTestServer;

// Runs a sign-in client against a local TLS test server and checks what its calls return when the
// exchange goes wrong or is shared. A test first scripts the server's reply for a path or changes
// how the host is reached, then calls the request function and compares the result. Some tests
// also count the requests the server recorded, which tells a call that failed on the way from one
// that arrived.
constexpr const char* kTicketReply = R"({"ticket":"0123456789abcdef"})";

class SigninClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = TlsTestServer::from_environment();
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests may
    // dereference server_ unchecked.
    ASSERT_TRUE(server_) << "run this test through tls/run_in_tls_sandbox.py";
  }

  std::optional<TlsTestServer> server_;
  SigninClientHandle client_ = build_signin_client();
};

// Sets an environment variable for the length of a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    // A variable that was unset is removed again, not left set to an empty string.
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST_F(SigninClientTest, ServerThatNeverAnswersIsUnavailable) {
  server_->reply("/api/sso/ticket", 200, kTicketReply, "silent");
  EXPECT_EQ(mint_ticket(*client_, "access"), std::unexpected(SigninNetError::Unavailable));
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST_F(SigninClientTest, BodyThatStallsAfterTheHeadIsBadReply) {
  server_->reply("/api/auth/refresh", 200, R"({"token":"a","refreshToken":"b"})", "stall-body");
  // The 200 head has already arrived, so this counts as a bad reply, not as an unreachable server.
  EXPECT_EQ(refresh_tokens(*client_, "refresh-token-0123456789"),
            std::unexpected(SigninNetError::BadReply));
}

TEST_F(SigninClientTest, ConnectionWithoutTlsHandshakeIsUnavailable) {
  server_->skip_handshake();
  EXPECT_EQ(mint_ticket(*client_, "access"), std::unexpected(SigninNetError::Unavailable));
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(SigninClientTest, RefusedConnectionIsUnavailable) {
  const RefusingAddress refusing;
  ASSERT_FALSE(refusing.address().empty());
  const HostsOverride hosts(server_->hosts_file(), refusing.address());
  EXPECT_EQ(mint_ticket(*client_, "access"), std::unexpected(SigninNetError::Unavailable));
  EXPECT_EQ(exchange_ticket(*client_, "ticket"), std::unexpected(SigninNetError::Unavailable));
  send_sign_out(*client_, "refresh-token-0123456789");  // returns all the same
}

TEST_F(SigninClientTest, NameThatTheNameServerNeverAnswersIsUnavailableWithinTheLimits) {
  const SilentNameServer name_server;
  ASSERT_FALSE(name_server.address().empty());
  // The lookup alone would wait 30 s; the 4 s connect limit ends it first.
  const FileOverride resolver(server_->resolv_file(), "nameserver " + name_server.address() +
                                                          "\noptions timeout:30 attempts:1\n");
  // With the host missing from the hosts file, the lookup has to go to the silent name server.
  const FileOverride hosts(server_->hosts_file(), "127.0.0.1 localhost\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(mint_ticket(*client_, "access"), std::unexpected(SigninNetError::Unavailable));
  // Within the 8 s head limit with room for a loaded machine, but short of the lookup's end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(server_->requests().empty());
}

// A ticket reply of exactly `size` bytes.
std::string ticket_reply_of_size(std::size_t size) {
  const std::string head = R"({"ticket":"0123456789abcdef","padding":")";
  const std::string tail = R"("})";
  // The fixed parts take 40 + 2 bytes, so a size of 1,048,576 leaves 1,048,534 of padding. A size
  // below 42 would wrap around in the unsigned subtraction.
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST_F(SigninClientTest, BodyOver1MiBIsBadReply) {
  server_->reply("/api/sso/ticket", 200, ticket_reply_of_size(1 << 20));
  EXPECT_EQ(mint_ticket(*client_, "access"), "0123456789abcdef");
  server_->reply("/api/sso/ticket", 200, ticket_reply_of_size((1 << 20) + 1));
  EXPECT_EQ(mint_ticket(*client_, "access"), std::unexpected(SigninNetError::BadReply));
  // The status decides before the size: 8 MiB on a 500 gives Unavailable, not BadReply.
  server_->reply("/api/sso/ticket", 500, ticket_reply_of_size(8 << 20));
  EXPECT_EQ(mint_ticket(*client_, "access"), std::unexpected(SigninNetError::Unavailable));
}

TEST_F(SigninClientTest, ProxyFromTheEnvironmentIsUsed) {
  server_->reply("/api/sso/ticket", 200, kTicketReply);
  const RefusingAddress refusing;
  ASSERT_FALSE(refusing.address().empty());
  // The client was built before this variable was set, so it has to look at the environment later
  // than that. The proxy refuses connections, so Unavailable shows that the call did not go
  // straight to the server.
  const ScopedEnv proxy("https_proxy", "http://" + refusing.address() + ":443");
  EXPECT_EQ(mint_ticket(*client_, "access"), std::unexpected(SigninNetError::Unavailable));
  {
    const ScopedEnv bypass("no_proxy", "app.talvo.io");
    EXPECT_EQ(mint_ticket(*client_, "access"), "0123456789abcdef");
  }
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST_F(SigninClientTest, OneClientServesSeveralThreadsAtOnce) {
  server_->reply("/api/sso/ticket", 200, kTicketReply);
  constexpr int kThreads = 8;
  // Each slot starts as an error, so a thread that stored nothing would fail the check. Each
  // thread writes only its own element and the vector keeps its size, so no lock is needed.
  std::vector<std::expected<std::string, SigninNetError>> tickets(
      kThreads, std::unexpected(SigninNetError::Unavailable));
  {
    // The jthreads join when this block ends, so the tickets are read only after the last write.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] { tickets[i] = mint_ticket(*client_, "access"); });
    }
  }
  for (const auto& ticket : tickets) EXPECT_EQ(ticket, "0123456789abcdef");
  EXPECT_EQ(server_->requests().size(), static_cast<size_t>(kThreads));
}

}  // namespace
}  // namespace talvo::signin
