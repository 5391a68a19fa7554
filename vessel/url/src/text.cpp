/*
 * Percent-encodes and decodes byte strings one byte at a time, taking the choice of bytes to
 * escape from the encode-set table in text.h; the form serializer runs each name and value through
 * the same encoder. Decoding leaves '+' as it is, so it does not undo the form variant's spaces.
 */
#include "text.h"

#include <cstring>

namespace vessel::url {
namespace {

// Valid only for a hex digit, which the caller checks first. Setting 0x20 folds case: 'B' becomes
// 'b', and 98 - 97 + 10 is 11.
constexpr int hex_value(unsigned char c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

}  // namespace

std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus) {
  std::string out;
  out.reserve(input.size());
  for (const char c : input) {
    if (space_as_plus && c == ' ') {
      out += '+';
    } else {
      append_encoded(out, static_cast<unsigned char>(c), set);
    }
  }
  return out;
}

std::string form_urlencoded_serialize(
    std::span<const std::pair<std::string_view, std::string_view>> tuples) {
  // 1. Let output be the empty string.
  std::string output;
  // 2. For each tuple: encode name and value with spaces as '+', join with '=' and '&'.
  for (const auto& [name, value] : tuples) {
    // Even an empty name and value leave a '=' behind, so output is empty only before the first
    // tuple.
    if (!output.empty()) output += '&';
    output += percent_encode(name, EncodeSet::FormUrlencoded, true);
    output += '=';
    output += percent_encode(value, EncodeSet::FormUrlencoded, true);
  }
  // 3. Return output.
  return output;
}

void percent_decode_into(std::string_view input, std::string& out) {
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    // A '%' without two hex digits after it is copied as it stands; "%41" gives 4 << 4 | 1, the
    // byte 0x41.
    if (c == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      out += static_cast<char>(hex_value(input[i + 1]) << 4 | hex_value(input[i + 2]));
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
}

}  // namespace vessel::url
