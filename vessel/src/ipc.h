// Page command calls. A document first buys a token on the IPC scheme with
// the run's invoke key; the token is bound to the Origin header that the
// engine set on that request. Its calls then come as messages to the web
// view's script message handler carrying the token, are checked against the
// token's origin, routed, and answered on the message's reply.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "vessel/acl.h"

namespace vessel {

struct AppState;
struct WindowEntry;

// 128 random bits as hex: the invoke key of a run, and each document token.
std::string make_secret();

// Who made a call, from an Origin header that the engine set (never from
// anything the page wrote): local for pages of the app scheme, otherwise the
// remote origin; no header gives an empty address that no grant matches.
CallSource call_source(std::optional<std::string_view> origin_header, const std::string& label);

// The IPC scheme's request handler: the token handshake.
void handle_ipc_request(WebKitURISchemeRequest* request, gpointer app_state);

// A message to the script message handler of `window`'s web view, labelled
// `label`. Main thread only.
void handle_ipc_message(AppState& state, WindowEntry& window, const std::string& label,
                        JSCValue* message, WebKitScriptMessageReply* reply);

}  // namespace vessel
