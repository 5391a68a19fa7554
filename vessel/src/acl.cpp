/*
 * Decides whether a page's command call may run. PermissionState::check looks the command key up
 * in the denials table and then in the grants, and a grant counts when a web view or window label
 * matches and its context fits the caller's page. A page address is parsed lazily and shared by
 * both lookups of one check. LazyPermissionState wraps such a state so that it can be built at
 * first use, once for all threads.
 */
#include "vessel/acl.h"

#include <algorithm>

#include "vessel/url.h"
#include "vessel/urlpattern.h"

namespace vessel {
namespace {

// Where the path of a URL pattern's text lies: from the first '/' after the
// authority to the query or fragment.
struct PathSpan {
  std::size_t start, end;
};

PathSpan path_span(std::string_view text) {
  const std::size_t authority = text.find("://");
  const std::size_t from = authority == std::string_view::npos ? 0 : authority + 3;
  const std::size_t start = std::min(text.find_first_of("/?#", from), text.size());
  const std::size_t end = std::min(text.find_first_of("?#", start), text.size());
  return {start, end};
}

// The calling page, parsed at most once per call and only when a remote grant
// needs it.
class PageAddress {
 public:
  explicit PageAddress(std::string_view text) : text_(text) {}
  // The flag is set apart from the result, so an address that fails to parse is remembered as
  // nullptr and not parsed again.
  const url::Url* get() {
    if (!parsed_) {
      parsed_ = true;
      url_ = url::parse(text_);
    }
    return url_ ? &*url_ : nullptr;
  }

 private:
  std::string_view text_;
  bool parsed_ = false;
  std::optional<url::Url> url_;
};

bool any_matches(const std::vector<Glob>& globs, std::string_view label) {
  return std::ranges::any_of(globs, [&](const Glob& glob) { return glob.matches(label); });
}

bool applies(const CommandGrant& grant, const CallSource& source, PageAddress& page) {
  // One matching label is enough, either the web view's or the window's.
  if (!any_matches(grant.webviews, source.webview_label) &&
      !any_matches(grant.windows, source.window_label)) {
    return false;
  }
  if (std::holds_alternative<LocalContext>(grant.context)) return source.local;
  // A remote grant never covers a local call; leaving here also spares the parsing of the page
  // address.
  if (source.local) return false;
  const url::Url* address = page.get();
  return address != nullptr && std::get<RemoteContext>(grant.context).pattern->test(*address);
}

bool any_applies(const GrantTable& table, std::string_view key, const CallSource& source,
                 PageAddress& page) {
  const auto found = table.find(key);
  if (found == table.end()) return false;
  return std::ranges::any_of(
      found->second, [&](const CommandGrant& grant) { return applies(grant, source, page); });
}

}  // namespace

std::expected<RemoteContext, std::string> RemoteContext::compile(std::string pattern_text) {
  // An origin alone means the whole origin: its path becomes a wildcard.
  std::string source = pattern_text;
  const auto [start, end] = path_span(source);
  const std::string_view path = std::string_view(source).substr(start, end - start);
  if (path.empty() || path == "/") source.replace(start, end - start, "/*");
  auto pattern = url::UrlPattern::compile(source);
  if (!pattern) return std::unexpected("URL pattern " + pattern_text + ": " + pattern.error());
  return RemoteContext{std::make_shared<const url::UrlPattern>(std::move(*pattern)),
                       std::move(pattern_text)};
}

std::optional<std::string> PermissionState::check(std::string_view key,
                                                  const CallSource& source) const {
  PageAddress page(source.page_url);
  const auto refusal = [&] { return "Command " + std::string(key) + " not allowed by ACL"; };
  // Denials come first, so a matching one wins over any grant and over the pass for local pages
  // below.
  if (any_applies(denials, key, source, page)) return refusal();
  // Without a manifest of its own the application's commands pass from local
  // pages unchecked.
  if (source.local && !has_app_manifest && !key.starts_with("plugin:")) return std::nullopt;
  if (any_applies(grants, key, source, page)) return std::nullopt;
  return refusal();
}

LazyPermissionState::LazyPermissionState(PermissionState ready) {
  cell_->state.emplace(std::move(ready));
}

LazyPermissionState::LazyPermissionState(Build build) {
  cell_->build = std::move(build);
}

const PermissionState& LazyPermissionState::get() const {
  // If the build throws, the flag stays unset and the next call tries again. A state given
  // ready-made has no build function, hence the early return inside.
  std::call_once(cell_->once, [cell = cell_.get()] {
    if (cell->state) return;
    cell->state.emplace(cell->build());
    // Dropping the function frees whatever it captured.
    cell->build = nullptr;
  });
  return *cell_->state;
}

}  // namespace vessel
