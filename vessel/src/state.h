// The framework's shared state behind every AppHandle and Window.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <talvo_text/gobject_ptr.h>

#include "events.h"
#include "vessel/app.h"
#include "vessel/context.h"
#include "vessel/invoke.h"
#include "vessel/runtime.h"
#include "vessel/window.h"

namespace vessel {

using talvo::text::adopt;
using talvo::text::GObjectPtr;
using talvo::text::retain;

struct ScriptReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const {
    webkit_script_message_reply_unref(reply);
  }
};

// Holds a reference on a call message's reply; released, it answers nothing more.
using ScriptReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref>;

// A call message's reply, with the script context that its answer is made in.
struct MessageReply {
  ScriptReplyPtr reply;
  GObjectPtr<JSCContext> context;
};

// A page's call that has no answer yet: a request on the IPC scheme (a call
// or a token handshake), or the reply of a call message.
using UnansweredCall = std::variant<GObjectPtr<WebKitURISchemeRequest>, MessageReply>;

// A token handed to the document that the main frame of a web view shows: a
// call that carries it is that document's, made from the origin that the
// engine set on the handshake.
struct DocumentToken {
  std::string origin;  // the handshake's Origin header as the engine set it; empty without one
  std::string token;
};

// One top-level window and its web view. The widgets belong to GTK and are
// only touched on the main thread; the entry lives until the window is destroyed.
struct WindowEntry {
  GtkWindow* window = nullptr;
  WebKitWebView* webview = nullptr;
  std::vector<std::function<void(WindowEvent)>> handlers;
  int min_width = 0;  // the builder's minimum inner size, in pixels
  int min_height = 0;
  // The size that the last resize asked for, kept to the minimum: what a
  // centring waits for until the window manager has given it.
  std::optional<std::pair<int, int>> asked_size;
  // The address of the document the web view shows, set when a load commits
  // and on same-document navigations: never the address of a load that is
  // still on its way while the old document runs.
  std::string committed_url;
  // Calls of this web view that are never answered (wrong invoke key or
  // token, dropped replies), oldest first; finished with an error, so the
  // engine lets go of them too, when a new document commits, when the
  // window goes, or as the oldest when there are too many. Main thread
  // only, like the counters of the ignored calls and the tokens.
  std::deque<UnansweredCall> parked;
  // The tokens handed out since the main frame's last commit, the latest
  // last: the current document's, and maybe one of a late handshake of the
  // document before, which can no longer call. They all go at the next
  // commit and with the window.
  std::vector<DocumentToken> tokens;
  std::size_t ignored_unreported = 0;
  std::chrono::steady_clock::time_point ignored_reported_at{};
};

// The most unanswered calls kept per web view; past it the oldest is
// finished with an error.
inline constexpr std::size_t kParkedPerWebview = 64;
// The most tokens per document of a web view; past it the oldest goes.
inline constexpr std::size_t kTokensPerDocument = 4;

// A built-in plugin: the names of the commands it answers, and its
// dispatch, false when it has no command of that name.
struct Plugin {
  std::vector<std::string> commands;  // in byte order
  std::function<bool(std::string_view command, Invoke& call)> dispatch;

  bool operator()(std::string_view command, Invoke& call) const { return dispatch(command, call); }
};

struct AppState : std::enable_shared_from_this<AppState> {
  AppContext context;
  std::string invoke_key;
  InvokeHandler invoke_handler;
  SetupHook setup;
  DownloadPolicy download_policy;
  std::map<std::string, Plugin, std::less<>> plugins;  // by plugin name
  std::thread::id main_thread;
  Runtime runtime{4, 8};
  GObjectPtr<WebKitWebContext> web_context;
  GObjectPtr<GdkPixbuf> default_icon;  // null when the context has none

  // Windows by label; the map is read from any thread, the widgets only on main.
  mutable std::mutex windows_mutex;
  std::map<std::string, std::shared_ptr<WindowEntry>, std::less<>> windows;

  std::mutex managed_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> managed;

  EventListeners listeners;  // main thread only

  std::atomic<bool> loop_running{false};
  std::atomic<bool> exiting{false};
  std::atomic<int> exit_code{0};

  std::shared_ptr<WindowEntry> find_window(std::string_view label) const;
  // The window of a web view of ours; null for any other web view.
  std::shared_ptr<WindowEntry> window_of(WebKitWebView* webview) const;
  // The label of a web view of ours; none for any other web view.
  std::optional<std::string> label_of(WebKitWebView* webview) const;
  // Keeps a call of `webview` unanswered, so the page's promise stays
  // pending; a call of a web view that is gone is finished with an error.
  // Main thread only.
  void park(WebKitWebView* webview, UnansweredCall call);
  // Parks a call that came without this run's invoke key or a token of its
  // web view's current document and reports it on standard error, at most
  // one line per second per web view. Main thread only.
  void ignore_call(WebKitWebView* webview, UnansweredCall call);
};

// Closes every window and ends the main loop; the process then exits with
// `code` (the first code asked for wins). Main thread only.
void end_loop(AppState& state, int code);

}  // namespace vessel
