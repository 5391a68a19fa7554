#pragma once

// A call body's JSON text to its value, for bodies of many megabytes: the
// plain bytes of a string are found a word at a time and copied in one go,
// and each finished string is moved into the value, never copied again.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vessel {

// How deep arrays and objects may nest in a body: `[]` is one level. Panels
// send a few levels; every later step on a value (copy, compare, dump, the
// page's own parse of an event) recurses once per level, and at this depth
// that stays a small part of any thread's stack, under sanitizers too.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Why a body was refused.
inline constexpr std::string_view kNotJson = "not JSON";
inline constexpr std::string_view kTooDeep = "nested deeper than 512 levels";

// The value of `text`, or kNotJson / kTooDeep. Within the depth, accepts,
// rejects and answers exactly as nlohmann::json::parse(text, nullptr, false)
// does: a leading UTF-8 byte order mark is skipped, a NUL byte after the
// value ends the text, integers become int64 or uint64 and others double, a
// number beyond double's range is refused, and the last of repeated keys
// wins. A text is refused as too deep as soon as it opens a level past the
// limit, whatever follows.
std::expected<nlohmann::json, std::string> parse_json_body(std::string_view text);

}  // namespace vessel
