// The blocking HTTPS client of the sign-in exchange and the rule that turns
// a reply into a result. Nothing of a request or a reply is ever logged.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace talvo::signin {

// Why a request to the sign-in server failed.
enum class SigninNetError {
  Unauthorized,  // the server answered 401 or 403
  Unavailable,   // not sent, no reply head in time, or a status other than 2xx, 401 and 403
  BadReply,      // a 2xx reply whose body is not JSON, is over 1 MiB, came too slowly or
                 // lacks a needed field
};

// A reply whose status and headers have arrived; its body is still unread.
// Dropping it closes the connection without reading the rest.
class SigninReply {
 public:
  SigninReply(SigninReply&&) noexcept;
  SigninReply& operator=(SigninReply&&) noexcept;
  ~SigninReply();

  long status() const;
  // Reads the whole body within `limit`, counted from now; nothing on a read
  // error, a body over 1 MiB or when the limit runs out.
  std::optional<std::string> read_body(std::chrono::milliseconds limit);

 private:
  friend class SigninClient;
  struct Transfer;
  explicit SigninReply(std::unique_ptr<Transfer> transfer);

  std::unique_ptr<Transfer> transfer_;
};

// Sends POSTs with a JSON body to signin_base and waits for the reply head.
// Immutable once built, so one client may serve several threads; each
// request runs on a connection of its own.
class SigninClient {
 public:
  struct Settings {
    const char* user_agent;                     // null: no User-Agent of our own
    std::chrono::milliseconds connect_timeout;  // TCP and TLS; zero: the HTTP client's default
    std::chrono::milliseconds head_timeout;     // send start to reply head; zero: none
    std::chrono::milliseconds total_timeout;    // whole transfer; zero: none
  };

  // `path` follows signin_base directly. With a bearer token the request
  // carries "Authorization: Bearer <token>". Unavailable when the request
  // cannot be sent (a token that cannot form a header value, a body with
  // text that is not UTF-8) or its head does not arrive in time.
  std::expected<SigninReply, SigninNetError> post_json(
      std::string_view path, const nlohmann::json& body,
      std::optional<std::string_view> bearer_token = std::nullopt) const;

 private:
  explicit SigninClient(const Settings& settings) : settings_(settings) {}
  friend std::shared_ptr<const SigninClient> build_signin_client();

  Settings settings_;
};

// Shared by the store handle and the operation that holds it.
using SigninClientHandle = std::shared_ptr<const SigninClient>;

// The client with the sign-in settings (User-Agent "TalvoDesktop-Signin/0.1.0",
// 4 s to connect, 8 s to the reply head); when the HTTP client refuses those,
// one with its defaults and a 30 s total limit. Ends the process with the
// HTTP client's message when neither can be built. Loads libcurl on its first
// call; when it cannot be loaded, the client is built all the same and every
// request of it is Unavailable.
SigninClientHandle build_signin_client();

// 401 or 403: Unauthorized, body unread. 2xx: the body parsed as one JSON
// value of at most 1 MiB, read within 8 s (BadReply otherwise). Any other status: Unavailable,
// body unread.
std::expected<nlohmann::json, SigninNetError> read_json_reply(SigninReply reply);

}  // namespace talvo::signin
