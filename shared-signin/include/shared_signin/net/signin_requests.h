// The four requests of the sign-in exchange, each sent once, never retried.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <shared_signin/net/signin_client.h>

namespace talvo::signin {

// A session of this client, from a redeemed ticket.
struct ClientSession {
  std::string user_id;
  std::string token;  // access token
  std::string refresh_token;
};

// The reply to a refresh: a new access token and a new refresh token.
struct RefreshedTokens {
  std::string token;
  std::string refresh_token;
};

// "/api/auth/refresh" with the stored refresh token. A reply that lacks
// `token` or `refreshToken` as strings is BadReply.
std::expected<RefreshedTokens, SigninNetError> refresh_tokens(const SigninClient& client,
                                                              std::string_view refresh_token);

// "/api/sso/ticket" with the access token as bearer: a one-time ticket of at
// least 16 bytes.
std::expected<std::string, SigninNetError> mint_ticket(const SigninClient& client,
                                                       std::string_view access_token);

// "/api/sso/client-session": redeems a ticket for a session of this client.
std::expected<ClientSession, SigninNetError> exchange_ticket(const SigninClient& client,
                                                             std::string_view ticket);

// "/api/auth/logout" everywhere for the refresh token; the outcome is not
// read, whatever it is.
void send_sign_out(const SigninClient& client, std::string_view refresh_token);

}  // namespace talvo::signin
