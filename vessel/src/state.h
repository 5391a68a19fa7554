// The framework's shared state behind every AppHandle and Window.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "events.h"
#include "gobject_ptr.h"
#include "vessel/app.h"
#include "vessel/context.h"
#include "vessel/invoke.h"
#include "vessel/runtime.h"
#include "vessel/window.h"

namespace vessel {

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
};

// A built-in plugin: false when it has no command of that name.
using PluginHandler = std::function<bool(std::string_view command, Invoke& call)>;

struct AppState : std::enable_shared_from_this<AppState> {
  AppContext context;
  std::string invoke_key;
  InvokeHandler invoke_handler;
  SetupHook setup;
  std::map<std::string, PluginHandler, std::less<>> plugins;  // by plugin name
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

  // Calls that must never be answered (wrong invoke key, dropped replies):
  // their requests are kept so the page's promise stays pending.
  std::mutex parked_mutex;
  std::vector<GObjectPtr<WebKitURISchemeRequest>> parked;

  std::atomic<bool> loop_running{false};
  std::atomic<bool> exiting{false};
  std::atomic<int> exit_code{0};

  std::shared_ptr<WindowEntry> find_window(std::string_view label) const;
  // The label of a web view of ours, or empty.
  std::string label_of(WebKitWebView* webview) const;
  void park(GObjectPtr<WebKitURISchemeRequest> request);
};

// Closes every window and ends the main loop; the process then exits with
// `code` (the first code asked for wins). Main thread only.
void end_loop(AppState& state, int code);

}  // namespace vessel
