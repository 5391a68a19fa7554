// The family's shared sign-in record: a user id and a refresh token, kept
// as one keyring item whose secret is the record's JSON text.
//
// Namespace of the whole shared-signin library: talvo::signin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvo::signin {

// Every byte is an ASCII letter or digit or one of "-._~+/=" ('=' anywhere).
// The empty text passes; callers test the lengths.
bool is_token68(std::string_view text);

// A record that breaks a rule is never built: the only ways to one are
// create (for writing) and from_json (for reading).
class SharedRecord {
 public:
  static constexpr std::uint8_t kVersion = 1;

  // A record of version 1 stamped with now_ms, or nothing when the user id
  // (1 to 64 of [A-Za-z0-9_-]) or the refresh token (16 to 4096 token68
  // bytes) breaks the rules.
  static std::optional<SharedRecord> create(std::string_view user_id,
                                            std::string_view refresh_token);

  // Reads a stored text. Keys in any order, other keys skipped, a key twice
  // is an error, `updated_at` defaults to 0; the array form
  // [v, user_id, refresh_token(, updated_at)] is read too. Any error, or a
  // value that breaks the rules, gives nothing.
  static std::optional<SharedRecord> from_json(std::string_view text);

  // The stored form: {"v":1,"user_id":…,"refresh_token":…,"updated_at":…}
  // with no white space.
  std::string to_json() const;

  std::uint8_t v() const { return v_; }
  const std::string& user_id() const { return user_id_; }
  const std::string& refresh_token() const { return refresh_token_; }
  std::int64_t updated_at() const { return updated_at_; }

 private:
  SharedRecord(std::uint8_t v, std::string user_id, std::string refresh_token,
               std::int64_t updated_at);
  static std::optional<SharedRecord> checked(std::uint64_t v, std::string user_id,
                                             std::string refresh_token, std::int64_t updated_at);

  std::uint8_t v_;
  std::string user_id_;
  std::string refresh_token_;
  std::int64_t updated_at_;
};

}  // namespace talvo::signin
