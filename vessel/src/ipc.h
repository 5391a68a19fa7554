// Page command calls, checked against the caller's grants, routed, and
// answered on the channel they came by. A call is judged by the document
// that sent it: POST "/token" on the IPC scheme, with the run's invoke key,
// buys a token for the document that the web view's main frame shows,
// bound to the Origin header that the engine set; the next commit of the
// main frame makes it worthless. Both channels carry it, each where it is
// fast:
// - Requests on the IPC scheme, POST "/call/<name>" with the key, the token
//   and the same Origin header: a call with bytes (an octet stream) or a
//   long JSON text, whose body the engine encodes and streams in the web
//   process.
// - Messages to the script message handler, which only the framework's own
//   script world of the top frame has: one string of the token, the command
//   name and the JSON arguments, the fastest round trip for a short call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "state.h"
#include "vessel/acl.h"

namespace vessel {

// 128 random bits as hex: the invoke key of a run, and each document token.
std::string make_secret();

// Who made a call, from an Origin header that the engine set (never from
// anything the page wrote): local for pages of the app scheme, otherwise the
// remote origin; no header gives an empty address that no grant matches.
CallSource call_source(std::optional<std::string_view> origin_header, const std::string& label);

// Finishes a call that will have no answer with an error, so that the
// engine lets go of it and of its body. Main thread only.
void drop_unanswered(UnansweredCall& call);

// Drops every call parked with `window`. Main thread only.
void release_parked(WindowEntry& window);

// A call message as the bootstrap posts it, one string (what a script
// message carries fastest): the token, the command name as a JSON string,
// then the arguments' JSON text, empty for none.
struct CallMessageParts {
  std::string_view token;
  std::string command;
  std::string_view arguments;
};

// The parts of `text`, which they point into; none when it is not a call
// message.
std::optional<CallMessageParts> split_call_message(std::string_view text);

// The IPC scheme's request handler: calls and token handshakes.
void handle_ipc_request(WebKitURISchemeRequest* request, gpointer app_state);

// A message to the script message handler of `window`'s web view, labelled
// `label`. Main thread only.
void handle_ipc_message(AppState& state, WindowEntry& window, const std::string& label,
                        JSCValue* message, WebKitScriptMessageReply* reply);

}  // namespace vessel
