#pragma once

// A call body's JSON text to its value, for bodies of many megabytes: the
// plain bytes of a string are found a word at a time and copied in one go,
// and each finished string is moved into the value, never copied again.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vessel {

// The value of `text`, or none when it is not JSON. Accepts, rejects and
// answers exactly as nlohmann::json::parse(text, nullptr, false) does: a
// leading UTF-8 byte order mark is skipped, a NUL byte after the value ends
// the text, integers become int64 or uint64 and others double, a number
// beyond double's range is refused, and the last of repeated keys wins.
// Nesting is limited by memory only, as the value itself is.
std::optional<nlohmann::json> parse_json_body(std::string_view text);

}  // namespace vessel
