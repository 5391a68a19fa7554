// A small application on the framework, run by the page tests as a real
// process: `vessel_test_app <scenario> <exit code>`. Each scenario's page
// sets window.__results; the app prints it as one "RESULTS {json}" line on
// standard output and then exits with the given code.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "call_requests.h"
#include "vessel/app.h"
#include "vessel/invoke.h"
#include "vessel/runtime.h"

namespace {

using vessel::Json;

// The local test pages, read from the source folder.
class FolderAssets : public vessel::AssetTable {
 public:
  // The request path is appended as text and brings its own leading slash; joining with the path
  // operator would let such an absolute path replace the folder. A missing file, a directory or a
  // path with ".." in it gives nullopt.
  std::optional<std::string> get(std::string_view path) const override {
    const std::filesystem::path file_path =
        std::string(VESSEL_TEST_PAGES) + "/local" + std::string(path);
    // The test is on the plain substring, so a name such as "a..b" is turned down as well.
    if (path.find("..") != std::string_view::npos || !std::filesystem::is_regular_file(file_path)) {
      return std::nullopt;
    }
    std::ifstream file(file_path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
};

// Every command the pages call, granted to local pages in "main" and "second".
vessel::PermissionState test_grants() {
  vessel::PermissionState permissions;
  permissions.has_app_manifest = true;
  // "no_such_command" is granted although handle() does not know it, so its answer comes from the
  // command lookup and not from the permission check.
  for (const char* key : {"echo",
                          "fail",
                          "no_such_command",
                          "text_arg",
                          "bytes",
                          "later",
                          "drop",
                          "manage",
                          "emit",
                          "window_ops",
                          "plugin:tray|new",
                          "throw",
                          "throw_in_task",
                          "throw_in_task_unanswered",
                          "ipc_requests",
                          "caller",
                          "committed_url",
                          "window_guards",
                          "stale_token",
                          "plugin:webview|internal_toggle_devtools",
                          "plugin:event|listen",
                          "plugin:event|unlisten",
                          "plugin:event|emit",
                          "plugin:event|emit_to"}) {
    // A fresh grant is made for each key, because the one built here is moved into the table at
    // the end of the round.
    vessel::CommandGrant grant{vessel::LocalContext{}, {}, {}, std::nullopt};
    // The "guest" label is left out on purpose of this list's effect: the guest scenario's window
    // gets no grant from here.
    for (const char* label : {"main", "second"})
      grant.windows.push_back(*vessel::Glob::compile(label));
    permissions.grants[key].push_back(std::move(grant));
  }
  return permissions;
}

// Both outcomes set window.__results, so the run ends with a report whether the call is answered
// or refused.
constexpr const char* kRemotePage = R"(<script>
  window.__VESSEL__.core.invoke("echo", {}).then(
      (ok) => { window.__results = { ok }; }, (err) => { window.__results = { err }; });
</script>)";

// Turns an expected into an answer: the value resolves the call, and the error text rejects it.
void settle(vessel::Invoke& call, std::expected<Json, std::string> result) {
  if (result) {
    call.reply.resolve(*result);
  } else {
    call.reply.reject(result.error());
  }
}

// The events a window's handler saw, by name, in order.
class EventLog {
 public:
  void record(vessel::WindowEvent event) {
    // The event's numeric value is the index, so the names must stand in the order of WindowEvent,
    // and a new enumerator needs its name at the same position.
    static constexpr const char* kNames[] = {"Focused", "Unfocused", "CloseRequested", "Destroyed"};
    // Events are recorded from the window's handler while a worker thread reads the log, so both
    // sides take the mutex.
    std::lock_guard lock(mutex_);
    names_.push_back(kNames[static_cast<int>(event)]);
  }
  Json names() const {
    std::lock_guard lock(mutex_);
    // The names are converted to a new Json value while the lock is held, so the caller gets a
    // snapshot that later events do not change.
    return names_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
};

GtkWindow* toplevel(WebKitWebView* view) {
  return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

// Reads something of a window's GtkWindow on the main thread.
template <class F>
Json read_window(const vessel::Window& window, F read) {
  // The callback writes to this local by reference, so the code relies on with_webview having run
  // it before it returns. If the window cannot be reached, the answer stays null.
  Json value;
  (void)window.with_webview([&](WebKitWebView* view) { value = read(toplevel(view)); });
  return value;
}

Json size_of(GtkWindow* window) {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  return {width, height};
}

// The window manager answers in its own time: reads `read` until it gives
// `expected`, for up to 15 s, and answers the last reading.
Json eventually(const std::function<Json()>& read, const Json& expected) {
  // Must run off the main thread: it sleeps between readings, and the main loop has to stay free
  // to make the change that is waited for. The steady clock keeps the limit independent of changes
  // to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // The first reading comes before the first sleep, so a state that already holds costs no wait.
  Json value = read();
  while (value != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    value = read();
  }
  // After a timeout this is the value really seen, so a failed expectation shows in the results as
  // what the window had instead.
  return value;
}

bool is_fullscreen(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // A widget that is not realized has no GdkWindow yet, and that counts as not fullscreen.
  return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN);
}

bool has_focused(const EventLog& log) {
  const Json names = log.names();
  // Tells whether focus was gained at some time since the handler was added, not whether the
  // window has it now.
  return std::ranges::find(names, Json("Focused")) != names.end();
}

// Window operations as a command task runs them: from a worker thread.
Json window_ops(vessel::AppHandle app) {
  // Each step leaves its outcome under a key of `r`, which goes back to the page as the command's
  // answer. The steps build on each other: "second" has to exist before it is resized, navigated
  // and closed.
  Json r;
  auto main = app.get_window("main");
  vessel::WindowBuilder again;
  again.label = "main";
  again.url = vessel::ExternalUrl{"about:blank"};
  // "main" is already open under this label, so what is kept is the text of the refusal.
  r["duplicate"] = app.build_window(again).error();

  vessel::WindowBuilder builder;
  builder.label = "second";
  builder.url = vessel::AppPage{"index.html"};
  builder.title = "Second";
  builder.inner_size = {500, 400};
  // The minimum lies below the initial 500 by 400, so it does not affect the first size; it comes
  // into play at the resize further down.
  builder.min_inner_size = vessel::LogicalSize{450, 350};
  auto second = app.build_window(builder);
  r["second_built"] = second.has_value();
  // The handler holds its own share of the log, so an event that arrives late still has somewhere
  // to go.
  auto second_events = std::make_shared<EventLog>();
  (void)second->on_event([second_events](vessel::WindowEvent e) { second_events->record(e); });
  auto main_events = std::make_shared<EventLog>();
  (void)main->on_event([main_events](vessel::WindowEvent e) { main_events->record(e); });
  // Polled, since the window manager has the last word on the size and may take a while to settle
  // it.
  r["second_size"] = eventually([&] { return read_window(*second, size_of); }, {500, 400});
  r["second_url"] = second->url().value_or("");
  r["second_title"] = read_window(*second, [](GtkWindow* w) { return gtk_window_get_title(w); });
  // The builder sets no icon, so this shows whether the app's 32 by 32 default reached the window.
  // Without an icon the result is null.
  r["second_icon"] = read_window(*second, [](GtkWindow* w) {
    GdkPixbuf* icon = gtk_window_get_icon(w);
    return icon ? Json{gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon)} : Json();
  });
  (void)second->set_size({100, 100});
  // The window was asked for 100 by 100, which is under its minimum in both directions, so 450 by
  // 350 is the size to wait for.
  r["second_size_below_min"] =
      eventually([&] { return read_window(*second, size_of); }, {450, 350});

  vessel::WindowBuilder hidden;
  hidden.label = "hidden";
  hidden.url = vessel::ExternalUrl{"about:blank"};
  hidden.visible = false;
  auto third = app.build_window(hidden);
  // A gboolean is an int; comparing it with FALSE makes it a bool, so the JSON holds true or false
  // and not a number.
  r["hidden_visible"] = read_window(
      *third, [](GtkWindow* w) { return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE; });
  (void)third->show();
  // The same reading after show(), so the pair tells a window that was built hidden from one that
  // cannot be shown.
  r["shown_visible"] = read_window(
      *third, [](GtkWindow* w) { return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE; });
  (void)third->close();

  r["maximize"] = main->maximize().has_value();
  // maximize() reporting success means the request was made; the state itself follows when the
  // window manager has acted, hence the wait.
  r["maximized"] = eventually(
      [&] {
        return read_window(*main, [](GtkWindow* w) { return gtk_window_is_maximized(w) != FALSE; });
      },
      true);
  (void)main->unmaximize();
  // The window leaves the maximised state first, as its size is the window manager's to decide
  // while it is maximised.
  r["set_size"] = main->set_size({640, 480}).has_value();
  (void)second->set_focus();
  (void)main->set_focus();
  r["main_size"] = eventually([&] { return read_window(*main, size_of); }, {640, 480});
  r["main_url"] = main->url().value_or("");
  // Focus was sent to "second" and then back to "main", so there is a change of focus for this log
  // to record.
  r["main_focused"] = eventually([&] { return has_focused(*main_events); }, true);

  (void)second->set_decorations(false);
  // Read once without waiting, because the decorated setting is a property that GTK keeps itself.
  r["undecorated"] =
      read_window(*second, [](GtkWindow* w) { return gtk_window_get_decorated(w) != FALSE; });
  (void)second->set_decorations(true);
  r["decorated"] =
      read_window(*second, [](GtkWindow* w) { return gtk_window_get_decorated(w) != FALSE; });
  (void)main->set_fullscreen(true);
  // Fullscreen is read from the GDK state, which follows the window manager, so entering and
  // leaving are both waited for.
  r["fullscreen"] = eventually([&] { return read_window(*main, is_fullscreen); }, true);
  (void)main->set_fullscreen(false);
  r["left_fullscreen"] = eventually([&] { return read_window(*main, is_fullscreen); }, false);
  (void)second->navigate("vessel://localhost/sub.html");
  // The address changes when the new document commits, some time after navigate() has returned.
  r["navigated"] =
      eventually([&] { return Json(second->url().value_or("")); }, "vessel://localhost/sub.html");

  r["close"] = second->close().has_value();
  // Closing also finishes later. False is the good outcome here: the label no longer finds a
  // window.
  r["second_exists_after_close"] =
      eventually([&] { return app.get_window("second").has_value(); }, false);
  // Read after the window has gone from the app, so that the events of its closing are in the log.
  r["second_events"] = second_events->names();
  // The handle outlives its window, and using it then must give an error and not a crash.
  r["gone_show"] = second->show().error();
  return r;
}

// Runs `body` as an async function in the framework's own script world of
// `window`'s page, as only the application itself can, and waits for the
// string it gives. Runs on a worker thread.
std::string in_framework_world(const vessel::Window& window, const std::string& body) {
  using Answer = std::promise<std::string>;
  // The wait below may give up before WebKit calls back, so the callback shares ownership of the
  // promise and a late answer still finds it alive.
  auto answer = std::make_shared<Answer>();
  auto future = answer->get_future();
  (void)window.with_webview([&body, answer](WebKitWebView* view) {
    // WebKit treats the text as the body of an async function, which is why the scripts may use
    // `await` and `return`. The "vessel" argument names the script world they run in.
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, "vessel", nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // Takes back the heap copy of the shared pointer that was passed as user data, so it is
          // freed on leaving the callback.
          std::unique_ptr<std::shared_ptr<Answer>> held(
              static_cast<std::shared_ptr<Answer>*>(data));
          g_autoptr(GError) error = nullptr;
          g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, &error);
          // A result that is not a string leaves this null, and the promise then gets a text that
          // starts with "error: ". The waiting thread is thus answered on failure too.
          g_autofree char* text =
              value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
          (*held)->set_value(text ? text
                                  : std::string("error: ") + (error ? error->message : "no text"));
        },
        new std::shared_ptr<Answer>(answer));
  });
  // This blocks the calling thread while the main loop delivers the answer, so calling it on the
  // main thread would hold up the very callback it waits for.
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return "timeout";
  return future.get();
}

// In the framework's world: the bootstrap asks for a new token and makes one
// call, through a fetch that notes the key and the token it sees.
constexpr const char* kCatchToken = R"(
  const original = fetch;
  let caught = null;
  fetch = function (url, init) {
    return original(url, init).then(function (response) {
      if (!String(url).endsWith("/token")) return response;
      return response.clone().json().then(function (token) {
        caught = {key: init.headers["Vessel-Invoke-Key"], token: token};
        return response;
      });
    });
  };
  dispatchEvent(new PageTransitionEvent("pageshow", {persisted: true}));
  const answered = new Promise(function (resolve) {
    document.addEventListener("vessel-ipc-answer", function (event) {
      if (event.detail.startsWith("probe ")) resolve(event.detail);
    });
  });
  document.dispatchEvent(new CustomEvent("vessel-ipc-call",
                                         {detail: 'probe "echo"{}', cancelable: true}));
  await answered;
  fetch = original;
  return JSON.stringify(caught);
)";

// How long a call in the framework's world is watched for its answer.
constexpr int kAnswerDue = 15000;
// calls_with waits for its two calls in turn, so with no answer to either it takes about 3 s, well
// inside the 20 s of in_framework_world.
constexpr int kNoAnswer = 1500;

// In the framework's world: a call message and a call request with `key` and
// `token`, each its answer or "pending" after `wait_ms`: long where an answer
// is due (a loaded machine is slow to give it), short where none may come.
std::string calls_with(const Json& caught, int wait_ms) {
  // dump() writes the values as quoted and escaped JSON, which can stand in the script as
  // literals. The two calls carry {"a":1} and {"a":2}, so their answers can be told apart.
  return "const key = " + caught["key"].dump() + "; const token = " + caught["token"].dump() +
         "; const wait = " + std::to_string(wait_ms) + R"(;
  const within = (promise) => Promise.race([
    promise, new Promise((done) => setTimeout(() => done("pending"), wait))]);
  const message = await within(
      window.webkit.messageHandlers.vessel.postMessage(token + '"echo"{"a":1}'));
  const request = await within(fetch("vessel-ipc://localhost/call/echo", {
    method: "POST", body: '{"a":2}',
    headers: {"Vessel-Invoke-Key": key, "Vessel-Token": token, "Content-Type": "application/json"},
  }).then((response) => response.text()));
  return JSON.stringify([message, request]);
)";
}

// In the framework's world: a sandboxed frame of the page, handed the
// document's key and token, makes a call request with them.
std::string call_from_frame(const Json& caught) {
  // The frame has scripts but not the page's origin, so it gets the values by message: it posts
  // "ready", is sent the pair, and its next message is the outcome. That is the response text,
  // "pending" or "failed". The inner closing tag is written with a backslash so that it does not
  // end a script early.
  return "const key = " + caught["key"].dump() + "; const token = " + caught["token"].dump() +
         R"JS(;
  const frame = document.createElement("iframe");
  frame.sandbox = "allow-scripts";
  frame.srcdoc = `<script>
    onmessage = async (event) => {
      const [key, token] = event.data;
      const within = (promise) => Promise.race([
        promise, new Promise((done) => setTimeout(() => done("pending"), 1500))]);
      parent.postMessage(await within(fetch("vessel-ipc://localhost/call/echo", {
        method: "POST", body: "{}",
        headers: {"Vessel-Invoke-Key": key, "Vessel-Token": token,
                  "Content-Type": "application/json"},
      }).then((response) => response.text(), (error) => "failed")), "*");
    };
    parent.postMessage("ready", "*");
  <\/script>`;
  const answered = new Promise((resolve) => {
    addEventListener("message", (event) => {
      if (event.data === "ready") frame.contentWindow.postMessage([key, token], "*");
      else resolve(event.data);
    });
  });
  document.body.appendChild(frame);
  const answer = await answered;
  frame.remove();
  return JSON.stringify(answer);
)JS";
}

// A document's token after the main frame's next commit, from the
// framework's own world of the new document: worthless there, while the new
// document's own works. Runs on a worker thread.
Json stale_token(vessel::AppHandle app) {
  vessel::WindowBuilder builder;
  builder.label = "second";
  builder.url = vessel::AppPage{"sub.html"};
  builder.focused = false;
  auto window = app.build_window(builder);
  // Without a window there is nothing to try, so the error text itself becomes the command's
  // answer.
  if (!window) return window.error();
  // Ready state and address are read in one script and compared as one string, so the old
  // document's "complete" cannot be taken for the new one's.
  const auto loaded = [&](const std::string& address) {
    return eventually(
        [&] {
          return Json(
              in_framework_world(*window, "return document.readyState + ' ' + location.href;"));
        },
        "complete " + address);
  };
  Json r;
  r["first_loaded"] = loaded("vessel://localhost/sub.html");
  // Parsing does not throw here: "timeout" or an "error: " text gives a discarded value, which the
  // is_object() checks below turn away.
  const auto in_world = [&](const std::string& body) {
    return Json::parse(in_framework_world(*window, body), nullptr, false);
  };
  // The script puts the original fetch back before it returns, so the calls made afterwards do not
  // pass through the wrapper. If no token was seen it gives null, which is not an object either.
  const Json first = in_world(kCatchToken);
  r["first_caught"] = first.is_object();
  if (first.is_object()) {
    // Shows that the pair works in its own document; without this, silence in the next document
    // would prove nothing.
    r["first_document"] = in_world(calls_with(first, kAnswerDue));
    r["from_frame"] = in_world(call_from_frame(first));
    (void)window->navigate("vessel://localhost/sub.html?next");
    // The page is the same but for its query, which gives the new document an address that the
    // wait can tell from the first.
    r["next_loaded"] = loaded("vessel://localhost/sub.html?next");
    // The old pair is tried from the new document, where no answer is expected, so the short wait
    // is enough.
    r["in_next_document"] = in_world(calls_with(first, kNoAnswer));
    const Json next = in_world(kCatchToken);
    // The new document's own pair has to work, which shows that the silence above is due to the
    // old token and not to a broken page.
    if (next.is_object()) r["own_in_next_document"] = in_world(calls_with(next, kAnswerDue));
  }
  (void)window->close();
  return r;
}

// A window handle and its label, checked where a window's address and its
// label's owner may change. Runs on a worker thread.
Json window_guards(vessel::AppHandle app) {
  Json r;
  vessel::WindowBuilder unnamed;
  unnamed.url = vessel::ExternalUrl{"about:blank"};
  // No label was set on this builder, and the text of the refusal is kept.
  r["empty_label"] = app.build_window(unnamed).error();

  vessel::WindowBuilder builder;
  builder.label = "probe";
  builder.url = vessel::AppPage{"index.html"};
  builder.focused = false;
  auto first = app.build_window(builder);
  // Two handlers are added, the first of which throws. The log belongs to the second, so it shows
  // whether events still reach a handler after another one has failed.
  auto seen = std::make_shared<EventLog>();
  (void)first->on_event([](vessel::WindowEvent) { throw std::runtime_error("handler fails"); });
  (void)first->on_event([seen](vessel::WindowEvent e) { seen->record(e); });
  r["loaded"] =
      eventually([&] { return Json(first->url().value_or("")); }, "vessel://localhost/index.html");
  // A navigation asked for and read in one turn of the main loop: nothing
  // has committed yet, so the address is still the old document's.
  (void)first->with_webview([&](WebKitWebView*) {
    (void)first->navigate("vessel://localhost/sub.html");
    r["while_leaving"] = first->url().value_or("");
  });
  // Once the main loop runs again the navigation can commit, and the same handle then gives the
  // new address.
  r["after_commit"] =
      eventually([&] { return Json(first->url().value_or("")); }, "vessel://localhost/sub.html");

  (void)first->close();
  // The label has to be free before the next window can take it, so the build below must come
  // after this wait.
  r["gone"] = eventually([&] { return app.get_window("probe").has_value(); }, false);
  r["events_after_a_failing_handler"] = seen->names();
  // The new window has the same label as the closed one, so a handle that found its window by
  // label alone would reach the wrong one.
  auto second = app.build_window(builder);
  const auto old_handle = first->url();
  // The prefix keeps an address that was reached apart from an error text, as both end up as
  // strings under one key.
  r["old_handle"] = old_handle ? "reached " + *old_handle : old_handle.error();
  r["new_handle"] = second->show().has_value();
  (void)second->close();
  return r;
}

// Returns true when the command is known, even if its answer comes later, and false otherwise.
// Tasks capture copies of the reply and the app and not `call`, a reference that may no longer be
// valid once the handler has returned.
bool handle(vessel::Invoke& call) {
  const auto& name = call.command;
  if (name == "echo") {
    // Expects a JSON body; std::get throws std::bad_variant_access if the call brought bytes.
    call.reply.resolve(std::get<Json>(call.body));
  } else if (name == "fail") {
    call.reply.reject("it failed");
  } else if (name == "text_arg") {
    auto text = vessel::arg<std::string>(call, "text");
    settle(call,
           text ? std::expected<Json, std::string>(Json(*text)) : std::unexpected(text.error()));
  } else if (name == "bytes") {
    // get_if gives null for a JSON body, so such a call is rejected and does not throw.
    const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&call.body);
    bytes ? call.reply.resolve(*bytes) : call.reply.reject("not a bytes payload");
  } else if (name == "later") {
    call.app.runtime().spawn([reply = call.reply] {
      // The pause makes it likely that the handler has long returned when the answer is given.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      reply.resolve("from a worker");
    });
  } else if (name == "drop") {
    // Taken, never answered.
  } else if (name == "manage") {
    // Both values are of type int and so compete for the same place. The answer holds the two
    // results and the value found afterwards, which shows which one was kept.
    const bool first = call.app.manage(std::make_shared<int>(1));
    const bool second = call.app.manage(std::make_shared<int>(2));
    call.reply.resolve({first, second, *call.app.state<int>()});
  } else if (name == "emit") {
    auto event = vessel::arg<std::string>(call, "event");
    auto payload = vessel::arg<std::string>(call, "payload");
    // The sending runs as a task, and its outcome settles the call: null when the event was sent,
    // the error text when it was not.
    call.app.runtime().spawn([app = call.app, reply = call.reply, event, payload] {
      auto sent = app.emit(*event, *payload);
      sent ? reply.resolve(nullptr) : reply.reject(sent.error());
    });
  } else if (name == "throw") {
    // The exception leaves the handler before the reply is used, so what the page gets is up to
    // the code that called the handler.
    throw std::runtime_error("a handler that throws");
  } else if (name == "throw_in_task") {
    call.app.runtime().spawn([reply = call.reply] {
      // The answer goes out before the throw, so the page has a result whatever then becomes of
      // the task.
      reply.resolve("answered, then threw");
      throw std::runtime_error("a task that throws");
    });
  } else if (name == "throw_in_task_unanswered") {
    call.app.runtime().spawn(
        [reply = call.reply] { throw std::runtime_error("a task that throws before it answers"); });
  } else if (name == "ipc_requests") {
    // The counter is attached to the view in the "ipc" scenario alone, so the number is of use to
    // that page.
    call.reply.resolve(vessel_test::call_requests_seen());
  } else if (name == "caller") {
    call.reply.resolve({{"local", call.source.local},
                        {"page_url", call.source.page_url},
                        {"window_label", call.source.window_label}});
  } else if (name == "committed_url") {
    auto window = call.window();
    // An empty string stands both for a window that is gone and for an address that cannot be
    // read.
    call.reply.resolve(window ? window->url().value_or("") : "");
  } else if (name == "stale_token") {
    // This command and the two below sleep and wait for the main loop, so they run as tasks; in
    // the handler itself they could block the loop they depend on.
    call.app.runtime().spawn(
        [app = call.app, reply = call.reply] { reply.resolve(stale_token(app)); });
  } else if (name == "window_guards") {
    call.app.runtime().spawn(
        [app = call.app, reply = call.reply] { reply.resolve(window_guards(app)); });
  } else if (name == "window_ops") {
    call.app.runtime().spawn(
        [app = call.app, reply = call.reply] { reply.resolve(window_ops(app)); });
  } else {
    // The granted "no_such_command" ends up here, and false tells the caller that there is no such
    // command.
    return false;
  }
  return true;
}

// Polls the main window's page for window.__results, prints it, exits.
void report_when_done(vessel::AppHandle app, std::string label, int exit_code) {
  struct Poll {
    vessel::AppHandle app;
    std::string label;
    int exit_code;
    // Evaluations are asynchronous, so a second may be under way when the first brings the
    // results; this flag keeps the line from being printed twice. It is used in main loop
    // callbacks, so it needs no lock.
    bool reported = false;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 100,
      [](gpointer data) -> gboolean {
        auto& poll = *static_cast<Poll*>(data);
        auto main = poll.app.get_window(poll.label);
        // A window that cannot be found is no reason to stop; the next tick looks again.
        if (!main) return G_SOURCE_CONTINUE;
        (void)main->with_webview([&poll](WebKitWebView* view) {
          // JSON.stringify(undefined) is not a string, so unset results are turned into null
          // first. A page that sets its results to null therefore counts as not finished.
          webkit_web_view_evaluate_javascript(
              view, "JSON.stringify(window.__results === undefined ? null : window.__results)", -1,
              nullptr, nullptr, nullptr,
              [](GObject* source, GAsyncResult* result, gpointer user) {
                auto& p = *static_cast<Poll*>(user);
                g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(source), result, nullptr);
                // A failed evaluation, such as one cut off by a navigation, is passed over, and
                // the next tick asks again.
                if (!value || !jsc_value_is_string(value)) return;
                g_autofree char* text = jsc_value_to_string(value);
                if (p.reported || std::string_view(text) == "null") return;
                p.reported = true;
                std::printf("RESULTS %s\n", text);
                // Standard output is buffered in blocks when it goes to a pipe, so the line is
                // pushed out before the exit begins.
                std::fflush(stdout);
                // As a delayed exit would: from a thread of its own.
                std::thread([app = p.app, code = p.exit_code] { app.exit(code); }).detach();
              },
              &poll);
        });
        // The timer keeps running after the report as well. Removing it would call the destroy
        // function at the end and free the Poll, while an evaluation still under way holds a
        // pointer to it.
        return G_SOURCE_CONTINUE;
      },
      new Poll{std::move(app), std::move(label), exit_code},
      [](gpointer data) { delete static_cast<Poll*>(data); });
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the scenario is empty, which shows index.html, and the exit code is 0.
  const std::string scenario = argc > 1 ? argv[1] : "";
  const int exit_code = argc > 2 ? std::atoi(argv[2]) : 0;

  vessel::AppContext context;
  // Static storage keeps the 32 * 32 * 4 = 4096 bytes alive for the whole run, whether or not the
  // icon makes a copy of them.
  static std::array<std::uint8_t, 32 * 32 * 4> icon_pixels;
  icon_pixels.fill(0xc0);
  context.default_icon = {32, 32, icon_pixels};
  context.assets = std::make_unique<FolderAssets>();
  context.permissions = test_grants();
  // The order matters: the second script looks for the object that the first should have made, and
  // it creates the __order list that the window's own script pushes to.
  context.global_scripts = {vessel::global_api_script(),
                            "window.__order = ['global:' + typeof window.__VESSEL__];"};

  vessel::Builder builder;
  builder.invoke_handler(handle);
  builder.setup([scenario, exit_code](vessel::AppHandle app) -> std::expected<void, std::string> {
    // Both failing scenarios leave before a window is built, one by returning an error and one by
    // throwing.
    if (scenario == "failing-setup") return std::unexpected(std::string("no window today"));
    if (scenario == "throwing-setup") throw std::runtime_error("thrown in setup");
    vessel::WindowBuilder main;
    // test_grants() names "main" and "second", so under the label "guest" the page's calls have no
    // grant to rely on.
    main.label = scenario == "guest" ? "guest" : "main";
    main.title = "vessel test";
    main.inner_size = {900, 700};
    main.initialization_scripts = {
        "window.__order.push('window:' + typeof window.__VESSEL__);",
        // A call at document start, maybe before the framework's script world has listened.
        "window.__early = window.__VESSEL__.core.invoke('echo', {early: true});"};
    // The remote scenario starts blank because its document is loaded by hand below. A scenario
    // not listed here, such as "close-last", gets index.html.
    main.url = scenario == "remote"    ? vessel::WebviewUrl(vessel::ExternalUrl{"about:blank"})
               : scenario == "ipc"     ? vessel::WebviewUrl(vessel::AppPage{"ipc.html"})
               : scenario == "guest"   ? vessel::WebviewUrl(vessel::AppPage{"call.html"})
               : scenario == "guarded" ? vessel::WebviewUrl(vessel::AppPage{"guarded.html"})
                                       : vessel::WebviewUrl(vessel::AppPage{"index.html"});
    auto window = app.build_window(main);
    if (!window) return std::unexpected(window.error());
    if (scenario == "remote") {
      // A document that the app scheme did not serve: its calls are remote.
      (void)window->with_webview([](WebKitWebView* view) {
        // The markup is passed in directly, and the address is the one the document goes by, so
        // nothing is fetched from it.
        webkit_web_view_load_alternate_html(view, kRemotePage, "https://example.com/test", nullptr);
      });
    }
    if (scenario == "ipc") {
      (void)window->with_webview(vessel_test::count_call_requests);
    }
    if (scenario == "close-last") {
      // No report: closing the only window ends the run by itself.
      app.runtime().spawn([window = *window] {
        // Gives the window half a second to come up, so the close is that of a running app.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        (void)window.close();
      });
      // Returning here skips the report, so the exit code from the command line is not used in
      // this scenario.
      return {};
    }
    // The label is passed on because the guest scenario's window is not called "main".
    report_when_done(app, main.label, exit_code);
    return {};
  });

  auto app = builder.build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().c_str());
    return 1;
  }
  // For the other scenarios the run ends through app.exit() in report_when_done, with the code
  // given. If run() returns, main ends with 0.
  app->run();
}
