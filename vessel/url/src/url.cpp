#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>

#include "host.h"
#include "record.h"
#include "text.h"

namespace vessel::url {

namespace {

// The special schemes and their default ports, after an entry for the
// schemes that are not special.
struct SchemeKind {
  std::uint64_t word;  // word_of the scheme
  bool special;
  std::optional<std::uint16_t> default_port;
};

constexpr SchemeKind kSchemeKinds[] = {{0, false, std::nullopt},
                                       {word_of("ftp"), true, 21},
                                       {word_of("file"), true, std::nullopt},
                                       {word_of("http"), true, 80},
                                       {word_of("https"), true, 443},
                                       {word_of("ws"), true, 80},
                                       {word_of("wss"), true, 443}};

}  // namespace

void UrlRecord::clear() {
  href.clear();
  scheme_end = username_end = host_start = host_end = path_start = 0;
  query_start = fragment_start = kNone;
  special = false;
  default_port.reset();
  password_started = false;
  host_kind = HostKind::None;
  port.reset();
  path_segments = 0;
  opaque_path = false;
}

void UrlRecord::set_scheme(std::string_view text) {
  clear();
  // This runs for every URL that is parsed. The scheme's first eight bytes,
  // zeros after a shorter one, are read into one word and lowercased there at
  // once; the word tells the special schemes apart in one compare each, and
  // is stored whole (a longer scheme has no zero byte in its word, as each
  // special scheme's has). It is not read back from the href: a load over
  // bytes just stored one by one would wait for them.
  const std::size_t size = text.size();
  const std::size_t in_word = std::min<std::size_t>(size, 8);
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < in_word; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  }
  word = ascii_lower_word(word);
  href.resize_and_overwrite(size + sizeof word, [&](char* out, std::size_t) {
    const std::uint64_t stored =
        std::endian::native == std::endian::big ? std::byteswap(word) : word;
    std::memcpy(out, &stored, sizeof stored);
    for (std::size_t i = in_word; i < size; ++i) out[i] = ascii_lower(text[i]);
    out[size] = ':';
    return size + 1;
  });
  scheme_end = size;
  path_start = size + 1;
  std::size_t kind = 0;
  for (std::size_t i = 1; i < std::size(kSchemeKinds); ++i) {
    kind = word == kSchemeKinds[i].word ? i : kind;
  }
  special = kSchemeKinds[kind].special;
  default_port = kSchemeKinds[kind].default_port;
}

void UrlRecord::begin_authority() {
  // 2.1 of the serializer: a host that is not null comes after "//".
  href += "//";
  username_end = host_start = host_end = path_start = href.size();
}

void UrlRecord::start_password() {
  username_end = href.size();
  href += ':';
  password_started = true;
}

void UrlRecord::end_credentials() {
  // 2.2 of the serializer: username, ':' and password when it is not empty,
  // then '@', when the URL includes credentials.
  if (!password_started) {
    username_end = href.size();
  } else if (href.size() == username_end + 1) {
    href.pop_back();
  }
  if (href.size() > scheme_end + 3) href += '@';
  host_start = host_end = path_start = href.size();
}

bool UrlRecord::parse_and_set_host(std::string_view text) {
  href.resize(host_start);
  const auto kind = parse_host(text, !special, href);
  if (!kind) return false;
  host_kind = *kind;
  host_end = path_start = href.size();
  return true;
}

void UrlRecord::set_host(HostKind kind, std::string_view serialized) {
  if (host_start == 0) {
    begin_authority();
  } else {
    href.resize(host_start);
  }
  href += serialized;
  host_kind = kind;
  host_end = path_start = href.size();
}

void UrlRecord::set_port(std::optional<std::uint16_t> number) {
  // 2.4 of the serializer: ':' and the port, when it is not null.
  href.resize(host_end);
  port = number;
  if (port) {
    char digits[6] = {':'};
    href.append(digits, std::to_chars(digits + 1, digits + 6, *port).ptr);
  }
  path_start = href.size();
}

void UrlRecord::clear_path() {
  href.resize(path_start);
  path_segments = 0;
}

void UrlRecord::append_segment(std::string_view segment) {
  begin_segment(segment);
  ++path_segments;
}

void UrlRecord::begin_segment(std::string_view text) {
  const std::size_t start = href.size();
  href.resize_and_overwrite(start + 1 + text.size(), [&](char* out, std::size_t) {
    out[start] = '/';
    if (!text.empty()) std::memcpy(out + start + 1, text.data(), text.size());
    return start + 1 + text.size();
  });
}

std::string_view UrlRecord::first_segment() const {
  if (path_segments == 0) return {};
  const std::string_view rest = path().substr(1);
  return rest.substr(0, rest.find('/'));
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void UrlRecord::shorten_path() {
  // 1. Assert: url does not have an opaque path. 2. Let path be url's path.
  // 3. If url's scheme is "file", path's size is 1, and path[0] is a normalized
  //    Windows drive letter, then return.
  if (scheme() == "file" && path_segments == 1 &&
      is_normalized_windows_drive_letter(first_segment())) {
    return;
  }
  // 4. Remove path's last item, if any.
  if (path_segments == 0) return;
  href.erase(href.rfind('/'));
  --path_segments;
}

void UrlRecord::set_query_empty() {
  if (query_start != kNone) href.resize(query_start);
  query_start = href.size();
  href += '?';
}

void UrlRecord::set_query_null() {
  if (query_start != kNone) href.resize(query_start);
  query_start = kNone;
}

void UrlRecord::set_fragment_empty() {
  fragment_start = href.size();
  href += '#';
}

void UrlRecord::copy_credentials_host_and_port(const Url& base) {
  if (base.host_kind_ == HostKind::None) return;
  // Everything from "//" to the path, moved to where it starts here.
  const std::size_t from = base.scheme_end_ + 1;
  const std::size_t to = href.size();
  href.append(base.href_, from, base.pathname_start_ - from);
  username_end = base.username_end_ - from + to;
  host_start = base.host_start_ - from + to;
  host_end = base.host_end_ - from + to;
  path_start = href.size();
  host_kind = base.host_kind_;
  port = base.port_;
}

void UrlRecord::copy_path(const Url& base) {
  const std::string_view text = base.path_text();
  href += text;
  opaque_path = base.opaque_path_;
  // Segments are percent-encoded, so each '/' of a path list starts one.
  path_segments =
      opaque_path ? 0 : static_cast<std::size_t>(std::count(text.begin(), text.end(), '/'));
}

void UrlRecord::copy_query(const Url& base) {
  if (const auto base_query = base.query()) {
    query_start = href.size();
    href += '?';
    href += *base_query;
  }
}

// The URL serializer (https://url.spec.whatwg.org/#concept-url-serializer),
// steps 1, 2 and 4 to 6 written as the record was filled.
Url UrlRecord::serialize() {
  // 3. If url's host is null, url does not have an opaque path, url's path's size
  //    is greater than 1, and url's path[0] is the empty string, append "/.".
  if (host_start == 0 && !opaque_path && path_segments > 1 && path().starts_with("//")) {
    href.insert(path_start, "/.");
    path_start += 2;
    if (query_start != kNone) query_start += 2;
    if (fragment_start != kNone) fragment_start += 2;
  }
  Url url;
  url.href_ = href;
  url.scheme_end_ = scheme_end;
  if (host_start == 0) {
    url.username_end_ = url.host_start_ = url.host_end_ = scheme_end + 1;
  } else {
    url.username_end_ = username_end;
    url.host_start_ = host_start;
    url.host_end_ = host_end;
  }
  url.pathname_start_ = path_start;
  url.query_start_ = query_start;
  url.fragment_start_ = fragment_start;
  url.port_ = port;
  url.host_kind_ = host_kind;
  url.special_ = special;
  url.opaque_path_ = opaque_path;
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
