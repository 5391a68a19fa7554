// The URL record that the parser fills in, and the URL serializer that turns
// it into a Url. One record per thread is reused, so that after warm-up a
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
  std::string scheme;
  bool special = false;
  std::string username;
  std::string password;
  HostKind host_kind = HostKind::None;
  std::string host;  // serialised
  std::optional<std::uint16_t> port;
  // An opaque path's text, or each segment of the path list behind a '/'.
  std::string path;
  std::size_t path_segments = 0;
  bool opaque_path = false;
  // Query and fragment with flags for null, so that their buffers are kept.
  bool has_query = false;
  std::string query;
  bool has_fragment = false;
  std::string fragment;

  void clear();
  void set_query_empty();
  void set_query_null();
  void set_fragment_empty();
  void set_scheme(std::string_view text);  // ASCII-lowercased

  void append_segment(std::string_view segment);
  // Appends '/' and `text`: a segment still being written, not yet counted.
  void begin_segment(std::string_view text);
  std::string_view first_segment() const;
  // Shorten a URL's path.
  void shorten_path();

  // Copies of a base URL's components, as the parser's states take them.
  void copy_credentials_host_and_port(const Url& base);
  void copy_path(const Url& base);
  void copy_query(const Url& base);

  // The URL serializer.
  Url serialize() const;
};

// The default port of a special scheme, or nullopt.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace vessel::url
