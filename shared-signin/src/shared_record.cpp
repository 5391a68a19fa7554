#include <shared_signin/shared_record.h>

#include <array>
#include <cstddef>
#include <limits>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "wall_clock.h"

namespace talvo::signin {
namespace {

constexpr std::size_t kUserIdMax = 64;
constexpr std::size_t kRefreshTokenMin = 16;
constexpr std::size_t kRefreshTokenMax = 4096;

bool is_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_valid_user_id(std::string_view id) {
  if (id.empty() || id.size() > kUserIdMax) return false;
  for (const char c : id) {
    if (!is_ascii_alnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

bool is_valid_refresh_token(std::string_view token) {
  return token.size() >= kRefreshTokenMin && token.size() <= kRefreshTokenMax && is_token68(token);
}

// The record's members as the reader finds them, before the rules are
// checked. In the array form the members come in this order.
enum class Member { kV, kUserId, kRefreshToken, kUpdatedAt, kOther };
constexpr std::size_t kArrayMembersMax = 4;

Member member_named(std::string_view key) {
  if (key == "v") return Member::kV;
  if (key == "user_id") return Member::kUserId;
  if (key == "refresh_token") return Member::kRefreshToken;
  if (key == "updated_at") return Member::kUpdatedAt;
  return Member::kOther;
}

struct ReadMembers {
  std::optional<std::uint64_t> v;
  std::optional<std::string> user_id;
  std::optional<std::string> refresh_token;
  std::optional<std::int64_t> updated_at;
};

// Reads the record's JSON through parser events, so that duplicate keys are
// seen (a DOM would keep only one of them) and skipped values are never
// built. Returning false from an event stops the parse as an error.
class RecordReader {
 public:
  using json = nlohmann::json;
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  // The members read, once the parse succeeded, or nothing when a required
  // one is missing.
  std::optional<ReadMembers> members() {
    if (!read_.v || !read_.user_id || !read_.refresh_token) return std::nullopt;
    return std::move(read_);
  }

  bool null() { return skipped_value(); }
  bool boolean(bool) { return skipped_value(); }
  bool number_float(number_float_t, const string_t&) { return skipped_value(); }
  bool binary(binary_t&) { return skipped_value(); }

  bool number_integer(number_integer_t value) {
    if (depth_ != 1) return depth_ > 1;
    switch (next_member()) {
      case Member::kV:
        if (value < 0 || value > std::numeric_limits<std::uint8_t>::max()) return false;
        read_.v = static_cast<std::uint64_t>(value);
        return true;
      case Member::kUpdatedAt:
        read_.updated_at = value;
        return true;
      case Member::kOther:
        return !is_array_;
      default:
        return false;
    }
  }

  bool number_unsigned(number_unsigned_t value) {
    if (depth_ != 1) return depth_ > 1;
    switch (next_member()) {
      case Member::kV:
        if (value > std::numeric_limits<std::uint8_t>::max()) return false;
        read_.v = value;
        return true;
      case Member::kUpdatedAt:
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
          return false;
        }
        read_.updated_at = static_cast<std::int64_t>(value);
        return true;
      case Member::kOther:
        return !is_array_;
      default:
        return false;
    }
  }

  bool string(string_t& value) {
    if (depth_ != 1) return depth_ > 1;
    switch (next_member()) {
      case Member::kUserId:
        read_.user_id = std::move(value);
        return true;
      case Member::kRefreshToken:
        read_.refresh_token = std::move(value);
        return true;
      case Member::kOther:
        return !is_array_;
      default:
        return false;
    }
  }

  bool start_object(std::size_t) { return start_container(false); }
  bool start_array(std::size_t) { return start_container(true); }
  bool end_object() { return end_container(); }
  bool end_array() { return end_container(); }

  bool key(string_t& key) {
    if (depth_ != 1) return true;
    if (!seen_keys_.insert(key).second) return false;
    pending_ = member_named(key);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // The member that the next value at the top level belongs to.
  Member next_member() {
    if (!is_array_) return std::exchange(pending_, Member::kOther);
    const std::size_t index = next_index_++;
    return index < kArrayMembersMax ? static_cast<Member>(index) : Member::kOther;
  }

  // A value of a type that no record member takes: fine only inside a
  // skipped value or as the value of an unknown key.
  bool skipped_value() {
    if (depth_ != 1) return depth_ > 1;
    return next_member() == Member::kOther && !is_array_;
  }

  bool start_container(bool is_array) {
    if (depth_ == 0) {
      is_array_ = is_array;
    } else if (depth_ == 1 && !skipped_value()) {
      return false;
    }
    ++depth_;
    return true;
  }

  bool end_container() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool is_array_ = false;
  std::size_t next_index_ = 0;
  Member pending_ = Member::kOther;
  std::set<std::string, std::less<>> seen_keys_;
  ReadMembers read_;
};

}  // namespace

bool is_token68(std::string_view text) {
  for (const char c : text) {
    if (!is_ascii_alnum(c) && c != '-' && c != '.' && c != '_' && c != '~' && c != '+' &&
        c != '/' && c != '=') {
      return false;
    }
  }
  return true;
}

SharedRecord::SharedRecord(std::uint8_t v, std::string user_id, std::string refresh_token,
                           std::int64_t updated_at)
    : v_(v),
      user_id_(std::move(user_id)),
      refresh_token_(std::move(refresh_token)),
      updated_at_(updated_at) {}

std::optional<SharedRecord> SharedRecord::checked(std::uint64_t v, std::string user_id,
                                                  std::string refresh_token,
                                                  std::int64_t updated_at) {
  if (v != kVersion || !is_valid_user_id(user_id) || !is_valid_refresh_token(refresh_token)) {
    return std::nullopt;
  }
  return SharedRecord(kVersion, std::move(user_id), std::move(refresh_token), updated_at);
}

std::optional<SharedRecord> SharedRecord::create(std::string_view user_id,
                                                 std::string_view refresh_token) {
  return checked(kVersion, std::string(user_id), std::string(refresh_token), now_ms());
}

std::optional<SharedRecord> SharedRecord::from_json(std::string_view text) {
  // Only JSON white space may stand before the value; the parser would
  // otherwise pass over a byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  RecordReader reader;
  try {
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  std::optional<ReadMembers> read = reader.members();
  if (!read) return std::nullopt;
  return checked(*read->v, std::move(*read->user_id), std::move(*read->refresh_token),
                 read->updated_at.value_or(0));
}

std::string SharedRecord::to_json() const {
  nlohmann::ordered_json object;
  object["v"] = v_;
  object["user_id"] = user_id_;
  object["refresh_token"] = refresh_token_;
  object["updated_at"] = updated_at_;
  try {
    return object.dump();
  } catch (const nlohmann::json::exception&) {
    return {};
  }
}

}  // namespace talvo::signin
