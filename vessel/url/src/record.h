// The URL record that the parser fills in, kept as its serialisation: the
// parser's states set scheme, credentials, host, port, path, query and
// fragment in the order that the URL serializer writes them, so each is
// written into one buffer where the serializer would put it. Changing a
// component (shortening the path, nulling the query) only ever touches the
// last one written. One record per thread is reused, so that after warm-up a
// parse allocates only the Url's own buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vessel/url.h"

namespace vessel::url {

struct UrlRecord {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The serialisation so far.
  std::string href;
  std::size_t scheme_end = 0;  // the ':' after the scheme
  // While the host is null, host_start is 0 and no "//" is written.
  std::size_t username_end = 0;  // ':' before the password, '@', or host_start
  std::size_t host_start = 0;
  std::size_t host_end = 0;
  std::size_t path_start = 0;          // after the authority, or after the scheme's ':'
  std::size_t query_start = kNone;     // the '?', when the query is not null
  std::size_t fragment_start = kNone;  // the '#', when the fragment is not null
  bool special = false;
  std::optional<std::uint16_t> default_port;  // the scheme's, when special
  bool password_started = false;
  HostKind host_kind = HostKind::None;
  std::optional<std::uint16_t> port;
  // The path: an opaque path's text, or each segment of the path list behind a '/'.
  std::size_t path_segments = 0;
  bool opaque_path = false;

  void clear();
  // Starts the serialisation anew with the scheme, ASCII-lowercased.
  void set_scheme(std::string_view text);
  std::string_view scheme() const { return std::string_view(href).substr(0, scheme_end); }

  // The authority: "//", then the credentials, written byte by byte as the
  // authority state finds them, then the host and the port.
  void begin_authority();
  void start_password();  // the ':' between username and password
  void end_credentials();
  // Host-parses `text` into the host; false on failure.
  bool parse_and_set_host(std::string_view text);
  void set_host(HostKind kind, std::string_view serialized);
  void set_port(std::optional<std::uint16_t> number);

  // The path, the last component written until a query or fragment follows.
  std::string_view path() const { return std::string_view(href).substr(path_start); }
  void clear_path();
  void append_segment(std::string_view segment);
  // Appends '/' and `text`: a segment still being written, not yet counted.
  void begin_segment(std::string_view text);
  std::string_view first_segment() const;
  // Shorten a URL's path.
  void shorten_path();

  void set_query_empty();
  void set_query_null();
  void set_fragment_empty();

  // Copies of a base URL's components, as the parser's states take them.
  void copy_credentials_host_and_port(const Url& base);
  void copy_path(const Url& base);
  void copy_query(const Url& base);

  // The rest of the URL serializer: the "/." that keeps a path from reading
  // as an authority, then the Url.
  Url serialize();
};

}  // namespace vessel::url
