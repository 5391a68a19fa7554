// The encoding callbacks of https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks,
// each run through the URL parser as the standard's dummy URL would be.
#include <algorithm>
#include <charconv>

#include "text.h"
#include "urlpattern_parts.h"
#include "vessel/url.h"

namespace vessel::url::pattern {
namespace {

// The basic URL parser drops tabs and newlines before anything else.
std::string without_tab_or_newline(std::string_view value) {
  std::string result;
  for (char c : value) {
    if (!is_tab_or_newline(static_cast<unsigned char>(c))) result += c;
  }
  return result;
}

std::string invalid(std::string_view what, std::string_view value) {
  return "invalid " + std::string(what) + " in pattern: " + std::string(value);
}

}  // namespace

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto url = parse(std::string(value) + "://dummy.test");
  if (!url) return std::unexpected(invalid("protocol", value));
  return std::string(url->scheme());
}

Result<std::string> canonicalize_username(std::string_view value) {
  return percent_encode(value, EncodeSet::Userinfo);
}

Result<std::string> canonicalize_password(std::string_view value) {
  return percent_encode(value, EncodeSet::Userinfo);
}

Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  // The hostname state of the dummy "https:" URL ends the host at a path,
  // query or fragment; a port or userinfo has no place in it.
  std::string host = without_tab_or_newline(value);
  host.resize(std::min(host.size(), host.find_first_of("/?#\\")));
  bool in_brackets = false;
  for (char c : host) {
    if (c == '[') in_brackets = true;
    if (c == ']') in_brackets = false;
    if ((c == ':' && !in_brackets) || c == '@') return std::unexpected(invalid("hostname", value));
  }
  auto url = host.empty() ? std::nullopt : parse("https://" + host + "/");
  if (!url) return std::unexpected(invalid("hostname", value));
  return std::string(url->hostname());
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  for (char c : value) {
    if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') {
      return std::unexpected(invalid("IPv6 hostname", value));
    }
    result += ascii_lower(c);
  }
  return result;
}

Result<std::string> canonicalize_port(std::string_view value) {
  if (value.empty()) return std::string();
  // The port state with a state override takes the leading digits and stops.
  const std::string port = without_tab_or_newline(value);
  std::size_t digits = 0;
  while (digits < port.size() && is_ascii_digit(port[digits])) ++digits;
  unsigned number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + digits, number);
  if (digits == 0 || error != std::errc() || number > 65535) {
    return std::unexpected(invalid("port", value));
  }
  // No scheme is known here, so no port is dropped as a default: the pattern
  // "http://x:443" keeps 443 (the scheme's own default was dropped before).
  return std::to_string(number);
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  // With a state override the path state keeps '?' and '#', percent-encoded.
  std::string input = "https://dummy.invalid";
  if (!leading_slash) input += "/-";
  for (char c : value) {
    if (c == '?')
      input += "%3F";
    else if (c == '#')
      input += "%23";
    else
      input += c;
  }
  auto url = parse(input);
  if (!url) return std::unexpected(invalid("pathname", value));
  std::string result = url->pathname();
  if (!leading_slash) result.erase(0, 2);
  return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  return percent_encode(without_tab_or_newline(value), EncodeSet::C0Control);
}

Result<std::string> canonicalize_search(std::string_view value) {
  return percent_encode(without_tab_or_newline(value), EncodeSet::SpecialQuery);
}

Result<std::string> canonicalize_hash(std::string_view value) {
  return percent_encode(without_tab_or_newline(value), EncodeSet::Fragment);
}

}  // namespace vessel::url::pattern
