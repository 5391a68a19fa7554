#include <algorithm>
#include <charconv>
#include <cstring>

#include "record.h"
#include "text.h"

namespace vessel::url {

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  // By length first: this runs for every scheme that is parsed.
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return 80;
      break;
    case 3:
      if (scheme == "wss") return 443;
      if (scheme == "ftp") return 21;
      break;
    case 4:
      if (scheme == "http") return 80;
      break;
    case 5:
      if (scheme == "https") return 443;
      break;
  }
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return default_port(scheme).has_value() || scheme == "file";
}

namespace {

// Sets `out` to `text`: append takes a shorter way than assign when the text
// fits in the buffer already, as it does after the first parses.
void set_text(std::string& out, std::string_view text) {
  out.clear();
  out.append(text);
}

// Writes `text` at `out` and moves `out` past it.
void put(char*& out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  out += text.size();
}

}  // namespace

void UrlRecord::clear() {
  scheme.clear();
  special = false;
  username.clear();
  password.clear();
  host_kind = HostKind::None;
  host.clear();
  port.reset();
  path.clear();
  path_segments = 0;
  opaque_path = false;
  has_query = false;
  query.clear();
  has_fragment = false;
  fragment.clear();
}

void UrlRecord::set_scheme(std::string_view text) {
  scheme.resize_and_overwrite(text.size(), [text](char* out, std::size_t) {
    for (const char c : text) *out++ = ascii_lower(c);
    return text.size();
  });
  special = is_special_scheme(scheme);
}

void UrlRecord::set_query_empty() {
  has_query = true;
  query.clear();
}

void UrlRecord::set_query_null() {
  has_query = false;
  query.clear();
}

void UrlRecord::set_fragment_empty() {
  has_fragment = true;
  fragment.clear();
}

void UrlRecord::append_segment(std::string_view segment) {
  begin_segment(segment);
  ++path_segments;
}

void UrlRecord::begin_segment(std::string_view text) {
  const std::size_t start = path.size();
  path.resize_and_overwrite(start + 1 + text.size(), [&](char* out, std::size_t) {
    out[start] = '/';
    if (!text.empty()) std::memcpy(out + start + 1, text.data(), text.size());
    return start + 1 + text.size();
  });
}

std::string_view UrlRecord::first_segment() const {
  if (path_segments == 0) return {};
  const std::string_view rest = std::string_view(path).substr(1);
  return rest.substr(0, rest.find('/'));
}

void UrlRecord::shorten_path() {
  // 1. Assert: url does not have an opaque path. 2. Let path be url's path.
  // 3. If url's scheme is "file", path's size is 1, and path[0] is a normalized
  //    Windows drive letter, then return.
  if (scheme == "file" && path_segments == 1 &&
      is_normalized_windows_drive_letter(first_segment())) {
    return;
  }
  // 4. Remove path's last item, if any.
  if (path_segments == 0) return;
  path.erase(path.rfind('/'));
  --path_segments;
}

void UrlRecord::copy_credentials_host_and_port(const Url& base) {
  set_text(username, base.username());
  set_text(password, base.password());
  host_kind = base.host_kind_;
  set_text(host, base.hostname());
  port = base.port_;
}

void UrlRecord::copy_path(const Url& base) {
  const std::string_view text = base.path_text();
  set_text(path, text);
  opaque_path = base.opaque_path_;
  // Segments are percent-encoded, so each '/' of a path list starts one.
  path_segments =
      opaque_path ? 0 : static_cast<std::size_t>(std::count(text.begin(), text.end(), '/'));
}

void UrlRecord::copy_query(const Url& base) {
  const auto base_query = base.query();
  has_query = base_query.has_value();
  set_text(query, base_query.value_or(std::string_view()));
}

Url UrlRecord::serialize() const {
  Url url;
  char port_digits[5];
  const std::string_view port_text(
      port_digits, port ? static_cast<std::size_t>(
                              std::to_chars(port_digits, port_digits + 5, *port).ptr - port_digits)
                        : 0);
  const bool has_host = host_kind != HostKind::None;
  const bool has_credentials = !username.empty() || !password.empty();
  const bool dot_before_path =
      !has_host && !opaque_path && path_segments > 1 && path.starts_with("//");
  // The whole serialisation is measured first and written once.
  std::size_t size = scheme.size() + 1 + path.size();
  if (has_host) {
    size += 2 + host.size() + (port ? 1 + port_text.size() : 0);
    if (has_credentials) size += username.size() + 1 + (password.empty() ? 0 : 1 + password.size());
  }
  if (dot_before_path) size += 2;
  if (has_query) size += 1 + query.size();
  if (has_fragment) size += 1 + fragment.size();
  url.href_.resize_and_overwrite(size, [&](char* const start, std::size_t) {
    char* out = start;
    auto offset = [&] { return static_cast<std::size_t>(out - start); };
    // 1. Let output be url's scheme and U+003A (:) concatenated.
    put(out, scheme);
    url.scheme_end_ = offset();
    *out++ = ':';
    // 2. If url's host is non-null:
    if (has_host) {
      // 1. Append "//" to output.
      put(out, "//");
      // 2. If url includes credentials: username, ':' and password when it is
      //    not empty, then '@'.
      if (has_credentials) {
        put(out, username);
        url.username_end_ = offset();
        if (!password.empty()) {
          *out++ = ':';
          put(out, password);
        }
        *out++ = '@';
      } else {
        url.username_end_ = offset();
      }
      // 3. Append url's host, serialized, to output.
      url.host_start_ = offset();
      put(out, host);
      url.host_end_ = offset();
      // 4. If url's port is non-null, append ':' and url's port, serialized.
      if (port) {
        *out++ = ':';
        put(out, port_text);
      }
    } else {
      url.username_end_ = url.host_start_ = url.host_end_ = offset();
    }
    // 3. If url's host is null, url does not have an opaque path, url's path's size
    //    is greater than 1, and url's path[0] is the empty string, append "/.".
    if (dot_before_path) put(out, "/.");
    // 4. Append the result of URL path serializing url to output.
    url.pathname_start_ = offset();
    put(out, path);
    // 5. If url's query is non-null, append '?' and url's query.
    if (has_query) {
      url.query_start_ = offset();
      *out++ = '?';
      put(out, query);
    }
    // 6. If url's fragment is non-null, append '#' and url's fragment.
    if (has_fragment) {
      url.fragment_start_ = offset();
      *out++ = '#';
      put(out, fragment);
    }
    return offset();
  });
  url.port_ = port;
  url.host_kind_ = host_kind;
  url.special_ = special;
  url.opaque_path_ = opaque_path;
  // 7. Return output.
  return url;
}

std::string Url::protocol() const {
  return std::string(href_, 0, scheme_end_ + 1);
}

std::string_view Url::username() const {
  if (host_kind_ == HostKind::None) return {};
  const std::size_t start = scheme_end_ + 3;
  return std::string_view(href_).substr(start, username_end_ - start);
}

std::string_view Url::password() const {
  if (username_end_ >= host_start_ || href_[username_end_] != ':') return {};
  return std::string_view(href_).substr(username_end_ + 1, host_start_ - 1 - (username_end_ + 1));
}

std::string_view Url::hostname() const {
  return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::string Url::port() const {
  if (!port_) return {};
  char digits[6];
  return std::string(digits, std::to_chars(digits, digits + 6, *port_).ptr);
}

std::string Url::host() const {
  std::string text(hostname());
  if (port_) text += ':' + port();
  return text;
}

std::string_view Url::path_text() const {
  const std::size_t end = query_start_ != kNone      ? query_start_
                          : fragment_start_ != kNone ? fragment_start_
                                                     : href_.size();
  return std::string_view(href_).substr(pathname_start_, end - pathname_start_);
}

std::string Url::pathname() const {
  return std::string(path_text());
}

std::optional<std::string_view> Url::query() const {
  if (query_start_ == kNone) return std::nullopt;
  const std::size_t end = fragment_start_ != kNone ? fragment_start_ : href_.size();
  return std::string_view(href_).substr(query_start_ + 1, end - query_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const {
  if (fragment_start_ == kNone) return std::nullopt;
  return std::string_view(href_).substr(fragment_start_ + 1);
}

std::string Url::search() const {
  const auto text = query();
  return text && !text->empty() ? '?' + std::string(*text) : std::string();
}

std::string Url::hash() const {
  const auto text = fragment();
  return text && !text->empty() ? '#' + std::string(*text) : std::string();
}

std::string Url::origin() const {
  const std::string_view name = scheme();
  if (name == "blob") {
    // 2. Let pathURL be the result of parsing the result of URL path serializing url.
    // 3-4. If pathURL is not failure and its scheme is "http", "https" or
    //      "file", return pathURL's origin (a file origin is opaque).
    const auto path_url = parse(path_text());
    if (path_url && (path_url->scheme() == "http" || path_url->scheme() == "https")) {
      return path_url->origin();
    }
    // 5. Return a new opaque origin.
    return "null";
  }
  if (special_ && name != "file") {
    // A tuple origin (scheme, host, port), ASCII-serialised.
    std::string text(name);
    text += "://";
    text += host();
    return text;
  }
  return "null";
}

}  // namespace vessel::url
