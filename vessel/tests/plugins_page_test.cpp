// The built-in plugins from a real page. This test process is itself an
// application on the framework, under an X server of its own with openbox:
// its page drives every plugin through the page API, asks the application's
// test commands what GTK says, and leaves everything it saw in
// window.__results, which the tests below then read.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "plugins/plugin.h"
#include "vessel/app.h"
#include "vessel/invoke.h"
#include "vessel/runtime.h"

namespace {

using vessel::Json;
namespace fs = std::filesystem;

// The context takes this as its identifier, make_home puts the image fixtures in a cache folder of
// this name, and the path tests build their expected folders from it. The three have to agree, so
// they share the constant.
constexpr const char* kIdentifier = "org.example.sample";

// Null until ResultWatch::finish stores the page's object here, which it does just before
// RUN_ALL_TESTS. The tests read this one value and change nothing in it.
Json& results() {
  static Json page_results;
  return page_results;
}

// A part that the page never wrote reads as null, so the test on it fails while the others still
// run. The contains check matters because results() is not const: indexing it with an absent key
// would add that key.
const Json& result(const char* part) {
  static const Json none;
  return results().contains(part) ? results()[part] : none;
}

// The shape in which the page records a settled call: a resolved value under "ok" or a rejection's
// text under "err". For example ok(nullptr) is {"ok": null}, which tells a call that answered
// nothing from a part that is missing.
Json ok(Json value) {
  return {{"ok", std::move(value)}};
}

Json err(const std::string& text) {
  return {{"err", text}};
}

// Children end with this process: no X server outlives a test run.
void end_with_parent(gpointer) {
  // This runs in the child between fork and exec, and the setting survives the exec. The kernel
  // ties the signal to the thread that forked, so start_desktop belongs on the main thread:
  // spawned from a worker, the child would be ended as soon as that worker finished.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// GLib wants a list that ends in null, hence the copy. The caller owns the returned process; null
// means that the program could not be started, and the reason is dropped.
GSubprocess* spawn(GSubprocessLauncher* launcher, std::initializer_list<const char*> argv) {
  std::vector<const char*> args(argv);
  args.push_back(nullptr);
  return g_subprocess_launcher_spawnv(launcher, args.data(), nullptr);
}

// Xvfb on a display that it picks, with openbox; DISPLAY names it.
bool start_desktop() {
  // This has to run before GTK starts and before there are other threads, since it sets DISPLAY in
  // this process's own environment.
  int fds[2];
  if (pipe(fds) != 0) return false;
  g_autoptr(GSubprocessLauncher) launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_set_child_setup(launcher, end_with_parent, nullptr, nullptr);
  // The launcher owns the writing end from here on and gives it to the child as descriptor 3, the
  // number that -displayfd names below.
  g_subprocess_launcher_take_fd(launcher, fds[1], 3);
  // With -displayfd, Xvfb looks for a free display itself and writes its number and a newline once
  // it can be used. Test runs side by side therefore do not collide, and reading the number
  // doubles as waiting for the server.
  g_autoptr(GSubprocess) xvfb = spawn(
      launcher, {"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
  g_clear_object(&launcher);  // closes our end of the pipe's writing side
  std::string number;
  // One byte at a time up to the newline: "99\n" gives the number 99 and the display ":99". If
  // Xvfb ends without writing, read returns 0, because this process no longer holds the writing
  // end open, and the empty number is reported as failure.
  char c;
  while (xvfb && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return false;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  // A launcher copies the environment when it is created, so the one for openbox is made after
  // DISPLAY has been set.
  g_autoptr(GSubprocessLauncher) wm_launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_set_child_setup(wm_launcher, end_with_parent, nullptr, nullptr);
  g_autoptr(GSubprocess) openbox = spawn(wm_launcher, {"openbox"});
  // Nothing reports when openbox is ready, so this gives it half a second to take over the
  // display. The return value then says only that the process was started.
  g_usleep(500 * 1000);
  return openbox != nullptr;
}

// A home of its own with the desktop's folders, and an image for from_path.
fs::path make_home() {
  // mkdtemp replaces the X characters in place, so the pattern must be a writable string that ends
  // in exactly six of them.
  std::string pattern = (fs::temp_directory_path() / "vessel-plugins-XXXXXX").string();
  const fs::path home = mkdtemp(pattern.data());
  for (const char* folder : {"config", "data", "cache", "run"})
    fs::create_directories(home / folder);
  // The XDG rules want the runtime folder to be open to its owner alone, whatever the umask made
  // of it.
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  // GLib looks up the user's folders once and remembers them, so these variables have to be set
  // before the application is built.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  // $HOME is written out as it stands and expanded by whoever reads the file. Music and downloads
  // are named and templates are not: the path test expects the first two to resolve and the
  // template folder to be refused.
  std::ofstream(home / "config" / "user-dirs.dirs")
      << "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  fs::create_directories(home / "cache" / kIdentifier);
  // Three channels without alpha, 4 by 3 pixels. The fill colour is read as red, green, blue,
  // alpha, and its last byte has no effect here. The image test expects 4 by 3 and a first pixel
  // of 0, 0, 255, 255, so the reader must add the opaque alpha itself.
  g_autoptr(GdkPixbuf) blue = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 3);
  gdk_pixbuf_fill(blue, 0x0000ffff);
  gdk_pixbuf_save(blue, (home / "cache" / kIdentifier / "fixture.png").c_str(), "png", nullptr,
                  nullptr);
  // Opening a FIFO for reading waits until somebody opens it for writing. A loader that simply
  // opened this path would hang, where the image test expects a refusal.
  mkfifo((home / "cache" / kIdentifier / "fifo.png").c_str(), 0600);  // never written
  // Fewer than a hundred bytes that ask for 900,000,000 pixels, far past the limit of 16,777,216
  // that the image test names. The file's size alone would not give it away.
  std::ofstream(home / "cache" / kIdentifier / "huge.svg")
      << R"(<svg xmlns="http://www.w3.org/2000/svg" width="30000" height="30000"/>)";
  return home;
}

// The local test pages, read from the source folder.
class PageFolder : public vessel::AssetTable {
 public:
  // The path is appended to the folder as it is, so the slash between them has to come from one of
  // the two. Two dots anywhere refuse the path, even inside a file name such as a..b.js. A file
  // that cannot be read counts as no asset.
  std::optional<std::string> get(std::string_view path) const override {
    if (path.find("..") != std::string_view::npos) return std::nullopt;
    const std::string file = std::string(VESSEL_PLUGIN_PAGES) + std::string(path);
    g_autofree char* bytes = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(file.c_str(), &bytes, &size, nullptr)) return std::nullopt;
    // Built with the length, so that bytes after a zero byte are kept.
    return std::string(bytes, size);
  }
};

// The framework's default grants to local pages in "main" and "private-*",
// and the test commands.
vessel::PermissionState grants() {
  // A null plugin name marks the application's own commands, whose keys have no prefix:
  // "gtk_window" as against "plugin:window|title". Some entries are granted although the tests
  // expect them to fail, such as internal_toggle_devtools and the tray commands. The grant lets
  // those calls get past the permission check, so that the answer is "not found" and not "not
  // allowed by ACL".
  static const std::pair<const char*, std::vector<const char*>> kGranted[] = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "vessel_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"}},
      {nullptr,
       {"emit_app_event", "gtk_window", "prefer_dark_theme", "open_second", "close_second",
        "pointer", "menu_bar", "activate_bar_item", "popups", "emit_requests"}},
  };
  vessel::PermissionState permissions;
  permissions.has_app_manifest = true;
  for (const auto& [plugin, commands] : kGranted) {
    for (const char* command : commands) {
      const std::string key = plugin ? "plugin:" + std::string(plugin) + "|" + command : command;
      // A new grant for each command, since it is moved into the table below. The window patterns
      // are the part filled in. "private-*" covers "private-second", the default label of
      // open_second, while a window under a label that matches neither pattern gets refusals,
      // which the tests also look for.
      vessel::CommandGrant grant{vessel::LocalContext{}, {}, {}, std::nullopt};
      for (const char* label : {"main", "private-*"}) {
        // The result is dereferenced unchecked, so the patterns in this list must be ones that
        // compile.
        grant.windows.push_back(*vessel::Glob::compile(label));
      }
      permissions.grants[key].push_back(std::move(grant));
    }
  }
  return permissions;
}

// The callback writes to a local variable by reference, so this relies on with_webview running it
// before it returns. The result stays null if the callback did not run. The pointer is borrowed
// from GTK.
GtkWindow* toplevel(const vessel::Window& window) {
  GtkWindow* found = nullptr;
  (void)window.with_webview([&found](WebKitWebView* view) {
    found = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  });
  return found;
}

// What GTK says of a window: what the window plugin's reads stand for.
Json gtk_window_state(GtkWindow* window) {
  // The size is that of the content without the window manager's frame, and the origin is where
  // that content starts on the screen. They therefore stand beside the plugin's inner size and
  // inner position, not the outer ones. A window with no GdkWindow yet reports an origin of 0, 0.
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  int x = 0;
  int y = 0;
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_get_origin(surface, &x, &y);
  }
  return {{"title", gtk_window_get_title(window)},
          {"size", {width, height}},
          {"origin", {x, y}},
          {"maximized", gtk_window_is_maximized(window) != FALSE},
          {"active", gtk_window_is_active(window) != FALSE}};
}

// Returns an empty string when neither the item nor its box has a text. If the box held several
// labels, the last would win.
std::string label_of(GtkWidget* item) {
  if (const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item)); text && *text) return text;
  // An icon item: its label sits in a box beside the image.
  std::string found;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  if (child && GTK_IS_CONTAINER(child)) {
    g_autoptr(GList) parts = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* part = parts; part; part = part->next) {
      if (GTK_IS_LABEL(part->data)) found = gtk_label_get_text(GTK_LABEL(part->data));
    }
  }
  return found;
}

// GTK has no direct question for an item's key, so this goes from the widget to its accelerator
// closures, from a closure to its group, and from the group to the key. The answer is a name such
// as "<Primary>h", or null for an item without an accelerator.
Json accelerator_of(GtkWidget* item) {
  Json accelerator;
  GList* closures = gtk_widget_list_accel_closures(item);
  for (GList* each = closures; each; each = each->next) {
    auto* closure = static_cast<GClosure*>(each->data);
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
    // The search visits the group's entries and stops at the one whose closure is the wanted one.
    // The closure travels through the data pointer because a lambda with captures could not be
    // passed as a C callback. The key found belongs to the group and is not freed here.
    GtkAccelKey* key = group ? gtk_accel_group_find(
                                   group,
                                   [](GtkAccelKey*, GClosure* c, gpointer wanted) -> gboolean {
                                     return c == wanted;
                                   },
                                   closure)
                             : nullptr;
    if (key) {
      g_autofree char* name = gtk_accelerator_name(key->accel_key, key->accel_mods);
      accelerator = name;
    }
  }
  // Only the list's own cells are the caller's to free; the closures stay with the widget.
  g_list_free(closures);
  return accelerator;
}

// Calls itself for submenus, so the result mirrors the tree. "checked" appears for check items
// alone and "items" where there is a submenu. The menu bar test compares a whole entry, so a key
// added here for plain items would break it.
Json describe_items(GtkMenuShell* shell) {
  Json items = Json::array();
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* child = children; child; child = child->next) {
    GtkWidget* item = GTK_WIDGET(child->data);
    // Asked first because a separator is also a menu item in GTK's class tree and would otherwise
    // be described as one with an empty label.
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
      items.push_back({{"separator", true}});
      continue;
    }
    Json entry = {{"label", label_of(item)},
                  {"sensitive", gtk_widget_get_sensitive(item) != FALSE},
                  {"accelerator", accelerator_of(item)}};
    if (GTK_IS_CHECK_MENU_ITEM(item)) {
      entry["checked"] = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE;
    }
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
      entry["items"] = describe_items(GTK_MENU_SHELL(submenu));
    }
    items.push_back(std::move(entry));
  }
  return items;
}

// Looks for a bar among the children of a box that is the window's direct child. Null covers both
// a window without such a box and a box without a bar, and the page sees it as null. The bar is
// borrowed from its window.
GtkMenuShell* menu_bar(GtkWindow* window) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  if (!child || !GTK_IS_BOX(child)) return nullptr;
  g_autoptr(GList) parts = gtk_container_get_children(GTK_CONTAINER(child));
  for (GList* part = parts; part; part = part->next) {
    if (GTK_IS_MENU_BAR(part->data)) return GTK_MENU_SHELL(part->data);
  }
  return nullptr;
}

// The popup menus on screen, by their items; each is then closed.
Json close_popups() {
  Json shown = Json::array();
  // GTK 3 puts an open menu in a toplevel window of its own, so popups are found by going through
  // the toplevels and not from the application's windows.
  g_autoptr(GList) windows = gtk_window_list_toplevels();
  for (GList* each = windows; each; each = each->next) {
    GtkWidget* window = GTK_WIDGET(each->data);
    GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
    // A menu that was popped down can leave its toplevel behind, hidden, so a menu as child is not
    // enough: the window must be visible too.
    if (!gtk_widget_get_visible(window) || !child || !GTK_IS_MENU(child)) continue;
    Json labels = Json::array();
    // Only the first level's labels are kept. A separator has no "label" key and shows up as an
    // empty string, which is the last entry that the popup test expects.
    for (const auto& item : describe_items(GTK_MENU_SHELL(child))) {
      labels.push_back(item.value("label", ""));
    }
    shown.push_back(labels);
    gtk_menu_popdown(GTK_MENU(child));
  }
  return shown;
}

// The emit calls that went as requests on the IPC scheme, as the main
// window's engine reports its resource loads. Main thread only.
int emit_requests_seen = 0;

void count_emit_request(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer) {
  const std::string_view uri = webkit_uri_request_get_uri(request);
  // The exact address of "plugin:event|emit", with %3A for the colon and %7C for the bar. An
  // emit_to call has another address and is not counted, nor is an emit that travels as a message
  // and loads no resource.
  if (uri == "vessel-ipc://localhost/call/plugin%3Aevent%7Cemit") ++emit_requests_seen;
}

// Settles the page's promise from either outcome. Commands that cannot fail pass a plain Json,
// which converts to the successful case.
void settle(vessel::Invoke& call, std::expected<Json, std::string> answer) {
  answer ? call.reply.resolve(*answer) : call.reply.reject(answer.error());
}

// The application's commands for the page: what GTK says, and what a user
// does with the pointer.
bool handle(vessel::Invoke& call) {
  // Returns false for a name it does not know, leaving the reply untouched; otherwise the reply is
  // settled here or, for "pointer", later from a worker. The body must hold JSON, and a required
  // argument that is absent makes at() throw.
  const std::string& name = call.command;
  const auto& args = std::get<Json>(call.body);
  if (name == "emit_app_event") {
    auto sent = call.app.emit("sample:app-event", args.at("payload").dump());
    settle(call, sent ? std::expected<Json, std::string>(nullptr) : std::unexpected(sent.error()));
  } else if (name == "gtk_window") {
    // An unknown label is answered with null and not with an error, so the page can also ask
    // whether a window is there.
    auto window = call.app.get_window(args.at("label").get<std::string>());
    settle(call, window ? gtk_window_state(toplevel(*window)) : Json(nullptr));
  } else if (name == "prefer_dark_theme") {
    // The setting belongs to the whole process, not to one window, and lasts until the page sends
    // this command again with "on" false.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 args.at("on").get<bool>() ? TRUE : FALSE, nullptr);
    settle(call, Json(nullptr));
  } else if (name == "open_second") {
    vessel::WindowBuilder builder;
    // The page can choose another label to get a window outside the granted patterns. The default
    // one falls within them.
    builder.label = args.value("label", "private-second");
    builder.url = vessel::ExternalUrl{"about:blank"};
    builder.title = "Second";
    builder.inner_size = {300, 200};
    // Keeps the new window from asking for the focus, which the page's own window needs while it
    // is being tested.
    builder.focused = false;
    auto built = call.app.build_window(builder);
    settle(call,
           built ? std::expected<Json, std::string>(nullptr) : std::unexpected(built.error()));
  } else if (name == "close_second") {
    // Closing a window that is not there counts as done, so the page may call this without looking
    // first.
    if (auto second = call.app.get_window(args.value("label", "private-second"))) {
      (void)second->close();
    }
    settle(call, Json(nullptr));
  } else if (name == "pointer") {
    // xdotool's pointer steps, run off the main thread so the page's window
    // sees the events as they come.
    std::vector<std::string> argv = {"xdotool"};
    // One xdotool run gets the steps as separate arguments: the steps mousemove, 123 and 234 run
    // "xdotool mousemove 123 234".
    for (const auto& step : args.at("steps")) argv.push_back(step.get<std::string>());
    // The work outlives this function, so it takes copies of the arguments and of the reply and no
    // reference to the call. It is mutable because g_spawn_sync wants writable argument strings.
    call.app.runtime().spawn([argv, reply = call.reply]() mutable {
      std::vector<char*> raw;
      for (auto& arg : argv) raw.push_back(arg.data());
      raw.push_back(nullptr);
      gint status = 0;
      g_spawn_sync(nullptr, raw.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                   nullptr, &status, nullptr);
      // xdotool ends once it has sent its events, not once the window has handled them. The pause
      // gives GTK and the page time to react before the promise resolves.
      g_usleep(200 * 1000);
      reply.resolve(status);
    });
  } else if (name == "menu_bar") {
    auto window = call.app.get_window(args.at("label").get<std::string>());
    GtkMenuShell* bar = window ? menu_bar(toplevel(*window)) : nullptr;
    settle(call, bar ? describe_items(bar) : Json(nullptr));
  } else if (name == "activate_bar_item") {
    // Needs the "main" window to have a menu bar already, so the page must set a window menu
    // before it sends this.
    GtkMenuShell* bar = menu_bar(toplevel(*call.app.get_window("main")));
    g_autoptr(GList) items = gtk_container_get_children(GTK_CONTAINER(bar));
    // The index counts separators as well, because it runs over the bar's children: in the bar
    // that the tests describe, 1 is "Hello there" and 3 the check item. Activation emits the
    // item's signal as a click does, and flips a check item.
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items, args.at("index").get<guint>())));
    settle(call, Json(nullptr));
  } else if (name == "popups") {
    // Reading also closes, so the page has to keep the answer if it wants to look at it more than
    // once.
    settle(call, close_popups());
  } else if (name == "emit_requests") {
    settle(call, Json(emit_requests_seen));
  } else {
    return false;
  }
  return true;
}

// Waits for the page's results (an empty object when they do not come in
// time), runs the tests on them and ends the run with their outcome.
class ResultWatch {
 public:
  // The limit of 240 seconds runs from construction and uses the monotonic clock, so a change of
  // the system's time does not shift it.
  ResultWatch(vessel::AppHandle app, fs::path home)
      : app_(std::move(app)),
        home_(std::move(home)),
        deadline_(g_get_monotonic_time() + 240 * G_USEC_PER_SEC) {}

  // Ownership passes to the GLib timer, which polls every 200 milliseconds and deletes the watch
  // once poll returns G_SOURCE_REMOVE. Nobody else may delete it.
  static void start(std::unique_ptr<ResultWatch> watch) {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 200,
        [](gpointer data) { return static_cast<ResultWatch*>(data)->poll(); }, watch.release(),
        [](gpointer data) { delete static_cast<ResultWatch*>(data); });
  }

 private:
  // A tick only starts an evaluation; the answer comes later, through the callback. Several can be
  // under way at once if the page is slow, which is why the callback looks at done_ too. A main
  // window that is missing is no failure, and the next tick tries again.
  gboolean poll() {
    if (done_) return G_SOURCE_REMOVE;
    if (g_get_monotonic_time() > deadline_) {
      std::fputs("the plugins page gave no results in time\n", stderr);
      finish(Json::object());
      return G_SOURCE_REMOVE;
    }
    auto main = app_.get_window("main");
    if (!main) return G_SOURCE_CONTINUE;
    (void)main->with_webview([this](WebKitWebView* view) {
      // Results that are not set yet come back as the text "null", and the first other value is
      // taken as final. The page must therefore assign window.__results once, when it is complete:
      // a partly filled object would be tested as it stands.
      webkit_web_view_evaluate_javascript(
          view, "JSON.stringify(window.__results === undefined ? null : window.__results)", -1,
          nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* outcome, gpointer self) {
            auto& watch = *static_cast<ResultWatch*>(self);
            g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(
                WEBKIT_WEB_VIEW(source), outcome, nullptr);
            // A script error gives no value, and that evaluation is skipped until the next tick
            // brings another.
            if (watch.done_ || !value || !jsc_value_is_string(value)) return;
            g_autofree char* text = jsc_value_to_string(value);
            // Parsing does not throw. Broken text gives a discarded value, which is no object and
            // so fails the first assertion of RanToTheEnd.
            if (std::string_view(text) != "null") watch.finish(Json::parse(text, nullptr, false));
          },
          this);
    });
    return G_SOURCE_CONTINUE;
  }

  void finish(Json page) {
    // Set before the tests run, so that an evaluation still under way cannot start them a second
    // time; RUN_ALL_TESTS may be called once only. The next poll then sees the flag and removes
    // the timer.
    done_ = true;
    results() = std::move(page);
    const int failed = RUN_ALL_TESTS();
    fs::remove_all(home_);
    // The X server and openbox end with this process.
    app_.exit(failed);
  }

  vessel::AppHandle app_;
  fs::path home_;
  gint64 deadline_;
  bool done_ = false;
};

TEST(PluginsPage, RanToTheEnd) {
  // After a timeout the results are an empty object, which passes this line and the next. The
  // missing "rejections" part then reads as null, which differs from an empty array, so the run
  // still fails here.
  ASSERT_TRUE(results().is_object());
  EXPECT_FALSE(results().contains("crash")) << results().dump();
  EXPECT_EQ(result("rejections"), Json::array());
}

TEST(AppPlugin, AnswersFromTheContext) {
  const Json& app = result("app");
  // The name comes from the package and not from the product name "Sample", which main sets
  // differently so that the two can be told apart.
  EXPECT_EQ(app["name"], "Sample-app");
  EXPECT_EQ(app["version"], "2.3.4-rc.1+7");
  EXPECT_EQ(app["identifier"], kIdentifier);
  EXPECT_EQ(app["vesselVersion"], vessel::kVesselVersion);
  EXPECT_EQ(app["bundleType"], nullptr);
  EXPECT_EQ(app["multipleWindows"], true);
  // The listener heard the application's event until it stopped listening.
  EXPECT_EQ(app["events"], Json({1}));
  // rfind with position 0 can match only at the start, so this checks a prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(app["badListen"]["err"].get<std::string>().rfind("invalid event name", 0), 0u);
}

TEST(WindowPlugin, ReadsMatchWhatGtkSays) {
  const Json& w = result("window");
  const Json& gtk = w["gtk"];
  EXPECT_EQ(w["label"], "main");
  EXPECT_EQ(w["title"], "Plugins");
  EXPECT_EQ(gtk["title"], "Plugins");
  // At a scale of 1, physical pixels and GTK's logical ones are the same numbers. The direct
  // comparisons with GTK's size and origin below depend on that.
  EXPECT_EQ(w["scaleFactor"], 1);
  EXPECT_EQ(w["innerSize"], Json({{"type", "Physical"}, {"width", 900}, {"height", 700}}));
  EXPECT_EQ(gtk["size"], Json({900, 700}));
  EXPECT_EQ(w["innerPosition"]["x"], gtk["origin"][0]);
  EXPECT_EQ(w["innerPosition"]["y"], gtk["origin"][1]);
  // openbox draws a frame around the window.
  EXPECT_LE(w["outerPosition"]["x"], w["innerPosition"]["x"]);
  // Strict for the top, where the title bar has some height, while the sides may have a border of
  // no width and so allow equality. The outer size below follows the same rule.
  EXPECT_LT(w["outerPosition"]["y"], w["innerPosition"]["y"]);
  EXPECT_GE(w["outerSize"]["width"], 900);
  EXPECT_GT(w["outerSize"]["height"], 700);
  // The focus is compared with GTK's own answer and not with a fixed value, since the window
  // manager decides who has it.
  EXPECT_EQ(w["flags"], Json({{"isFullscreen", false},
                              {"isMinimized", false},
                              {"isMaximized", false},
                              {"isFocused", gtk["active"]},
                              {"isDecorated", true},
                              {"isResizable", true},
                              {"isMaximizable", true},
                              {"isMinimizable", true},
                              {"isClosable", true},
                              {"isVisible", true},
                              {"isEnabled", true},
                              {"isAlwaysOnTop", false}}));
  EXPECT_EQ(w["theme"], "light");
  EXPECT_EQ(w["darkTheme"], "dark");
  EXPECT_EQ(w["activityName"], nullptr);
  EXPECT_EQ(w["sceneIdentifier"], nullptr);
}

TEST(WindowPlugin, OtherWindowsByLabel) {
  const Json& w = result("window");
  EXPECT_EQ(w["all"], Json({"main", "private-second"}));
  EXPECT_EQ(w["secondTitle"], "Second");
  EXPECT_EQ(w["secondSize"]["width"], 300);
  EXPECT_EQ(w["secondSize"]["height"], 200);
  // A command sent to a missing window is an error, while looking a window up by its label just
  // gives null.
  EXPECT_EQ(w["noSuchWindow"], err("window not found"));
  EXPECT_EQ(w["byMissingLabel"], nullptr);
  const Json& ungranted = w["ungranted"];
  EXPECT_EQ(ungranted["title"], err("Command plugin:window|title not allowed by ACL"));
  EXPECT_EQ(ungranted["toggleMaximize"],
            err("Command plugin:window|internal_toggle_maximize not allowed by ACL"));
  EXPECT_EQ(ungranted["webviewSize"],
            err("Command plugin:webview|webview_size not allowed by ACL"));
  // The refused toggle also had no effect: the window is still not maximised.
  EXPECT_EQ(ungranted["maximized"], false);
}

TEST(WindowPlugin, MonitorsAndTheCursor) {
  const Json& m = result("monitors");
  const Json screen = {{"type", "Physical"}, {"width", 1600}, {"height", 1000}};
  // An assertion and not an expectation, because the lines below index the first monitor.
  ASSERT_EQ(m["available"].size(), 1u) << m.dump();
  EXPECT_EQ(m["available"][0]["size"], screen);
  EXPECT_EQ(m["available"][0]["position"], Json({{"type", "Physical"}, {"x", 0}, {"y", 0}}));
  EXPECT_EQ(m["available"][0]["scaleFactor"], 1);
  // The work area may be smaller than the screen if the window manager sets space aside, so only
  // its upper bound is fixed.
  EXPECT_LE(m["available"][0]["workArea"]["size"]["height"], 1000);
  EXPECT_EQ(m["current"], m["available"][0]);
  EXPECT_EQ(m["primary"], m["available"][0]);
  EXPECT_EQ(m["atPoint"], m["available"][0]);
  EXPECT_EQ(m["offScreen"], nullptr);
  EXPECT_EQ(m["missingArg"],
            err("invalid args `y` for command `plugin:window|monitor_from_point`: command "
                "plugin:window|monitor_from_point missing required key y"));
  EXPECT_EQ(m["cursor"], Json({{"type", "Physical"}, {"x", 123}, {"y", 234}}));
}

TEST(WebviewPlugin, WebviewsAndWhereTheySit) {
  const Json& v = result("webview");
  EXPECT_EQ(v["current"], Json({"main", "main"}));
  // The nested Json::array calls are needed: a braced list of pairs that start with a string would
  // become an object with "main" and "private-second" as keys.
  EXPECT_EQ(v["all"], Json::array({Json::array({"main", "main"}),
                                   Json::array({"private-second", "private-second"})}));
  EXPECT_EQ(v["position"], Json({{"type", "Physical"}, {"x", 0}, {"y", 0}}));
  EXPECT_EQ(v["size"], Json({{"type", "Physical"}, {"width", 900}, {"height", 700}}));
  EXPECT_EQ(v["viaWindow"], v["size"]);
  EXPECT_EQ(v["windows"], Json({"main", "private-second"}));
  // This command is granted, so the refusal comes from the lookup of commands and not from the
  // permissions.
  EXPECT_EQ(v["devtools"], err("Command internal_toggle_devtools not found"));
}

TEST(PathPlugin, FoldersOfTheApplicationAndTheUser) {
  const Json& p = result("path");
  const std::string home = p["home"];
  ASSERT_FALSE(home.empty());
  const std::string id = kIdentifier;
  EXPECT_EQ(p["config"], home + "/config");
  EXPECT_EQ(p["appConfig"], home + "/config/" + id);
  EXPECT_EQ(p["appData"], home + "/data/" + id);
  EXPECT_EQ(p["appLocalData"], home + "/data/" + id);
  EXPECT_EQ(p["appCache"], home + "/cache/" + id);
  EXPECT_EQ(p["appLog"], home + "/data/" + id + "/logs");
  EXPECT_EQ(p["audio"], home + "/Music");
  EXPECT_EQ(p["download"], home + "/Downloads");
  EXPECT_EQ(p["runtime"], home + "/run");
  // The user-dirs file that make_home writes names no template folder, so there is nothing to
  // answer with.
  EXPECT_EQ(p["template"], err("base directory 23 is not known on this system"));
  EXPECT_EQ(p["unknownBase"], err("unknown base directory 99"));
  EXPECT_EQ(p["withPath"], home + "/data/" + id + "/state.json");
}

TEST(PathPlugin, RulesFromThePage) {
  const Json& p = result("path");
  EXPECT_EQ(p["join"], "a/c/d.txt");
  EXPECT_EQ(p["normalize"], "/a/c/");
  EXPECT_EQ(p["resolve"], "/x/z");
  // A relative path is resolved against this process's current directory, so the test holds
  // wherever it is started from.
  EXPECT_EQ(p["resolveRelative"], fs::current_path().string() + "/rel");
  EXPECT_EQ(p["dirname"], "/a/b");
  EXPECT_EQ(p["basename"], "c");
  EXPECT_EQ(p["extname"], ".gz");
  EXPECT_EQ(p["isAbsolute"], Json({true, false}));
  EXPECT_EQ(p["badPaths"],
            err("invalid args `paths` for command `plugin:path|join`: expected an array of "
                "strings"));
  EXPECT_EQ(p["missingPath"], err("invalid args `path` for command `plugin:path|dirname`: command "
                                  "plugin:path|dirname missing required key path"));
}

TEST(ImagePlugin, PixelsBytesAndFiles) {
  const Json& i = result("image");
  EXPECT_EQ(i["rid"], "number");
  EXPECT_EQ(i["size"], Json({{"width", 2}, {"height", 1}}));
  // Two pixels of four bytes each, red, green, blue, alpha: an opaque red one and a blue one with
  // alpha 128, which must come back unchanged.
  EXPECT_EQ(i["rgba"], Json({255, 0, 0, 255, 0, 0, 255, 128}));
  EXPECT_EQ(i["decodedSize"], Json({{"width", 3}, {"height", 2}}));
  EXPECT_EQ(i["decodedFirst"], Json({0, 255, 0, 255}));
  // An image without alpha comes out opaque.
  EXPECT_EQ(i["fileSize"], Json({{"width", 4}, {"height", 3}}));
  EXPECT_EQ(i["fileFirst"], Json({0, 0, 255, 255}));
  // One pixel needs 1 x 1 x 4 = 4 bytes, and three were given.
  EXPECT_EQ(i["badLength"], err("rgba holds 3 bytes, not width (1) x height (1) x 4"));
  EXPECT_EQ(i["badByte"], err("invalid args `rgba` for command `plugin:image|new`: expected an "
                              "array of bytes"));
  // Only the prefix is fixed, since the text after it can depend on the decoder.
  EXPECT_EQ(i["notAnImage"]["err"].get<std::string>().rfind("the image could not be read: ", 0),
            0u);
  // A missing file, a FIFO that would block and a folder: one answer for all.
  for (const char* name : {"noFile", "fifo", "folder"}) {
    EXPECT_EQ(i[name], err("the image could not be read: not a readable image file")) << name;
  }
}

TEST(ImagePlugin, ImagesPastTheirPixelLimitAreRefusedBeforeDecoding) {
  const Json& i = result("image");
  // 4096 x 4096 is 16,777,216, exactly the limit, and is still accepted; the refusal below is for
  // more than that.
  EXPECT_EQ(i["largest"], ok({{"width", 4096}, {"height", 4096}}));
  EXPECT_EQ(i["claimedSmall"], ok({{"width", 3}, {"height", 2}}));  // the header mended right
  const Json too_large = err("the image could not be read: more than 16777216 pixels");
  EXPECT_EQ(i["tooLarge"], Json({too_large, too_large, too_large}));
  // For a file, the answer is the same as for one that cannot be read, and the size is not given
  // as the reason.
  EXPECT_EQ(i["tooLargeFile"], err("the image could not be read: not a readable image file"));
}

TEST(ResourcesPlugin, AClosedResourceIsGone) {
  const Json& i = result("image");
  ASSERT_TRUE(i["afterClose"].contains("err")) << i.dump();
  const std::string text = i["afterClose"]["err"];
  // The number in the middle depends on how many resources came before, so only the two ends are
  // compared. The next line then checks that closing again gives the same text, number included.
  EXPECT_TRUE(text.starts_with("resource id ") && text.ends_with(" not found")) << text;
  EXPECT_EQ(i["closeTwice"], i["afterClose"]);
}

TEST(MenuPlugin, ItemsAndTheirState) {
  const Json& m = result("menu");
  EXPECT_EQ(m["kinds"], Json({"MenuItem", "Check", "Icon", "Predefined", "Submenu", "Menu"}));
  EXPECT_EQ(m["generatedId"], "string");
  ASSERT_EQ(m["items"].size(), 6u) << m.dump();
  EXPECT_EQ(m["items"][0], Json({"Submenu", "more"}));
  EXPECT_EQ(m["items"][1], Json({"MenuItem", "hello"}));
  EXPECT_EQ(m["items"][2], Json({"MenuItem", "mid"}));
  EXPECT_EQ(m["items"][3], Json({"Check", "flag"}));
  EXPECT_EQ(m["items"][4], Json({"Icon", "pic"}));
  // Only the kind is compared, because the predefined item's id is not a fixed text here.
  EXPECT_EQ(m["items"][5][0], "Predefined");
  EXPECT_EQ(m["classes"], Json({"Submenu", "MenuItem", "MenuItem", "CheckMenuItem", "IconMenuItem",
                                "PredefinedMenuItem"}));
  EXPECT_EQ(m["getNested"], "Predefined");
  EXPECT_EQ(m["getMissing"], nullptr);
  EXPECT_EQ(m["copyText"], "Copy");
  EXPECT_EQ(m["helloText"], "Hello");
  EXPECT_EQ(m["midEnabled"], false);
  EXPECT_EQ(m["flagChecked"], false);
  EXPECT_EQ(m["changed"], Json({"Hello there", true, true}));
  EXPECT_EQ(m["removeAt"], Json({nullptr, {"MenuItem", "mid"}}));
  EXPECT_EQ(m["closedText"]["err"].get<std::string>().ends_with(" not found"), true);
  EXPECT_EQ(m["reopenedText"], ok("Hello there"));
  EXPECT_EQ(m["nsapp"], Json({nullptr, nullptr}));
  EXPECT_EQ(m["goodAccelerators"], Json({ok(nullptr), ok(nullptr), ok(nullptr)}));
  EXPECT_EQ(m["defaultMenu"], Json({{"Submenu", "File", 2},
                                    {"Submenu", "Edit", 7},
                                    {"Submenu", "View", 1},
                                    {"Submenu", "Window", 4}}));
}

TEST(MenuPlugin, RefusesWhatAMenuCannotDo) {
  const Json& e = result("menu")["errors"];
  EXPECT_EQ(e["badAccelerator"], err("invalid accelerator Nope+Q"));
  EXPECT_EQ(e["badAcceleratorAtNew"], err("invalid accelerator Ctrl+"));
  // The texts checked by their ending or beginning hold a part that varies between runs, while the
  // fixed ones are compared whole.
  EXPECT_TRUE(e["iconOnPlain"]["err"].get<std::string>().ends_with(" is not an icon item"));
  EXPECT_TRUE(e["checkOnPlain"]["err"].get<std::string>().ends_with(" is not a check item"));
  EXPECT_EQ(e["menuText"], err("a menu has no text"));
  EXPECT_EQ(e["selfHolding"], err("a submenu cannot hold itself"));
  EXPECT_TRUE(e["menuAsItem"]["err"].get<std::string>().ends_with(" is a menu, not an item"));
  EXPECT_TRUE(e["imageAsItem"]["err"].get<std::string>().ends_with(" is not a menu item"));
  EXPECT_EQ(e["unknownKind"], err("unknown menu kind Nope"));
  EXPECT_EQ(e["unknownPredefined"], err("unknown predefined item Teleport"));
  EXPECT_TRUE(e["removeAbsent"]["err"].get<std::string>().starts_with("item "));
}

TEST(MenuPlugin, AWindowMenuIsAGtkMenuBarAboveTheWebview) {
  const Json& m = result("menu");
  const Json& bar = m["bar"];
  ASSERT_EQ(bar.size(), 6u) << m.dump();
  EXPECT_EQ(bar[0]["label"], "More");
  EXPECT_EQ(bar[0]["items"][0]["label"], "Copy");
  // Compared as a whole, so this also proves that a plain item has no "checked" and no "items".
  // "<Primary>" is GTK's name for the Control key here.
  EXPECT_EQ(bar[1],
            Json({{"label", "Hello there"}, {"sensitive", true}, {"accelerator", "<Primary>h"}}));
  EXPECT_EQ(bar[2]["label"], "Middle");
  EXPECT_EQ(bar[3]["checked"], false);
  EXPECT_EQ(bar[4]["label"], "Picture");
  EXPECT_EQ(bar[5], Json({{"separator", true}}));
  // The web view now sits below the bar, in what is left of the window.
  const Json& view = m["webviewBelowBar"];
  EXPECT_GT(view[0]["y"], 0);
  // The bar and the view share the height between them: in a window 700 pixels high, a bar of 25
  // leaves a view at y 25 that is 675 high.
  EXPECT_EQ(view[1]["height"].get<int>() + view[0]["y"].get<int>(), view[2]["height"]);
  EXPECT_EQ(m["barAfterRename"], "Renamed");
}

TEST(MenuPlugin, ActivatingItemsRunsTheirActions) {
  const Json& m = result("menu");
  EXPECT_EQ(m["activated"], Json({"hello", "flag"}));
  EXPECT_EQ(m["flagAfterClick"], true);
}

TEST(MenuPlugin, PopupsAndTheAppMenu) {
  const Json& m = result("menu");
  // The first-level labels in order, as close_popups collects them. What "More" holds is not
  // listed, and the separator gives the empty string at the end.
  const Json labels = {"More", "Renamed", "Middle", "Flag", "Picture", ""};
  EXPECT_EQ(m["popup"], Json({labels}));
  EXPECT_EQ(m["popupAtPointer"], Json({labels}));
  EXPECT_EQ(m["popupElsewhere"], err("window not found"));
  EXPECT_EQ(m["popupUngranted"], err("Command plugin:menu|popup not allowed by ACL"));
  // Coordinates far outside the screen still pop the menu up.
  EXPECT_EQ(m["popupFarAway"], ok(nullptr));
  const Json app_menu = {"File", "Edit", "View", "Window"};
  EXPECT_EQ(m["appMenuBars"], Json({app_menu, app_menu}));
}

// Bodies past the JSON reader's depth, sent by hand as one string message
// and by the page API as requests: each call is refused with the reason,
// those within the limit reach their listener, and the shell answers on.
TEST(Limits, DeepBodiesAreRefusedOnBothChannels) {
  const Json& l = result("limits");
  const Json too_deep = err("the IPC call's body is nested deeper than 512 levels");
  EXPECT_EQ(l["messageAtLimit"], ok(nullptr));
  EXPECT_EQ(l["messagePastLimit"], too_deep);
  EXPECT_EQ(l["messageFarPast"], too_deep);
  EXPECT_EQ(l["requestAtLimit"], ok(nullptr));
  EXPECT_EQ(l["requestPastLimit"], too_deep);
  EXPECT_GE(l["requestFarDepth"], 5000);
  EXPECT_EQ(l["requestFarPast"], too_deep);
  EXPECT_EQ(l["requested"], 3);  // the three requests above, and nothing else of emit
  // The listener gets the payload, which sits one level inside the body: a body of 512 levels
  // carries a payload of 511.
  EXPECT_EQ(l["heardDepths"], Json({511, 511}));
  EXPECT_EQ(l["answersAfterDeep"], ok("Sample-app"));
}

// A submenu holding the one before it twice doubles its items per level:
// refused from the level past 2048 items on, at once, while sharing within
// the limits still shows each place.
TEST(Limits, MenusThatShareSubmenusStayWithinTheirSize) {
  const Json& l = result("limits");
  const std::string too_many = "a menu may hold at most 2048 items, those of its submenus included";
  Json refused = Json::array();
  // Take two items at level 1 and, for each later level, two more plus twice the count before: 2,
  // 6, 14 and so on. Level 10 comes to 2046 and fits within 2048, level 11 comes to 4094 and does
  // not, so the refusals start at 11.
  for (int level = 11; level <= 31; ++level) refused.push_back({level, too_many});
  EXPECT_EQ(l["doubling"], refused);
  EXPECT_EQ(l["lastLevelItems"], 2);
  EXPECT_EQ(l["answersAfterDoubling"], ok("Sample-app"));
  // Written with Json::array because the plain braces {{"Shared", "Shared"}} would make an object
  // with one key.
  EXPECT_EQ(l["sharedPopup"], Json::array({Json::array({"Shared", "Shared"})}));
  // Growing a shown menu's shared submenu past the count is refused, and
  // nothing of it is put in.
  EXPECT_EQ(l["growShown"], err(too_many));
  EXPECT_EQ(l["baseAfter"], 1);
  EXPECT_EQ(l["shownBar"], Json({"Hundred"}));
  EXPECT_EQ(l["growShownWithin"], ok(nullptr));
}

TEST(Limits, MenusNestAtMostSixteenLevels) {
  const Json& l = result("limits");
  const std::string too_deep = "menus may nest at most 16 levels deep";
  // An array of one pair. Because the pair starts with a number, the braces do not turn into an
  // object. Sixteen levels pass, and 17 is the one refusal recorded.
  EXPECT_EQ(l["nesting"], Json({{17, too_deep}}));
  // 315 levels, put together from below 15 at a time: refused where it
  // would be shown, still searched, and let go without harm.
  EXPECT_EQ(l["towerPopup"], err(too_deep));
  EXPECT_EQ(l["towerGet"], ok("deepest"));
  EXPECT_EQ(l["answersAfterTower"], ok("Sample-app"));
  // 200000 levels, each put in while shallow: refused where shown, and let
  // go in one close without running the shell out of stack.
  const Json& c = result("chain");
  // A chain of 200000 menus needs one link fewer than it has menus.
  EXPECT_EQ(c["linked"], 199999);
  EXPECT_EQ(c["chainPopup"], err(too_deep));
  EXPECT_EQ(c["chainClosed"], ok(nullptr));
  EXPECT_EQ(c["answersAfterChain"], ok("Sample-app"));
}

TEST(PageApi, MembersShareOneFamilyOfClassesAndKeepTheirScope) {
  const Json& family = result("family");
  for (const char* check :
       {"webviewInWindow", "webviewWindowIsWindow", "itsWebview", "webviewPosition", "webviewSize",
        "windowPosition", "windowSize", "oneResourceBase"}) {
    EXPECT_EQ(family[check], true) << check;
  }
  EXPECT_EQ(family["resourceBase"], "Resource");
  EXPECT_EQ(family["sharedScope"], Json({"undefined", "undefined", "undefined", "undefined"}));
}

TEST(PageApi, TrayDpiAndMocks) {
  // The tray commands are granted above, so the answer shows that there is no such plugin and not
  // that the call was forbidden.
  EXPECT_EQ(result("tray"), err("plugin tray not found"));
  EXPECT_EQ(result("dpi"), Json({{{"type", "Physical"}, {"width", 200}, {"height", 100}},
                                 {{"type", "Logical"}, {"x", 15}, {"y", 20}}}));
  const Json& mocks = result("mocks");
  EXPECT_EQ(mocks["title"],
            Json({{"mocked", "plugin:window|title"}, {"args", {{"label", "alpha"}}}}));
  EXPECT_EQ(mocks["current"], "alpha");
  EXPECT_EQ(mocks["all"], Json({"alpha", "beta"}));
  // With the mocks cleared, the same questions reach the real window again and give its label and
  // title.
  EXPECT_EQ(mocks["cleared"], Json({"main", "Plugins"}));
}

TEST(DragRegion, APressLeavesTheWindowAndADoubleClickMaximises) {
  const Json& d = result("drag");
  EXPECT_EQ(d["moved"][0], d["moved"][1]);
  EXPECT_EQ(d["maximizedAfterPress"], false);
  EXPECT_EQ(d["maximizedAfterDoubleClick"], true);
  EXPECT_EQ(d["restoredAfterSecondDoubleClick"], true);
  // Both clicks on the control arrived as clicks, and the line below checks that two in a row did
  // not maximise the window as they do elsewhere in the region.
  EXPECT_EQ(d["controlClicks"], 2);
  EXPECT_EQ(d["maximizedByControl"], false);
  EXPECT_EQ(d["toggleCommand"], ok(nullptr));
  EXPECT_EQ(d["maximizedByCommand"], true);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs neither an X server nor a page, so it ends here, before any of that is
  // started.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  if (!start_desktop()) {
    std::fputs("no X server\n", stderr);
    return 1;
  }
  fs::path home = make_home();
  // Keeps GTK from connecting to the accessibility bus, which a bare test desktop does not offer.
  // This and the lines below come before the application is built, because the libraries read
  // their environment as they start.
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  // GTK_THEME overrides the settings for theme and dark variant, so a value from the developer's
  // session would spoil the expected change from light to dark.
  unsetenv("GTK_THEME");

  vessel::AppContext context;
  // Differs from the package name below on purpose of the app test, which expects "Sample-app".
  context.config.product_name = "Sample";
  context.config.version = "2.3.4-rc.1+7";
  context.config.identifier = kIdentifier;
  context.package.name = "Sample-app";
  context.package.version = {2, 3, 4, "rc.1", "7"};
  context.permissions = grants();
  context.assets = std::make_unique<PageFolder>();
  context.global_scripts = {vessel::global_api_script()};

  vessel::Builder builder;
  builder.invoke_handler(handle);
  // The folder is captured by value because this runs later, when the application calls it. An
  // error returned from here carries the reason why the window could not be built.
  builder.setup([home](vessel::AppHandle app) -> std::expected<void, std::string> {
    vessel::WindowBuilder main;
    main.label = "main";
    main.title = "Plugins";
    main.inner_size = {900, 700};
    main.url = vessel::AppPage{"index.html"};
    auto window = app.build_window(main);
    if (!window) return std::unexpected(window.error());
    (void)window->with_webview([](WebKitWebView* view) {
      // Connected to the main window's view only, right after it is built, so emits from other
      // windows do not enter the count.
      g_signal_connect(view, "resource-load-started", G_CALLBACK(count_emit_request), nullptr);
    });
    ResultWatch::start(std::make_unique<ResultWatch>(app, home));
    return {};
  });
  auto app = builder.build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().c_str());
    return 1;
  }
  // The outcome of the tests reaches the application through app_.exit in ResultWatch::finish,
  // which also ends this loop.
  app->run();
}
