#include "ipc.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <libsoup/soup.h>

#include "assets.h"
#include "json_body.h"
#include "main_thread.h"
#include "page_scripts.h"
#include "state.h"

namespace vessel {
namespace {

constexpr const char* kCorsHeaders[][2] = {
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Methods", "POST"},
    {"Access-Control-Allow-Headers", "Content-Type, Vessel-Invoke-Key"},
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

}  // namespace

void AppState::park(WebKitWebView* webview, GObjectPtr<WebKitURISchemeRequest> request) {
  const auto entry = window_of(webview);
  if (!entry || !request) return;
  if (entry->parked.size() >= kParkedPerWebview) entry->parked.pop_front();
  entry->parked.push_back(std::move(request));
}

void AppState::ignore_call(WebKitWebView* webview, GObjectPtr<WebKitURISchemeRequest> request) {
  park(webview, std::move(request));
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

// One call's request. Settled at most once; when it is dropped unsettled,
// the request is parked with its web view, so the page's promise stays pending.
class Reply::Channel {
 public:
  Channel(std::shared_ptr<AppState> state, WebKitWebView* webview,
          GObjectPtr<WebKitURISchemeRequest> request)
      : state_(std::move(state)), webview_(webview), request_(std::move(request)) {}

  ~Channel() {
    if (settled_) return;
    // Parking touches the web view's entry, which only the main thread does.
    auto park = [state = state_, webview = webview_, request = std::move(request_)]() mutable {
      state->park(webview, std::move(request));
    };
    if (std::this_thread::get_id() == state_->main_thread) {
      park();
    } else {
      post_to_main(std::move(park));
    }
  }

  void finish(guint status, std::string body) {
    if (settled_.exchange(true)) return;
    auto send = [request = std::move(request_), status, body = std::move(body)] {
      respond(request.get(), status, body);
    };
    if (std::this_thread::get_id() == state_->main_thread) {
      send();
    } else {
      post_to_main(std::move(send));
    }
  }

 private:
  std::shared_ptr<AppState> state_;
  WebKitWebView* webview_;  // only compared, never touched
  GObjectPtr<WebKitURISchemeRequest> request_;
  std::atomic<bool> settled_{false};
};

namespace {

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

void Reply::resolve(const Json& value) const {
  if (channel_) channel_->finish(SOUP_STATUS_OK, json_text(value));
}

void Reply::reject(const std::string& error) const {
  if (channel_) channel_->finish(SOUP_STATUS_BAD_REQUEST, json_text(Json(error)));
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

// The whole body, or none when reading it failed part way.
std::optional<std::vector<std::uint8_t>> read_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  std::uint8_t buffer[65536];
  for (;;) {
    g_autoptr(GError) error = nullptr;
    const gssize n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, &error);
    if (n < 0) return std::nullopt;
    if (n == 0) return body;
    body.insert(body.end(), buffer, buffer + n);
  }
}

// The command name: the request path after its "/".
std::string command_name(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path && *path == '/') ++path;
  return unescaped_path(path);
}

std::optional<std::string_view> header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  if (!value) return std::nullopt;
  return std::string_view(value);
}

// Compares in time independent of where the texts differ.
bool same_key(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return diff == 0;
}

std::optional<InvokeBody> parse_body(SoupMessageHeaders* headers, std::vector<std::uint8_t> raw) {
  const auto type = header(headers, "Content-Type");
  if (type && type->starts_with("application/octet-stream")) return InvokeBody(std::move(raw));
  if (raw.empty()) return InvokeBody(Json::object());
  auto json = parse_json_body({reinterpret_cast<const char*>(raw.data()), raw.size()});
  if (!json) return std::nullopt;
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
  if (!key || !same_key(*key, state.invoke_key)) {
    state.ignore_call(webview, retain(request));
    return;
  }
  if (method != "POST") {
    respond(request, SOUP_STATUS_METHOD_NOT_ALLOWED,
            json_text(Json("IPC calls are POST requests")));
    return;
  }

  const auto label = state.label_of(webview);
  if (!label) {  // a web view of the engine's own, not a window of this app
    respond(request, SOUP_STATUS_FORBIDDEN, json_text(Json("not a window of this app")));
    return;
  }
  Reply reply(std::make_shared<Reply::Channel>(state.shared_from_this(), webview, retain(request)));
  const std::string name = command_name(request);

  CallSource source = call_source(header(headers, "Origin"), *label);
  if (auto refusal = state.context.permissions.check(name, source)) {
    reply.reject(*refusal);
    return;
  }

  auto raw = read_body(request);
  if (!raw) {
    reply.reject("the IPC call's body could not be read");
    return;
  }
  auto body = parse_body(headers, std::move(*raw));
  if (!body) {
    reply.reject("the IPC call's body is not JSON");
    return;
  }
  Invoke call{name,
              std::move(*body),
              *label,
              AppHandle(state.shared_from_this()),
              std::move(reply),
              std::move(source)};
  route_guarded(state, call);
}

}  // namespace vessel
