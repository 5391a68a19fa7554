#include <shared_signin/url/handoff_url.h>

#include <cstddef>

#include <talvo_text/text.h>

namespace talvo::signin {
namespace {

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
  // Text that is not UTF-8 cannot be trimmed by code point; it is taken as it is.
  std::string_view text = text::trim_white_space(address_or_path).value_or(address_or_path);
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
