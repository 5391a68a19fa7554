#include "ipc.h"

#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <expected>
#include <string>
#include <vector>

#include <libsoup/soup.h>

#include "json_body.h"
#include "main_thread.h"
#include "page_scripts.h"
#include "state.h"

namespace vessel {

std::string make_secret() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string secret;
  for (const unsigned char b : bytes) {
    secret += kHex[b >> 4];
    secret += kHex[b & 0xf];
  }
  return secret;
}

void AppState::park(WebKitWebView* webview, UnansweredCall call) {
  const auto entry = window_of(webview);
  if (!entry) return;
  if (entry->parked.size() >= kParkedPerWebview) entry->parked.pop_front();
  entry->parked.push_back(std::move(call));
}

void AppState::ignore_call(WebKitWebView* webview, UnansweredCall call) {
  park(webview, std::move(call));
  const auto entry = window_of(webview);
  if (!entry) return;
  ++entry->ignored_unreported;
  const auto now = std::chrono::steady_clock::now();
  if (now - entry->ignored_reported_at < std::chrono::seconds(1)) return;
  const std::string count = entry->ignored_unreported == 1
                                ? std::string("an IPC call")
                                : std::to_string(entry->ignored_unreported) + " IPC calls";
  std::fprintf(stderr, "vessel: ignored %s without the invoke key of this run\n", count.c_str());
  entry->ignored_unreported = 0;
  entry->ignored_reported_at = now;
}

CallSource call_source(std::optional<std::string_view> origin_header, const std::string& label) {
  CallSource source;
  source.window_label = label;
  source.webview_label = label;
  const std::string local_prefix = std::string(kAppScheme) + "://";
  if (origin_header && origin_header->starts_with(local_prefix)) {
    source.local = true;
  } else {
    source.page_url = std::string(origin_header.value_or(""));
  }
  return source;
}

namespace {

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Compares in time independent of where the texts differ.
bool same_secret(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return diff == 0;
}

// The handshake ------------------------------------------------------------

constexpr const char* kCorsHeaders[][2] = {
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Methods", "POST"},
    {"Access-Control-Allow-Headers", "Vessel-Invoke-Key"},
};

void respond(WebKitURISchemeRequest* request, guint status, const std::string& body) {
  g_autoptr(GBytes) bytes = g_bytes_new(body.data(), body.size());
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  auto response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json");
  for (const auto& [name, value] : kCorsHeaders) soup_message_headers_append(headers, name, value);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::optional<std::string_view> header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  if (!value) return std::nullopt;
  return std::string_view(value);
}

// The origin's token in `window`, made on its first handshake. The same
// origin gets the same token again; the origin asked for least recently
// loses its token when there are too many.
const std::string& token_for(WindowEntry& window, std::string origin) {
  auto& tokens = window.tokens;
  auto found = std::ranges::find(tokens, origin, &DocumentToken::origin);
  DocumentToken token =
      found != tokens.end() ? std::move(*found) : DocumentToken{std::move(origin), make_secret()};
  if (found != tokens.end()) {
    tokens.erase(found);
  } else if (tokens.size() >= kTokensPerWebview) {
    tokens.erase(tokens.begin());
  }
  return tokens.emplace_back(std::move(token)).token;
}

// The origin that the token was handed to in `window`; none for a token
// that this web view never handed out.
std::optional<std::string> origin_of_token(const WindowEntry& window, std::string_view token) {
  for (const auto& issued : window.tokens) {
    if (same_secret(token, issued.token)) return issued.origin;
  }
  return std::nullopt;
}

}  // namespace

void handle_ipc_request(WebKitURISchemeRequest* request, gpointer app_state) {
  auto& state = *static_cast<AppState*>(app_state);
  const std::string_view method = webkit_uri_scheme_request_get_http_method(request);
  if (method == "OPTIONS") {  // a CORS preflight: no call yet
    respond(request, SOUP_STATUS_NO_CONTENT, "");
    return;
  }
  WebKitWebView* webview = webkit_uri_scheme_request_get_web_view(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const auto key = header(headers, "Vessel-Invoke-Key");
  if (!key || !same_secret(*key, state.invoke_key)) {
    state.ignore_call(webview, retain(request));
    return;
  }
  if (method != "POST") {
    respond(request, SOUP_STATUS_METHOD_NOT_ALLOWED,
            json_text(Json("IPC calls are POST requests")));
    return;
  }
  const auto window = state.window_of(webview);
  if (!window) {  // a web view of the engine's own, not a window of this app
    respond(request, SOUP_STATUS_FORBIDDEN, json_text(Json("not a window of this app")));
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!path || path != kIpcTokenPath) {
    respond(request, SOUP_STATUS_NOT_FOUND, json_text(Json("no such IPC endpoint")));
    return;
  }
  const std::string origin(header(headers, "Origin").value_or(""));
  respond(request, SOUP_STATUS_OK, json_text(Json(token_for(*window, origin))));
}

// One call's message reply. Settled at most once; when it is dropped
// unsettled, the reply is parked with its web view, so the page's promise
// stays pending. The reply and its context are only touched, and let go, on
// the main thread.
class Reply::Channel {
 public:
  Channel(std::shared_ptr<AppState> state, WebKitWebView* webview, ScriptReplyPtr reply,
          GObjectPtr<JSCContext> context)
      : state_(std::move(state)),
        webview_(webview),
        reply_(std::move(reply)),
        context_(std::move(context)) {}

  ~Channel() {
    if (settled_) return;
    on_main([state = state_, webview = webview_, reply = std::move(reply_),
             context = std::move(context_)]() mutable { state->park(webview, std::move(reply)); });
  }

  // `kind` 'r' resolves with the JSON value `json`, 'e' rejects with it.
  void finish(char kind, std::string json) {
    if (settled_.exchange(true)) return;
    json.insert(json.begin(), kind);
    on_main([reply = std::move(reply_), context = std::move(context_), text = std::move(json)] {
      auto value = adopt(jsc_value_new_string(context.get(), text.c_str()));
      webkit_script_message_reply_return_value(reply.get(), value.get());
    });
  }

 private:
  template <class F>
  void on_main(F work) {
    if (std::this_thread::get_id() == state_->main_thread) {
      work();
    } else {
      post_to_main(std::move(work));
    }
  }

  std::shared_ptr<AppState> state_;
  WebKitWebView* webview_;  // only compared, never touched
  ScriptReplyPtr reply_;
  GObjectPtr<JSCContext> context_;
  std::atomic<bool> settled_{false};
};

// The texts are JSON, whose escapes leave no NUL byte for the reply to stop at.
void Reply::resolve(const Json& value) const {
  if (channel_) channel_->finish('r', json_text(value));
}

void Reply::reject(const std::string& error) const {
  if (channel_) channel_->finish('e', json_text(Json(error)));
}

namespace {

// The call messages ----------------------------------------------------------

// A JavaScript string's UTF-8, NUL characters and all; a string with a lone
// surrogate gives an empty text.
class Utf8 {
 public:
  explicit Utf8(JSCValue* string) : bytes_(jsc_value_to_string_as_bytes(string)) {}
  std::string_view text() const {
    gsize size = 0;
    const auto* data =
        bytes_ ? static_cast<const char*>(g_bytes_get_data(bytes_.get(), &size)) : nullptr;
    return data ? std::string_view(data, size) : std::string_view();
  }

 private:
  struct Unref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
  };
  std::unique_ptr<GBytes, Unref> bytes_;
};

// A message as the bootstrap posts it: one string of the token, 'j' or 'b',
// the command name as a JSON string, then the arguments: JSON text after
// 'j', a string of one character per byte after 'b'. One string is what a
// script message carries fastest; it carries no typed array at all.
struct CallMessage {
  Utf8 text;
  std::string_view token;
  std::string command;
  std::string_view arguments;
  bool bytes = false;
};

// The end of the JSON string literal that `text` starts with; npos when it
// does not start with one.
std::size_t string_literal_end(std::string_view text) {
  if (!text.starts_with('"')) return std::string_view::npos;
  for (std::size_t at = 1; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return std::string_view::npos;
}

std::optional<CallMessage> read_message(JSCValue* message) {
  if (!jsc_value_is_string(message)) return std::nullopt;
  CallMessage call{Utf8(message), {}, {}, {}};
  const std::string_view text = call.text.text();
  constexpr std::size_t kTokenSize = 32;  // as make_secret makes them
  if (text.size() <= kTokenSize) return std::nullopt;
  call.token = text.substr(0, kTokenSize);
  const char kind = text[kTokenSize];
  if (kind != 'j' && kind != 'b') return std::nullopt;
  call.bytes = kind == 'b';
  const std::string_view rest = text.substr(kTokenSize + 1);
  const std::size_t name_end = string_literal_end(rest);
  if (name_end == std::string_view::npos) return std::nullopt;
  auto name = parse_json_body(rest.substr(0, name_end));
  if (!name || !name->is_string()) return std::nullopt;
  call.command = name->get<std::string>();
  call.arguments = rest.substr(name_end);
  return call;
}

// The bytes of a string of one character per byte, from its UTF-8; none
// when a character is beyond U+00FF.
std::optional<std::vector<std::uint8_t>> byte_string(std::string_view utf8) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    const auto lead = static_cast<std::uint8_t>(utf8[at]);
    if (lead < 0x80) {
      bytes.push_back(lead);
    } else if ((lead == 0xc2 || lead == 0xc3) && at + 1 < utf8.size()) {
      bytes.push_back(static_cast<std::uint8_t>((lead & 0x03) << 6 | (utf8[++at] & 0x3f)));
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

// The call's arguments: JSON text, where an empty text stands for none, or bytes.
std::expected<InvokeBody, std::string> parse_arguments(const CallMessage& message) {
  const std::string_view text = message.arguments;
  if (message.bytes) {
    auto bytes = byte_string(text);
    if (!bytes) return std::unexpected(std::string("the IPC call's bytes are not a byte string"));
    return InvokeBody(std::move(*bytes));
  }
  if (text.empty()) return InvokeBody(Json::object());
  auto json = parse_json_body(text);
  if (!json) return std::unexpected(std::string("the IPC call's body is not JSON"));
  return InvokeBody(std::move(*json));
}

// "plugin:{name}|{command}" to the built-in plugin, anything else to the
// application's handler.
void route(AppState& state, Invoke& call) {
  constexpr std::string_view kPluginPrefix = "plugin:";
  const std::string name = call.command;
  if (std::string_view(name).starts_with(kPluginPrefix)) {
    const std::string_view rest = std::string_view(name).substr(kPluginPrefix.size());
    const auto bar = rest.find('|');
    const std::string_view plugin = rest.substr(0, bar);
    const std::string_view command = bar == std::string_view::npos ? "" : rest.substr(bar + 1);
    const auto found = state.plugins.find(plugin);
    if (found == state.plugins.end()) {
      call.reply.reject("plugin " + std::string(plugin) + " not found");
    } else if (!found->second(command, call)) {
      call.reply.reject("Command " + std::string(command) + " not found");
    }
    return;
  }
  if (!state.invoke_handler || !state.invoke_handler(call)) {
    call.reply.reject("Command " + name + " not found");
  }
}

// A handler or plugin that throws fails its call, never the main loop.
void route_guarded(AppState& state, Invoke& call) {
  try {
    route(state, call);
  } catch (...) {
    call.reply.reject("internal error");
  }
}

}  // namespace

void handle_ipc_message(AppState& state, WindowEntry& window, const std::string& label,
                        JSCValue* message, WebKitScriptMessageReply* reply) {
  ScriptReplyPtr held(webkit_script_message_reply_ref(reply));
  auto call_message = read_message(message);
  const auto origin = call_message ? origin_of_token(window, call_message->token) : std::nullopt;
  if (!origin) {
    state.ignore_call(window.webview, std::move(held));
    return;
  }
  Reply answer(std::make_shared<Reply::Channel>(state.shared_from_this(), window.webview,
                                                std::move(held),
                                                retain(jsc_value_get_context(message))));
  CallSource source = call_source(*origin, label);
  if (auto refusal = state.context.permissions.check(call_message->command, source)) {
    answer.reject(*refusal);
    return;
  }
  auto body = parse_arguments(*call_message);
  if (!body) {
    answer.reject(body.error());
    return;
  }
  Invoke call{std::move(call_message->command),    std::move(*body),  label,
              AppHandle(state.shared_from_this()), std::move(answer), std::move(source)};
  route_guarded(state, call);
}

}  // namespace vessel
