// The IPC scheme: page command calls, checked and routed, and their replies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "vessel/acl.h"

namespace vessel {

// Who made a call, from the Origin header that the engine set (never from
// anything the page wrote): local for pages of the app scheme, otherwise the
// remote origin; no header gives an empty address that no grant matches.
CallSource call_source(std::optional<std::string_view> origin_header, const std::string& label);

// The IPC scheme's request handler.
void handle_ipc_request(WebKitURISchemeRequest* request, gpointer app_state);

}  // namespace vessel
