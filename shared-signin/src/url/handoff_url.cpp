#include "url/handoff_url.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace talvo::signin {
namespace {

// The code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

struct CodePoint {
  char32_t value;
  std::size_t length;
};

// Decodes the UTF-8 sequence at `at`; a byte that starts no valid sequence
// counts as a code point of its own that is never white space.
CodePoint decode_utf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const CodePoint not_decoded{0xFFFD, 1};
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) return {lead, 1};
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
    return not_decoded;
  }
  if (text.size() - at < length) return not_decoded;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return not_decoded;
    value = (value << 6) | (next & 0x3F);
  }
  constexpr std::array<char32_t, 5> kShortest{0, 0, 0x80, 0x800, 0x10000};
  if (value < kShortest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return not_decoded;
  }
  return {value, length};
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint c = decode_utf8(text, at);
    if (!is_unicode_white_space(c.value)) {
      if (begin == text.size()) begin = at;
      end = at + c.length;
    }
    at += c.length;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

bool is_unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string percent_encode_component(std::string_view text) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string normalize_next_path(std::string_view address_or_path) {
  std::string_view text = trim_unicode_white_space(address_or_path);
  // Only the first "://" counts as the end of a scheme, wherever it stands.
  if (const std::size_t scheme_end = text.find("://"); scheme_end != std::string_view::npos) {
    text.remove_prefix(scheme_end + 3);
  }
  const std::size_t path_start = text.find_first_of("/?#");
  if (path_start == std::string_view::npos) return "/";
  std::string path;
  if (text[path_start] != '/') path = "/";
  path.append(text.substr(path_start));
  // A leading "//" would name another host to the server.
  std::size_t extra_slashes = 0;
  while (path.size() - extra_slashes >= 2 && path.compare(extra_slashes, 2, "//") == 0) {
    ++extra_slashes;
  }
  path.erase(0, extra_slashes);
  return path;
}

std::string session_handoff_url(std::string_view ticket, std::string_view return_path) {
  std::string url(signin_base);
  url += "/api/sso/session?ticket=";
  url += percent_encode_component(ticket);
  url += "&next=";
  url += percent_encode_component(return_path);
  return url;
}

}  // namespace talvo::signin
