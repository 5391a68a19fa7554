#include "text.h"

#include <cstring>

namespace vessel::url {
namespace {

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
    if (c == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      out += static_cast<char>(hex_value(input[i + 1]) << 4 | hex_value(input[i + 2]));
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
}

namespace {

// The next step of the Encoding Standard's UTF-8 decoder at the start of `s`:
// a valid sequence, or the bytes it replaces by one U+FFFD (a lead byte and
// the continuation bytes that could still have made a valid sequence).
struct Utf8Step {
  std::size_t length;
  bool valid;
};

Utf8Step next_utf8_step(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) return {1, true};
  std::size_t needed = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
    needed = 2;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
    needed = 3;
  } else {
    return {1, false};
  }
  std::size_t length = 1;
  for (; length <= needed; ++length) {
    if (length >= s.size()) return {length, false};
    const auto c = static_cast<unsigned char>(s[length]);
    if (c < lower || c > upper) return {length, false};
    lower = 0x80;
    upper = 0xBF;
  }
  return {length, true};
}

}  // namespace

bool is_valid_utf8(std::string_view input) {
  for (std::size_t i = 0; i < input.size();) {
    // ASCII, the most of any URL, skipped a block at a time.
    if (i + kBlockSize <= input.size()) {
      const std::size_t ascii = ascii_prefix(load_block(input.data() + i));
      i += ascii;
      if (ascii == kBlockSize) continue;
    } else if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Step step = next_utf8_step(input.substr(i));
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

void append_utf8_replacing_errors(std::string_view input, std::string& out) {
  for (std::size_t i = 0; i < input.size();) {
    const Utf8Step step = next_utf8_step(input.substr(i));
    if (step.valid) {
      out.append(input.substr(i, step.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += step.length;
  }
}

}  // namespace vessel::url
