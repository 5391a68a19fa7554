/*
 * Answers web view requests for local pages from an in-memory asset table. The handler unescapes
 * the request path, looks for a table entry with fallbacks, and replies with the bytes, a content
 * type and, for HTML, the configured content security policy. The content type follows the entry
 * that was found, not the path that was asked for.
 */
#include "assets.h"

#include <array>
#include <utility>

#include <libsoup/soup.h>

#include "state.h"

namespace vessel {

std::optional<LocalAsset> find_local_asset(const AssetTable& assets, std::string_view path) {
  std::string base(path);
  // Table paths start with a slash, so "about" is looked up as "/about" and an empty path as "/".
  if (base.empty() || base.front() != '/') base.insert(base.begin(), '/');
  const std::string folder = base.back() == '/' ? base : base + "/";
  // The first hit wins. "/about" tries "/about", "/about.html", "/about/index.html" and then
  // "/index.html", which lets a page's own routes load the start page. "/docs/" already ends in a
  // slash, so its folder form is "/docs/index.html".
  for (const std::string& candidate :
       {base, base + ".html", folder + "index.html", std::string("/index.html")}) {
    if (auto bytes = assets.get(candidate)) return LocalAsset{candidate, std::move(*bytes)};
  }
  return std::nullopt;
}

std::string unescaped_path(const char* path) {
  if (!path) return {};
  g_autoptr(GBytes) bytes = g_uri_unescape_bytes(path, -1, nullptr, nullptr);
  // A broken escape such as "%2" makes the unescaping fail, and the path is then used unchanged.
  if (!bytes) return path;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // Built with an explicit size, so that a decoded zero byte does not cut the path short.
  return std::string(data ? data : "", size);
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes{{
      {".html", "text/html"},        {".htm", "text/html"},
      {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"},
      {".map", "application/json"},  {".svg", "image/svg+xml"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
      {".webp", "image/webp"},       {".ico", "image/vnd.microsoft.icon"},
      {".wasm", "application/wasm"}, {".woff", "font/woff"},
      {".woff2", "font/woff2"},      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
  }};
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // A dot counts only after the last slash: "/v1.2/readme" has no extension and gets the fallback
  // type. The comparison ignores ASCII case, so "/APP.JS" is text/javascript.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const auto extension = path.substr(dot);
    for (const auto& [known, type] : kTypes) {
      if (g_ascii_strcasecmp(std::string(extension).c_str(), std::string(known).c_str()) == 0) {
        return type;
      }
    }
  }
  return "application/octet-stream";
}

void serve_local_page(WebKitURISchemeRequest* request, gpointer app_state) {
  const auto& state = *static_cast<AppState*>(app_state);
  const std::string path = unescaped_path(webkit_uri_scheme_request_get_path(request));
  std::optional<LocalAsset> asset;
  if (state.context.assets) asset = find_local_asset(*state.context.assets, path);
  // Reached when there is no table, or when not even "/index.html" is in it.
  if (!asset) {
    g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no local page at %s",
                                          webkit_uri_scheme_request_get_path(request));
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  const auto size = static_cast<gint64>(asset->bytes.size());
  // g_bytes_new copies the bytes, so the stream can be read after `asset` is gone.
  g_autoptr(GBytes) bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  const std::string type(mime_type_for(asset->path));
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // `type` comes from the entry that answered, so a route that fell back to "/index.html" gets the
  // policy too.
  if (const auto& csp = state.context.config.content_security_policy; csp && type == "text/html") {
    soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace vessel
