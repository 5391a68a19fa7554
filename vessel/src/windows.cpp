// Windows: the label registry, the window builder and the window operations.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ipc.h"
#include "main_thread.h"
#include "page_scripts.h"
#include "state.h"

namespace vessel {

// Keeps the registry of windows by label, builds each GTK window with its web view, and runs the
// operations that a Window handle offers. create_window enters a window in the map, connects its
// signals and starts the first load; the signal handlers made there carry the label and look the
// entry up again on each call. on_destroy takes the entry out, and with the last one ends the main
// loop. Window holds a weak reference to its entry and goes through on_window, which moves to the
// main thread and checks that the label still names that same entry. The map's lock covers the
// lookup, not the use: the shared pointer handed out keeps an entry valid after it has left the
// map.
std::shared_ptr<WindowEntry> AppState::find_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex);
  const auto found = windows.find(label);
  return found == windows.end() ? nullptr : found->second;
}

// Searches by the address of the web view, so a pointer that is in no entry gives null without
// being dereferenced. The shared pointer is copied under the lock and keeps the entry, though not
// its widgets, alive for the caller.
std::shared_ptr<WindowEntry> AppState::window_of(WebKitWebView* webview) const {
  std::lock_guard lock(windows_mutex);
  for (const auto& [label, entry] : windows) {
    if (entry->webview == webview) return entry;
  }
  return nullptr;
}

// Returns a copy of the map's key made under the lock, so the label stays good when the window is
// erased right after.
std::optional<std::string> AppState::label_of(WebKitWebView* webview) const {
  std::lock_guard lock(windows_mutex);
  for (const auto& [label, entry] : windows) {
    if (entry->webview == webview) return label;
  }
  return std::nullopt;
}

namespace {

// What each signal handler of a window needs; one copy per connection.
struct SignalTarget {
  // Not an owner: a connection does not keep the state alive, so the state has to outlive the
  // signals of its windows.
  AppState* state;
  std::string label;
};

// Each connection owns a SignalTarget of its own, which GLib deletes through the closure's notify
// when the handler is disconnected or the instance goes. G_CALLBACK drops the handler's type, so
// the compiler cannot check it: its parameters and return type must be those of the signal.
template <class Handler>
void connect(gpointer instance, const char* signal, Handler handler, AppState& state,
             const std::string& label) {
  g_signal_connect_data(
      instance, signal, G_CALLBACK(handler), new SignalTarget{&state, label},
      [](gpointer data, GClosure*) { delete static_cast<SignalTarget*>(data); }, GConnectFlags{});
}

// Looks the entry up by label, so an event that comes after the window was erased does nothing.
// The local shared pointer keeps the entry alive even when a handler makes the window go.
// Exceptions end here because the callers are signal handlers, and nothing may unwind through
// GLib's C frames.
void notify(const SignalTarget& target, WindowEvent event) {
  const auto entry = target.state->find_window(target.label);
  if (!entry) return;
  // The push_back in on_event could move the vector while this loop runs over it. A handler added
  // now is first called for the next event.
  const auto handlers = entry->handlers;  // a handler may add handlers
  for (const auto& handler : handlers) {
    try {
      handler(event);
    } catch (...) {
      std::fputs("vessel: a window event handler failed; the others still run\n", stderr);
    }
  }
}

// FALSE lets GTK go on to its own focus handling; TRUE would stop the event here and the widgets
// inside would not learn of the focus.
gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  notify(*static_cast<SignalTarget*>(data), WindowEvent::Focused);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  notify(*static_cast<SignalTarget*>(data), WindowEvent::Unfocused);
  return FALSE;
}

// The handlers return nothing, so they cannot hold the window open. With FALSE, GTK's default for
// a delete event destroys the window, which leads on to on_destroy.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  notify(*static_cast<SignalTarget*>(data), WindowEvent::CloseRequested);
  return FALSE;  // let the window close
}

// The order matters: Destroyed goes out first, while the label still finds the entry and its
// handlers, and the erasing comes after all that needs the entry.
void on_destroy(GtkWidget*, gpointer data) {
  const auto& target = *static_cast<SignalTarget*>(data);
  notify(target, WindowEvent::Destroyed);
  AppState& state = *target.state;
  state.listeners.forget_webview(target.label);
  // Emptied by hand rather than left to the destructor: a wait to centre or an operation under way
  // may hold the entry for longer than the map does.
  if (const auto entry = state.find_window(target.label)) {
    release_parked(*entry);
    entry->tokens.clear();
  }
  // Whether this was the last window is read under the same lock as the erasing. The lock is given
  // up before end_loop runs, since windows_mutex is not recursive and a window lookup under it
  // would deadlock.
  bool none_left = false;
  {
    std::lock_guard lock(state.windows_mutex);
    state.windows.erase(target.label);
    none_left = state.windows.empty();
  }
  if (none_left) end_loop(state, 0);  // the last window closed
}

// Acts on the commit alone. When a load merely starts or is redirected, the old document is still
// running and still needs its listeners and tokens; a load that fails before its commit leaves
// them as they were.
void on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer data) {
  const auto& target = *static_cast<SignalTarget*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  target.state->listeners.forget_webview(target.label);
  if (const auto entry = target.state->find_window(target.label)) {
    // Without an address the committed one becomes empty. origin_of then finds no origin in it, so
    // on_uri_changed takes no change until the next commit.
    const char* uri = webkit_web_view_get_uri(webview);
    entry->committed_url = uri ? uri : "";
    // The old document's calls can no longer be answered, nor may its
    // tokens call for the new one.
    release_parked(*entry);
    entry->tokens.clear();
  }
}

// A call message. The label may name a newer window by now: the message is
// its window's only when that window's web view has this content manager.
gboolean on_ipc_message(WebKitUserContentManager* manager, JSCValue* message,
                        WebKitScriptMessageReply* reply, gpointer data) {
  const auto& target = *static_cast<SignalTarget*>(data);
  const auto entry = target.state->find_window(target.label);
  if (entry && webkit_web_view_get_user_content_manager(entry->webview) == manager) {
    handle_ipc_message(*target.state, *entry, target.label, message, reply);
  }
  // TRUE for a message that is not this window's too: it goes to no further handler of the signal.
  return TRUE;
}

// Scheme, host and port of an address; none when it does not parse.
std::optional<std::string> origin_of(const std::string& address) {
  g_autoptr(GUri) uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  const char* host = g_uri_get_host(uri);
  return std::string(g_uri_get_scheme(uri)) + "://" + (host ? host : "") + ":" +
         std::to_string(g_uri_get_port(uri));
}

// A same-document navigation (history, fragment) changes the address without
// a commit. The address also changes as soon as a new load starts, so only a
// change while no load runs, within the committed origin, is taken.
void on_uri_changed(WebKitWebView* webview, GParamSpec*, gpointer data) {
  const auto& target = *static_cast<SignalTarget*>(data);
  const auto entry = target.state->find_window(target.label);
  const char* uri = webkit_web_view_get_uri(webview);
  if (!entry || !uri || webkit_web_view_is_loading(webview)) return;
  const std::string address = uri;
  const auto origin = origin_of(address);
  // The test of `origin` itself is needed because two empty optionals compare equal: without it,
  // an address that does not parse would replace a committed one that does not parse either.
  if (origin && origin == origin_of(entry->committed_url)) entry->committed_url = address;
}

// Rounds to the nearest whole pixel, halves away from zero: 799.5 gives 800. The minimum and the
// size asked for both go through here, so they can be compared as integers. The value has to fit
// an int.
int pixels(double logical) {
  return static_cast<int>(std::lround(logical));
}

// An external address is passed on as it stands. For an app page one leading slash is dropped, so
// "/index.html" and "index.html" give the same address; an empty path gives the root.
std::string address_of(const WebviewUrl& url) {
  if (const auto* external = std::get_if<ExternalUrl>(&url)) return external->url;
  std::string_view path = std::get<AppPage>(url).path;
  if (path.starts_with('/')) path.remove_prefix(1);
  return std::string(kAppScheme) + "://localhost/" + std::string(path);
}

// Main thread only.
std::expected<Window, std::string> create_window(AppState& state, WindowBuilder builder) {
  assert_main_thread(state.main_thread);
  if (builder.label.empty())
    return std::unexpected(std::string("a window label must not be empty"));
  // Checked here but inserted further down under a second lock. The label cannot be taken in
  // between, because this function and on_destroy both run on the main thread. With a duplicate,
  // emplace would keep the old entry and the new window would be in no entry.
  if (state.find_window(builder.label)) {
    return std::unexpected("a window with label " + builder.label + " already exists");
  }
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // Made ahead of the web view because the view takes its content manager at construction and
  // cannot change it later. The view holds its own reference, so this one may go at the end of the
  // function.
  auto content = adopt(webkit_user_content_manager_new());
  add_top_frame_scripts(content.get(), ipc_world_script(state.invoke_key),
                        page_scripts(state.context, builder.label, builder.initialization_scripts));
  auto* webview =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.web_context.get(),
                                   "user-content-manager", content.get(), nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));

  gtk_window_set_title(window, builder.title.c_str());
  gtk_window_set_default_size(window, pixels(builder.inner_size.width),
                              pixels(builder.inner_size.height));
  if (builder.min_inner_size) {
    GdkGeometry geometry{};
    geometry.min_width = pixels(builder.min_inner_size->width);
    geometry.min_height = pixels(builder.min_inner_size->height);
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (state.default_icon) gtk_window_set_icon(window, state.default_icon.get());
  if (builder.maximized) gtk_window_maximize(window);
  // For a window built without focus, this asks the window manager not to give it the focus when
  // it appears; the focus grab further down is skipped for the same setting.
  gtk_window_set_focus_on_map(window, builder.focused);

  {
    // Registered before the signals are connected and the load starts: their handlers find the
    // window by label and would do nothing if it were missing.
    std::lock_guard lock(state.windows_mutex);
    auto entry = std::make_shared<WindowEntry>(WindowEntry{window, webview, {}});
    // No document of the view runs before the first commit: until then the
    // address asked for stands.
    entry->committed_url = address_of(builder.url);
    // GTK already enforces the hint set above. The entry keeps the numbers as well so that
    // set_size can work out the size the window will really get.
    if (builder.min_inner_size) {
      entry->min_width = pixels(builder.min_inner_size->width);
      entry->min_height = pixels(builder.min_inner_size->height);
    }
    state.windows.emplace(builder.label, std::move(entry));
  }
  connect(window, "focus-in-event", on_focus_in, state, builder.label);
  connect(window, "focus-out-event", on_focus_out, state, builder.label);
  connect(window, "delete-event", on_delete, state, builder.label);
  connect(window, "destroy", on_destroy, state, builder.label);
  connect(webview, "load-changed", on_load_changed, state, builder.label);
  connect(webview, "notify::uri", on_uri_changed, state, builder.label);
  const std::string handler(kIpcMessageHandler);
  // Registered for the script world kIpcWorld, so scripts in the page's default world do not see
  // this handler. The signal connected next has the handler's name as its detail and so fires for
  // this handler's messages alone.
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content.get(), handler.c_str(), std::string(kIpcWorld).c_str());
  connect(content.get(), ("script-message-with-reply-received::" + handler).c_str(), on_ipc_message,
          state, builder.label);

  // Comes after the signals and the message handler are in place, so the first document finds them
  // ready and its commit is not missed.
  webkit_web_view_load_uri(webview, address_of(builder.url).c_str());
  // Shown even when the window is to stay hidden: Window::show shows just the top-level widget,
  // and the view has to be visible inside it by then.
  gtk_widget_show(GTK_WIDGET(webview));
  if (builder.visible) gtk_widget_show(GTK_WIDGET(window));
  if (builder.focused) gtk_widget_grab_focus(GTK_WIDGET(webview));
  // The Window constructor looks the label up to get its entry, so this has to follow the
  // insertion. shared_from_this needs the state to be owned by a shared pointer.
  return Window(state.shared_from_this(), builder.label);
}

using Done = std::expected<void, std::string>;

}  // namespace

// The window may go between the check and the constructor when this runs off the main thread. The
// Window then has no entry, and its operations answer "window not found".
std::optional<Window> AppHandle::get_window(std::string_view label) const {
  if (!state_ || !state_->find_window(label)) return std::nullopt;
  return Window(state_, std::string(label));
}

// The lambda may capture by reference because run_on_main hands back its result and so cannot
// return before it has run. Unlike get_window, this needs a handle that has a state.
std::expected<Window, std::string> AppHandle::build_window(WindowBuilder builder) const {
  return run_on_main(state_->main_thread,
                     [&] { return create_window(*state_, std::move(builder)); });
}

std::expected<Window, std::string> Invoke::window() const {
  if (auto window = app.get_window(webview_label)) return *window;
  return std::unexpected(std::string("current webview is not a WebviewWindow"));
}

// Uses the members, not the parameters, which have been moved from by then. The handle remembers
// the very entry the label names now, not just the label.
Window::Window(std::shared_ptr<AppState> state, std::string label)
    : state_(std::move(state)), label_(std::move(label)), entry_(state_->find_window(label_)) {}

namespace {

// Runs `op` on the window's entry on the main thread; a window that has
// gone answers "window not found", also when its label now names another.
template <class Op>
auto on_window(const std::shared_ptr<AppState>& state, const std::string& label,
               const std::weak_ptr<WindowEntry>& handle, Op op)
    -> std::invoke_result_t<Op&, WindowEntry&> {
  return run_on_main(state->main_thread, [&]() -> std::invoke_result_t<Op&, WindowEntry&> {
    const auto entry = state->find_window(label);
    // If "main" was closed and another "main" built since, the label finds the new entry while the
    // old handle's weak pointer is empty or gives the old one; they differ, and the new window is
    // left alone. `entry` then keeps the object alive while `op` runs, even if `op` makes the
    // window go.
    if (!entry || entry != handle.lock()) return std::unexpected(std::string("window not found"));
    return op(*entry);
  });
}

}  // namespace

Done Window::show() const {
  return on_window(state_, label_, entry_, [](WindowEntry& e) -> Done {
    gtk_widget_show(GTK_WIDGET(e.window));
    return {};
  });
}

Done Window::set_focus() const {
  return on_window(state_, label_, entry_, [](WindowEntry& e) -> Done {
    // Presenting also shows a hidden window and raises it. The window manager has the last word on
    // the focus, so success means that it was asked for. The grab then directs the keyboard to the
    // page within the window.
    gtk_window_present_with_time(e.window, GDK_CURRENT_TIME);
    gtk_widget_grab_focus(GTK_WIDGET(e.webview));
    return {};
  });
}

// Goes through on_delete, so CloseRequested handlers run before Destroyed ones. GTK sends the
// delete event later from the main loop: the window still exists when this returns.
Done Window::close() const {
  return on_window(state_, label_, entry_, [](WindowEntry& e) -> Done {
    gtk_window_close(e.window);  // as a close by the user
    return {};
  });
}

// A request to the window manager, which may carry it out later; center() waits for the resulting
// state change.
Done Window::set_fullscreen(bool on) const {
  return on_window(state_, label_, entry_, [on](WindowEntry& e) -> Done {
    on ? gtk_window_fullscreen(e.window) : gtk_window_unfullscreen(e.window);
    return {};
  });
}

Done Window::maximize() const {
  return on_window(state_, label_, entry_, [](WindowEntry& e) -> Done {
    gtk_window_maximize(e.window);
    return {};
  });
}

Done Window::unmaximize() const {
  return on_window(state_, label_, entry_, [](WindowEntry& e) -> Done {
    gtk_window_unmaximize(e.window);
    return {};
  });
}

Done Window::set_size(LogicalSize size) const {
  return on_window(state_, label_, entry_, [size](WindowEntry& e) -> Done {
    // With a minimum of 400 x 300, asking for 320 x 480 records and requests 400 x 480. If 320
    // were recorded, centre_if_settled would wait for a width that GTK never gives.
    const int width = std::max(pixels(size.width), e.min_width);
    const int height = std::max(pixels(size.height), e.min_height);
    e.asked_size = {width, height};
    gtk_window_resize(e.window, width, height);
    return {};
  });
}

namespace {

// Moves the window's frame to the middle of its monitor's work area for a
// window of `width` x `height`.
void move_to_centre(GtkWindow* window, int width, int height) {
  // The window must be realized, or there is no surface to ask; center() checks this before it
  // comes here or sets up a wait.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // The area's own origin counts, as on a second monitor or below a panel. For an area at (0, 30)
  // of 1920 x 1050 and a window of 800 x 600, x is 0 + 1120 / 2 = 560 and y is 30 + 450 / 2 = 255.
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

// A resize or the way out of full screen or maximised may still be pending:
// the window is centred once it is neither and has the size asked for.
bool centre_if_settled(GtkWindow* window, WindowEntry& entry) {
  const GdkWindowState state = gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window)));
  if (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) return false;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  // Without a size asked for, the present size is taken as settled. With 800 x 600 asked for and
  // 640 x 480 still in place, the answer is false and the wait goes on.
  if (entry.asked_size && *entry.asked_size != std::pair{width, height}) return false;
  // Forgotten once reached: if the user resizes the window later, the next center() must not wait
  // for this old size.
  entry.asked_size.reset();
  move_to_centre(window, width, height);
  return true;
}

gboolean centre_on_configure(GtkWidget* widget, GdkEvent*, gpointer entry);

void stop_waiting_to_centre(GtkWidget* widget) {
  // Matched by function alone, so one call drops the connections to both signals, whichever of
  // them fired, and with them their references to the entry. With nothing connected it does
  // nothing.
  g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(centre_on_configure), nullptr);
}

// For "configure-event" and "window-state-event" alike; `entry` is a
// std::shared_ptr<WindowEntry> of the connection.
gboolean centre_on_configure(GtkWidget* widget, GdkEvent*, gpointer entry) {
  if (centre_if_settled(GTK_WINDOW(widget), **static_cast<std::shared_ptr<WindowEntry>*>(entry))) {
    stop_waiting_to_centre(widget);
  }
  // FALSE on both paths, so GTK still handles the size or state change itself.
  return FALSE;
}

// The connection owns a shared pointer of its own, deleted when it is disconnected or the window
// goes, so the handler's entry stays valid for as long as the wait lasts.
void wait_to_centre(const std::shared_ptr<WindowEntry>& entry, const char* signal) {
  g_signal_connect_data(
      entry->window, signal, G_CALLBACK(centre_on_configure),
      new std::shared_ptr<WindowEntry>(entry),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<WindowEntry>*>(data); },
      GConnectFlags{});
}

}  // namespace

Done Window::center() const {
  return on_window(state_, label_, entry_, [this](WindowEntry& e) -> Done {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(e.window));
    if (!surface) {  // not shown yet: centre when it is
      gtk_window_set_position(e.window, GTK_WIN_POS_CENTER);
      return {};
    }
    if (!gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface)) {
      return std::unexpected(std::string("the window is on no monitor"));
    }
    // Ends the wait of an earlier call, so repeated calls do not pile up handlers.
    stop_waiting_to_centre(GTK_WIDGET(e.window));
    // Tried at once, because a window that is already settled may get no further event to wait
    // for.
    if (centre_if_settled(e.window, e)) return {};
    // Not null: on_window has just compared this handle with the live entry and holds that entry
    // during the call.
    const auto entry = entry_.lock();
    // Both signals are needed: one reports a new size, the other the way out of maximised or full
    // screen, and either may come last.
    wait_to_centre(entry, "configure-event");
    wait_to_centre(entry, "window-state-event");
    return {};
  });
}

Done Window::set_decorations(bool on) const {
  return on_window(state_, label_, entry_, [on](WindowEntry& e) -> Done {
    gtk_window_set_decorated(e.window, on);
    return {};
  });
}

// Success means that the load was started. Until it commits, url() goes on giving the address of
// the document still shown.
Done Window::navigate(const std::string& url) const {
  return on_window(state_, label_, entry_, [&url](WindowEntry& e) -> Done {
    webkit_web_view_load_uri(e.webview, url.c_str());
    return {};
  });
}

std::expected<std::string, std::string> Window::url() const {
  return on_window(
      state_, label_, entry_,
      [](WindowEntry& e) -> std::expected<std::string, std::string> { return e.committed_url; });
}

// The view belongs to its window: a routine that keeps the pointer beyond the call needs a GObject
// reference of its own.
Done Window::with_webview(std::function<void(WebKitWebView*)> routine) const {
  return on_window(state_, label_, entry_, [&routine](WindowEntry& e) -> Done {
    routine(e.webview);
    return {};
  });
}

// The list has no lock, as it is changed here and read in notify on the main thread. Handlers are
// called in the order they were added and stay until the entry goes.
Done Window::on_event(std::function<void(WindowEvent)> handler) const {
  return on_window(state_, label_, entry_, [&handler](WindowEntry& e) -> Done {
    e.handlers.push_back(std::move(handler));
    return {};
  });
}

}  // namespace vessel
