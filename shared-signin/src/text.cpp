/*
 * Decodes UTF-8 one code point at a time and builds both the validity check and the trimming on
 * the same forward pass, so the two agree on what is well-formed. A malformed sequence fails the
 * whole text, even in the middle. Trimmed results are views into the caller's bytes and last only
 * as long as those do. The error text helper stands apart from this.
 */
#include "text.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace talvo::signin {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;  // 0: no well-formed sequence starts here
};

Decoded decode_at(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return {0, 0};
  }
  if (bytes.size() - at < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) return {0, 0};
    value = (value << 6) | (next & 0x3F);
  }
  // Indexed by sequence length: the smallest value that needs that many bytes. E0 80 80 decodes to
  // 0 at length 3, below 0x800, and is refused.
  constexpr std::array<char32_t, 5> kShortest{0, 0, 0x80, 0x800, 0x10000};
  if (value < kShortest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {0, 0};
  }
  return {value, length};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  return trim_unicode_white_space(bytes).has_value();
}

std::optional<std::string_view> trim_unicode_white_space(std::string_view bytes) {
  // While begin equals the size, only white space was seen. For " a b " begin becomes 1 and end 4,
  // which leaves three bytes.
  std::size_t begin = bytes.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded c = decode_at(bytes, at);
    if (c.length == 0) return std::nullopt;
    if (!is_white_space(c.code_point)) {
      if (begin == bytes.size()) begin = at;
      end = at + c.length;
    }
    at += c.length;
  }
  return begin < end ? bytes.substr(begin, end - begin) : std::string_view{};
}

std::string os_error_text(int error_number) {
  std::array<char, 256> buffer{};
  // The GNU strerror_r returns the text, which may live outside the buffer.
  const char* message = strerror_r(error_number, buffer.data(), buffer.size());
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace talvo::signin
