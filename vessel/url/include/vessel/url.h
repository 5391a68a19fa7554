// WHATWG URL Standard (https://url.spec.whatwg.org/): the basic URL parser,
// the serializer and the getters of the URL interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vessel::url {

// A parsed URL. Its serialisation is kept in one buffer; the getters are views
// into it or small texts built from it, each exactly as the URL interface's
// getter of the same name gives it.
class Url {
 public:
  std::string_view href() const;
  std::string protocol() const;      // scheme followed by ':'
  std::string_view username() const;
  std::string_view password() const;
  std::string host() const;          // hostname, and ':' port when there is one
  std::string_view hostname() const;
  std::string port() const;          // decimal, or empty
  std::string pathname() const;
  std::string search() const;        // '?' query, or empty when the query is null or empty
  std::string hash() const;          // '#' fragment, or empty when null or empty
  std::string origin() const;        // ASCII serialisation; "null" for an opaque origin

  std::string_view scheme() const;   // without the ':'
  bool has_host() const;             // the host is not null (an empty host counts as a host)
  std::optional<std::uint16_t> port_number() const;
  bool is_special() const;
  bool has_opaque_path() const;
  std::optional<std::string_view> query() const;     // without '?', nullopt when null
  std::optional<std::string_view> fragment() const;  // without '#', nullopt when null
  // (further members are added by the parser's implementation)
};

// Parses `input` against `base` (no base when null). Never throws; any byte
// string gives a URL or failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace vessel::url
