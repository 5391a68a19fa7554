// Local pages: the context's asset table served on the app scheme.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "vessel/context.h"

namespace vessel {

struct AppState;

struct LocalAsset {
  std::string path;  // the table path that answered
  std::string bytes;
};

// The asset for a request path, trying `path`, `path`.html, `path`/index.html
// and finally /index.html.
std::optional<LocalAsset> find_local_asset(const AssetTable& assets, std::string_view path);

// A request path with its escapes decoded byte for byte ("%00" included);
// a path that is no valid escape sequence is taken as written.
std::string unescaped_path(const char* path);

// The Content-Type for a table path, by its extension.
std::string_view mime_type_for(std::string_view path);

// The app scheme's request handler.
void serve_local_page(WebKitURISchemeRequest* request, gpointer app_state);

}  // namespace vessel
