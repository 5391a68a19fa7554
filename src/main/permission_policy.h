// The main window's answer to the engine's permission requests: location and
// camera/microphone while it shows a page on the start address's host, and
// nothing else.
#pragma once

#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace talvo {

void connect_permission_handler(WebKitWebView* view,
                                const std::optional<std::string>& permission_host);

// The rule itself, over the view's current address at the time of a request.
bool permission_allowed(const char* current_address,
                        const std::optional<std::string>& permission_host,
                        bool is_location_or_media);

}  // namespace talvo
