// Page command calls, checked against the caller's grants, routed, and
// answered on the channel they came by. There are two, each where it is
// fast:
// - Requests on the IPC scheme with the run's invoke key, the caller being
//   the Origin header that the engine set. POST "/call/<name>" carries a call
//   with bytes (an octet stream) or a long JSON text: the engine encodes and
//   streams a body in the web process. POST "/token" buys a document's
//   token, bound to that Origin header.
// - Messages to the web view's script message handler, one string of the
//   token, the command name and the JSON arguments: the fastest round trip
//   for a short call. The caller is the origin that the token was bound to.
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

// The IPC scheme's request handler: calls and token handshakes.
void handle_ipc_request(WebKitURISchemeRequest* request, gpointer app_state);

// A message to the script message handler of `window`'s web view, labelled
// `label`. Main thread only.
void handle_ipc_message(AppState& state, WindowEntry& window, const std::string& label,
                        JSCValue* message, WebKitScriptMessageReply* reply);

}  // namespace vessel
