#include <shared_signin/net/signin_requests.h>

#include <optional>

#include <talvo_text/expected.h>

using talvo::text::pass_error;

namespace talvo::signin {
namespace {

std::expected<nlohmann::json, SigninNetError> post_and_read(
    const SigninClient& client, std::string_view path, const nlohmann::json& body,
    std::optional<std::string_view> bearer_token = std::nullopt) {
  std::expected<SigninReply, SigninNetError> reply = client.post_json(path, body, bearer_token);
  if (!reply) return pass_error(reply);
  return read_json_reply(*std::move(reply));
}

// The member `key` of `value` when `value` is an object that has it.
const nlohmann::json* member(const nlohmann::json* value, const char* key) {
  if (!value || !value->is_object()) return nullptr;
  const auto found = value->find(key);
  return found == value->end() ? nullptr : &*found;
}

const std::string* string_member(const nlohmann::json* value, const char* key) {
  const nlohmann::json* found = member(value, key);
  return found ? found->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::expected<RefreshedTokens, SigninNetError> refresh_tokens(const SigninClient& client,
                                                              std::string_view refresh_token) {
  const auto reply = post_and_read(client, "/api/auth/refresh", {{"refreshToken", refresh_token}});
  if (!reply) return pass_error(reply);
  const std::string* token = string_member(&*reply, "token");
  const std::string* new_refresh_token = string_member(&*reply, "refreshToken");
  if (!token || !new_refresh_token) return std::unexpected(SigninNetError::BadReply);
  return RefreshedTokens{*token, *new_refresh_token};
}

std::expected<std::string, SigninNetError> mint_ticket(const SigninClient& client,
                                                       std::string_view access_token) {
  const auto reply =
      post_and_read(client, "/api/sso/ticket", {{"panel", "dovi-desktop"}}, access_token);
  if (!reply) return pass_error(reply);
  const std::string* ticket = string_member(&*reply, "ticket");
  if (!ticket || ticket->size() < 16) return std::unexpected(SigninNetError::BadReply);
  return *ticket;
}

std::expected<ClientSession, SigninNetError> exchange_ticket(const SigninClient& client,
                                                             std::string_view ticket) {
  const auto reply = post_and_read(client, "/api/sso/client-session", {{"ticket", ticket}});
  if (!reply) return pass_error(reply);
  const std::string* user_id = string_member(member(&*reply, "user"), "id");
  const std::string* token = string_member(&*reply, "token");
  const std::string* refresh_token = string_member(&*reply, "refreshToken");
  if (!user_id || user_id->empty() || !token || !refresh_token) {
    return std::unexpected(SigninNetError::BadReply);
  }
  return ClientSession{*user_id, *token, *refresh_token};
}

void send_sign_out(const SigninClient& client, std::string_view refresh_token) {
  // Keys are written in byte order, so `everywhere` comes first.
  (void)client.post_json("/api/auth/logout",
                         {{"everywhere", true}, {"refreshToken", refresh_token}});
}

}  // namespace talvo::signin
