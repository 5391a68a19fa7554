#include "ipc.h"

#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <libsoup/soup.h>

#include "assets.h"
#include "json_body.h"
#include "main_thread.h"
#include "page_scripts.h"
#include "state.h"
#include "task_failure.h"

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

void drop_unanswered(UnansweredCall& call) {
  if (const auto* request = std::get_if<GObjectPtr<WebKitURISchemeRequest>>(&call)) {
    g_autoptr(GError) error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the IPC call was dropped");
    webkit_uri_scheme_request_finish_error(request->get(), error);
    return;
  }
  webkit_script_message_reply_return_error_message(std::get<MessageReply>(call).reply.get(),
                                                   "the IPC call was dropped");
}

void release_parked(WindowEntry& window) {
  for (auto& call : window.parked) drop_unanswered(call);
  window.parked.clear();
}

void AppState::park(WebKitWebView* webview, UnansweredCall call) {
  assert_main_thread(main_thread);
  const auto entry = window_of(webview);
  if (!entry) {
    drop_unanswered(call);
    return;
  }
  // A flood must not pile up: the engine keeps a call, and its body, until
  // it is finished.
  if (entry->parked.size() >= kParkedPerWebview) {
    drop_unanswered(entry->parked.front());
    entry->parked.pop_front();
  }
  entry->parked.push_back(std::move(call));
}

void AppState::ignore_call(WebKitWebView* webview, UnansweredCall call) {
  assert_main_thread(main_thread);
  park(webview, std::move(call));
  const auto entry = window_of(webview);
  if (!entry) return;
  ++entry->ignored_unreported;
  const auto now = std::chrono::steady_clock::now();
  if (now - entry->ignored_reported_at < std::chrono::seconds(1)) return;
  const std::string count = entry->ignored_unreported == 1
                                ? std::string("an IPC call")
                                : std::to_string(entry->ignored_unreported) + " IPC calls";
  std::fprintf(stderr,
               "vessel: ignored %s without the invoke key of this run or a token of the "
               "current document\n",
               count.c_str());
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

// The answer of a call whose handler or task threw.
constexpr std::string_view kFailedCall = "internal error";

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

// The IPC scheme --------------------------------------------------------------

constexpr const char* kCorsHeaders[][2] = {
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Methods", "POST"},
    {"Access-Control-Allow-Headers", "Content-Type, Vessel-Invoke-Key, Vessel-Token"},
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

// A new token for the document that `window`'s main frame shows, bound to
// the handshake's Origin header.
const std::string& issue_token(WindowEntry& window, std::string origin) {
  auto& tokens = window.tokens;
  if (tokens.size() >= kTokensPerDocument) tokens.erase(tokens.begin());
  return tokens.emplace_back(DocumentToken{std::move(origin), make_secret()}).token;
}

// The origin that the token was handed to in `window` since its main
// frame's last commit; none for any other token.
std::optional<std::string> origin_of_token(const WindowEntry& window, std::string_view token) {
  for (const auto& issued : window.tokens) {
    if (same_secret(token, issued.token)) return issued.origin;
  }
  return std::nullopt;
}

// Answers a call on the channel it came by: a request gets status 200 and
// the JSON value, or 400 and the error text as JSON; a message reply gets
// "r" or "e" and the same JSON, whose escapes leave no NUL byte for the
// reply to stop at. Main thread only.
void answer(UnansweredCall& call, bool resolved, std::string json) {
  if (const auto* request = std::get_if<GObjectPtr<WebKitURISchemeRequest>>(&call)) {
    respond(request->get(), resolved ? SOUP_STATUS_OK : SOUP_STATUS_BAD_REQUEST, json);
    return;
  }
  const auto& message = std::get<MessageReply>(call);
  json.insert(json.begin(), resolved ? 'r' : 'e');
  auto value = adopt(jsc_value_new_string(message.context.get(), json.c_str()));
  webkit_script_message_reply_return_value(message.reply.get(), value.get());
}

}  // namespace

// One call's answer. Settled at most once; when it is dropped unsettled,
// the call is parked with its web view, so the page's promise stays
// pending, unless a task that failed dropped it: then it is answered with
// an error. The call is only touched, and let go, on the main thread.
class Reply::Channel {
 public:
  Channel(std::shared_ptr<AppState> state, WebKitWebView* webview, UnansweredCall call)
      : state_(std::move(state)), webview_(webview), call_(std::move(call)) {}

  ~Channel() {
    if (settled_) return;
    if (ReleasingFailedTask::active()) {
      finish(false, json_text(Json(std::string(kFailedCall))));
      return;
    }
    on_main([state = state_, webview = webview_, call = std::move(call_)]() mutable {
      state->park(webview, std::move(call));
    });
  }

  void finish(bool resolved, std::string json) {
    if (settled_.exchange(true)) return;
    on_main([call = std::move(call_), resolved, json = std::move(json)]() mutable {
      answer(call, resolved, std::move(json));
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
  UnansweredCall call_;
  std::atomic<bool> settled_{false};
};

void Reply::resolve(const Json& value) const {
  if (channel_) channel_->finish(true, json_text(value));
}

void Reply::reject(const std::string& error) const {
  if (channel_) channel_->finish(false, json_text(Json(error)));
}

namespace {

// Checking and routing -------------------------------------------------------

// JSON arguments; an empty text stands for none. Both channels read theirs
// here, so one depth limit holds for every call.
std::expected<InvokeBody, std::string> json_arguments(std::string_view text) {
  if (text.empty()) return InvokeBody(Json::object());
  auto json = parse_json_body(text);
  if (!json) return std::unexpected("the IPC call's body is " + json.error());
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
    call.reply.reject(std::string(kFailedCall));
  }
}

// A call of either channel: checked against the grants of its source, then
// its arguments read (`read_arguments` runs only for a call let through),
// then routed. Every refusal and error is the call's answer.
template <class ReadArguments>
void run_call(AppState& state, const std::string& label, std::string command, CallSource source,
              Reply reply, ReadArguments read_arguments) {
  if (auto refusal = state.context.permissions.get().check(command, source)) {
    reply.reject(*refusal);
    return;
  }
  std::expected<InvokeBody, std::string> body = read_arguments();
  if (!body) {
    reply.reject(body.error());
    return;
  }
  Invoke call{std::move(command), std::move(*body), label, AppHandle(state.shared_from_this()),
              std::move(reply),   std::move(source)};
  route_guarded(state, call);
}

// Calls as requests -----------------------------------------------------------

// A request body, read whole. Its size is not known up front; the buffer
// grows by realloc. Calls with long bodies come one after another, each
// about as long as the last (an update's chunks), so the buffer is kept for
// the next request on this thread rather than grown anew each time; one past
// kKeptBuffer is let go.
class Body {
 public:
  Body()
      : data_(std::exchange(spare().data, nullptr)),
        capacity_(std::exchange(spare().capacity, 0)) {}
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;
  ~Body() {
    Spare& kept = spare();
    if (capacity_ <= kKeptBuffer && !kept.data) {
      kept.data = data_;
      kept.capacity = capacity_;
    } else {
      std::free(data_);
    }
  }

  // False when reading failed part way.
  bool read(GInputStream* stream) {
    for (;;) {
      if (size_ == capacity_ && !grow()) return false;
      g_autoptr(GError) error = nullptr;
      const gssize n =
          g_input_stream_read(stream, data_ + size_, capacity_ - size_, nullptr, &error);
      if (n < 0) return false;
      if (n == 0) return true;
      size_ += static_cast<std::size_t>(n);
    }
  }
  std::string_view text() const { return {reinterpret_cast<const char*>(data_), size_}; }
  std::vector<std::uint8_t> bytes() const { return {data_, data_ + size_}; }

 private:
  static constexpr std::size_t kKeptBuffer = 4 * 1024 * 1024;

  struct Spare {
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
    ~Spare() { std::free(data); }
  };
  static Spare& spare() {
    thread_local Spare kept;
    return kept;
  }

  bool grow() {
    const std::size_t capacity = std::max<std::size_t>(capacity_ * 2, 64 * 1024);
    auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, capacity));
    if (!grown) return false;
    data_ = grown;
    capacity_ = capacity;
    return true;
  }

  std::uint8_t* data_;
  std::size_t size_ = 0;
  std::size_t capacity_;
};

// A request's arguments: its body's bytes as they are when it says it is
// an octet stream, otherwise its body's JSON text.
std::expected<InvokeBody, std::string> request_arguments(WebKitURISchemeRequest* request,
                                                         SoupMessageHeaders* headers) {
  Body body;
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  if (stream && !body.read(stream.get())) {
    return std::unexpected(std::string("the IPC call's body could not be read"));
  }
  const auto type = header(headers, "Content-Type");
  if (type && type->starts_with("application/octet-stream")) return InvokeBody(body.bytes());
  return json_arguments(body.text());
}

// A call as a request: the command name is its path after the call path,
// escapes decoded. It is the call of the document whose token it carries,
// sent from that document's origin by the Origin header that the engine set.
void call_by_request(AppState& state, WindowEntry& window, const std::string& label,
                     WebKitURISchemeRequest* request, SoupMessageHeaders* headers,
                     const char* name) {
  const auto token = header(headers, "Vessel-Token");
  const auto origin = token ? origin_of_token(window, *token) : std::nullopt;
  if (!origin || *origin != header(headers, "Origin").value_or("")) {
    state.ignore_call(window.webview, retain(request));
    return;
  }
  Reply reply(
      std::make_shared<Reply::Channel>(state.shared_from_this(), window.webview, retain(request)));
  run_call(state, label, unescaped_path(name), call_source(*origin, label), std::move(reply),
           [&] { return request_arguments(request, headers); });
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
  const auto label = state.label_of(webview);
  const auto window = label ? state.find_window(*label) : nullptr;
  if (!window) {  // a web view of the engine's own, not a window of this app
    respond(request, SOUP_STATUS_FORBIDDEN, json_text(Json("not a window of this app")));
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string_view path_text = path ? path : "";
  if (path_text == kIpcTokenPath) {
    const std::string origin(header(headers, "Origin").value_or(""));
    respond(request, SOUP_STATUS_OK, json_text(Json(issue_token(*window, origin))));
  } else if (path_text.starts_with(kIpcCallPath)) {
    call_by_request(state, *window, *label, request, headers, path + kIpcCallPath.size());
  } else {
    respond(request, SOUP_STATUS_NOT_FOUND, json_text(Json("no such IPC endpoint")));
  }
}

namespace {

// Call messages ---------------------------------------------------------------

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

// A call message's text and its parts, which point into it.
struct CallMessage {
  Utf8 text;
  CallMessageParts parts;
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
  Utf8 text(message);
  auto parts = split_call_message(text.text());
  if (!parts) return std::nullopt;
  return CallMessage{std::move(text), std::move(*parts)};
}

}  // namespace

std::optional<CallMessageParts> split_call_message(std::string_view text) {
  constexpr std::size_t kTokenSize = 32;  // as make_secret makes them
  if (text.size() <= kTokenSize) return std::nullopt;
  const std::string_view rest = text.substr(kTokenSize);
  const std::size_t name_end = string_literal_end(rest);
  if (name_end == std::string_view::npos) return std::nullopt;
  auto name = parse_json_body(rest.substr(0, name_end));
  if (!name || !name->is_string()) return std::nullopt;
  return CallMessageParts{text.substr(0, kTokenSize), name->get<std::string>(),
                          rest.substr(name_end)};
}

void handle_ipc_message(AppState& state, WindowEntry& window, const std::string& label,
                        JSCValue* message, WebKitScriptMessageReply* reply) {
  assert_main_thread(state.main_thread);
  MessageReply held{ScriptReplyPtr(webkit_script_message_reply_ref(reply)),
                    retain(jsc_value_get_context(message))};
  auto call_message = read_message(message);
  const auto origin =
      call_message ? origin_of_token(window, call_message->parts.token) : std::nullopt;
  if (!origin) {
    state.ignore_call(window.webview, std::move(held));
    return;
  }
  Reply call_reply(
      std::make_shared<Reply::Channel>(state.shared_from_this(), window.webview, std::move(held)));
  run_call(state, label, std::move(call_message->parts.command), call_source(*origin, label),
           std::move(call_reply), [&] { return json_arguments(call_message->parts.arguments); });
}

}  // namespace vessel
