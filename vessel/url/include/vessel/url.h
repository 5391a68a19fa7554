// WHATWG URL Standard (https://url.spec.whatwg.org/): the basic URL parser,
// the serializer, origins and the getters of the URL interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vessel::url {

// What a URL's host is; None is the null host.
enum class HostKind : std::uint8_t { None, Empty, Domain, Ipv4, Ipv6, Opaque };

// A parsed URL. Its serialisation is kept in one buffer; the getters are views
// into it or small texts built from it, each exactly as the URL interface's
// getter of the same name gives it.
class Url {
 public:
  std::string_view href() const { return href_; }
  std::string protocol() const;  // scheme followed by ':'
  std::string_view username() const;
  std::string_view password() const;
  std::string host() const;  // hostname, and ':' port when there is one
  std::string_view hostname() const;
  std::string port() const;  // decimal, or empty
  std::string pathname() const;
  std::string search() const;  // '?' query, or empty when the query is null or empty
  std::string hash() const;    // '#' fragment, or empty when null or empty
  std::string origin() const;  // ASCII serialisation; "null" for an opaque origin

  std::string_view scheme() const { return std::string_view(href_).substr(0, scheme_end_); }
  bool has_host() const { return host_kind_ != HostKind::None; }  // an empty host counts
  HostKind host_kind() const { return host_kind_; }
  std::optional<std::uint16_t> port_number() const { return port_; }
  bool is_special() const { return special_; }
  bool has_opaque_path() const { return opaque_path_; }
  std::optional<std::string_view> query() const;     // without '?', nullopt when null
  std::optional<std::string_view> fragment() const;  // without '#', nullopt when null

 private:
  friend struct UrlRecord;
  friend struct CommonAbsoluteUrl;
  Url() = default;
  std::string_view path_text() const;

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::string href_;
  std::size_t scheme_end_ = 0;    // the ':' after the scheme
  std::size_t username_end_ = 0;  // ':' before the password, '@', or host_start_
  std::size_t host_start_ = 0;
  std::size_t host_end_ = 0;
  std::size_t pathname_start_ = 0;
  std::size_t query_start_ = kNone;     // the '?', when the query is not null
  std::size_t fragment_start_ = kNone;  // the '#', when the fragment is not null
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::None;
  bool special_ = false;
  bool opaque_path_ = false;
};

// Parses `input` (bytes read as UTF-8; invalid sequences become U+FFFD) against
// `base` (no base when null). Never throws; any byte string gives a URL or
// failure. May be called from any thread.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The standard's percent-encode sets. Fragment and Query build on C0Control,
// SpecialQuery and Path on Query, and each set after Path on the one before it.
enum class EncodeSet : std::uint8_t {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};

// UTF-8 percent-encodes `input` with `set`; with `space_as_plus`, U+0020 becomes '+'.
std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus = false);

// The application/x-www-form-urlencoded serializer of name-value pairs.
std::string form_urlencoded_serialize(
    std::span<const std::pair<std::string_view, std::string_view>> tuples);

}  // namespace vessel::url
