// The plugins page's run: the X server, the home folder, the page's grants
// and test commands, and the watch that runs the tests once the page has
// left its results.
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

#include "call_requests.h"
#include "plugins_page.h"
#include "test_desktop.h"

namespace plugins_page {
namespace {

// Runs the page and the tests in one process. main prepares the display, the home folder and the
// environment, then builds an application whose setup opens the page and starts a ResultWatch.
// While the page works, handle answers its test commands from live GTK widgets. The watch polls
// for the results, stores them in this one static value and only then runs the tests, which read
// it through results() and result().
Json& page_results() {
  static Json page;
  return page;
}

}  // namespace

const Json& results() {
  return page_results();
}

// Returns a reference, so the null for an absent part has to be a static too. contains() is false
// on anything but an object, so a page that is null or an array also ends up here.
const Json& result(const char* part) {
  static const Json none;
  return results().contains(part) ? results().at(part) : none;
}

// A braced pair that starts with a string becomes a JSON object, so ok(nullptr) is {"ok": null}
// and differs from a bare null.
Json ok(Json value) {
  return {{"ok", std::move(value)}};
}

Json err(const std::string& text) {
  return {{"err", text}};
}

namespace {
// A home of its own with the desktop's folders, and an image for from_path.
fs::path make_home() {
  // mkdtemp replaces the six X in place, so the pattern must be a writable string that ends in
  // them.
  std::string pattern = (fs::temp_directory_path() / "vessel-plugins-XXXXXX").string();
  const fs::path home = mkdtemp(pattern.data());
  for (const char* folder : {"config", "data", "cache", "run"})
    fs::create_directories(home / folder);
  // The runtime folder must be open to its owner only; replace drops the group and other bits that
  // creation left.
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  // These have to be set before the application is built, because GLib looks the folders up once
  // and keeps them.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  // Only music and downloads are named. The path test relies on this: it expects both folders, and
  // an error for the template folder.
  std::ofstream(home / "config" / "user-dirs.dirs")
      << "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  // This is the application's own cache folder, the one the path test expects as appCache.
  fs::create_directories(home / "cache" / kIdentifier);
  g_autoptr(GdkPixbuf) blue = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 3);
  // The colour is packed as RGBA, so this is opaque blue. The pixbuf has no alpha channel, yet the
  // image test expects 0, 0, 255, 255 for its first pixel.
  gdk_pixbuf_fill(blue, 0x0000ffff);
  gdk_pixbuf_save(blue, (home / "cache" / kIdentifier / "fixture.png").c_str(), "png", nullptr,
                  nullptr);
  mkfifo((home / "cache" / kIdentifier / "fifo.png").c_str(), 0600);  // never written
  // A tiny file that claims 30000 x 30000 = 900000000 pixels, far past the limit of 16777216 that
  // the image test names.
  std::ofstream(home / "cache" / kIdentifier / "huge.svg")
      << R"(<svg xmlns="http://www.w3.org/2000/svg" width="30000" height="30000"/>)";
  return home;
}

// The local test pages, read from the source folder.
class PageFolder : public vessel::AssetTable {
 public:
  std::optional<std::string> get(std::string_view path) const override {
    // Refuses two dots anywhere in the path, even inside a file name, so that no lookup climbs out
    // of the folder.
    if (path.find("..") != std::string_view::npos) return std::nullopt;
    // The parts are joined as they are, so the slash between them must come from one of the two.
    const std::string file = std::string(VESSEL_PLUGIN_PAGES) + std::string(path);
    g_autofree char* bytes = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(file.c_str(), &bytes, &size, nullptr)) return std::nullopt;
    // Built with the size, since images and other binary files may hold zero bytes.
    return std::string(bytes, size);
  }
};

// Grants to local pages in "main" and "private-*": every command that the
// built-in plugins answer, two that reach none (the tray, which has no
// plugin, and the developer tools, which the web-view plugin does not open),
// and the test commands.
vessel::PermissionState grants() {
  std::vector<std::string> keys = {"plugin:tray|new",
                                   "plugin:webview|internal_toggle_devtools",
                                   "emit_app_event",
                                   "gtk_window",
                                   "prefer_dark_theme",
                                   "open_second",
                                   "close_second",
                                   "pointer",
                                   "menu_bar",
                                   "activate_bar_item",
                                   "popups",
                                   "emit_requests"};
  // A scratch state, filled only to list what the built-in plugins register; a command added to a
  // plugin is thus granted here without a change to this list.
  vessel::AppState plugins;
  vessel::register_builtin_plugins(plugins);
  for (const auto& [plugin, registered] : plugins.plugins) {
    for (const std::string& command : registered.commands) {
      keys.push_back("plugin:" + plugin + "|" + command);
    }
  }
  vessel::PermissionState permissions;
  permissions.has_app_manifest = true;
  for (const std::string& key : keys) {
    vessel::CommandGrant grant{vessel::LocalContext{}, {}, {}, std::nullopt};
    for (const char* label : {"main", "private-*"}) {
      // The pattern with the star covers "private-second", the label that open_second uses by
      // default.
      grant.windows.push_back(*vessel::Glob::compile(label));
    }
    permissions.grants[key].push_back(std::move(grant));
  }
  return permissions;
}

// The callback writes to a local variable, so this counts on with_webview running it before it
// returns. The result stays null when the callback does not run.
GtkWindow* toplevel(const vessel::Window& window) {
  GtkWindow* found = nullptr;
  (void)window.with_webview([&found](WebKitWebView* view) {
    found = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  });
  return found;
}

// What GTK says of a window: what the window plugin's reads stand for.
Json gtk_window_state(GtkWindow* window) {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  int x = 0;
  int y = 0;
  // A window that is not yet realized has no GdkWindow; its origin is then reported as 0, 0.
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_get_origin(surface, &x, &y);
  }
  // A gboolean is an int and would become a JSON number; the comparisons with FALSE make true and
  // false of it.
  return {{"title", gtk_window_get_title(window)},
          {"size", {width, height}},
          {"origin", {x, y}},
          {"maximized", gtk_window_is_maximized(window) != FALSE},
          {"active", gtk_window_is_active(window) != FALSE}};
}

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

// GTK keeps accelerators as closures in accel groups, not as text on the item. Each closure of the
// widget is looked up in its group to find the key, which is then written in GTK's notation:
// Ctrl+H gives "<Primary>h". The answer is null for an item without an accelerator.
Json accelerator_of(GtkWidget* item) {
  Json accelerator;
  GList* closures = gtk_widget_list_accel_closures(item);
  for (GList* each = closures; each; each = each->next) {
    auto* closure = static_cast<GClosure*>(each->data);
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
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
  // Frees the list alone; the closures still belong to the widget.
  g_list_free(closures);
  return accelerator;
}

// Walks the shell's children in order and calls itself for submenus, so the JSON has the shape of
// the menu. "checked" and "items" appear only on entries that have such a state or submenu.
Json describe_items(GtkMenuShell* shell) {
  Json items = Json::array();
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* child = children; child; child = child->next) {
    GtkWidget* item = GTK_WIDGET(child->data);
    // Separators are menu items too in GTK's class tree, so they must be picked out before the
    // general case.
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

// Looks among the children of the box that fills the window. Null means that the window has no
// bar, which the page receives as null.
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
  // GTK puts a popped-up menu in a toplevel window of its own, so popups are found among the
  // toplevels by their child.
  g_autoptr(GList) windows = gtk_window_list_toplevels();
  for (GList* each = windows; each; each = each->next) {
    GtkWidget* window = GTK_WIDGET(each->data);
    GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
    // The toplevel of a closed menu can live on while hidden; without the visibility check it
    // would be reported again.
    if (!gtk_widget_get_visible(window) || !child || !GTK_IS_MENU(child)) continue;
    Json labels = Json::array();
    for (const auto& item : describe_items(GTK_MENU_SHELL(child))) {
      // A separator's entry has no label and counts as an empty string, so positions still match
      // the menu's items.
      labels.push_back(item.value("label", ""));
    }
    shown.push_back(labels);
    gtk_menu_popdown(GTK_MENU(child));
  }
  return shown;
}

// The emit calls that went as requests on the IPC scheme.
constexpr const char* kEmitRequest = "vessel-ipc://localhost/call/plugin%3Aevent%7Cemit";

// Takes a plain Json as success as well, so commands that cannot fail pass their value directly.
void settle(vessel::Invoke& call, std::expected<Json, std::string> answer) {
  answer ? call.reply.resolve(*answer) : call.reply.reject(answer.error());
}

// The application's commands for the page: what GTK says, and what a user
// does with the pointer.
bool handle(vessel::Invoke& call) {
  // Returns true once the name is known, even if the answer comes later as with "pointer", and
  // false for other names, which stay unanswered here. A missing required argument makes at()
  // throw.
  const std::string& name = call.command;
  const auto& args = std::get<Json>(call.body);
  if (name == "emit_app_event") {
    auto sent = call.app.emit("sample:app-event", args.at("payload").dump());
    // The two branches have no common type of their own, so one must name the expected type.
    settle(call, sent ? std::expected<Json, std::string>(nullptr) : std::unexpected(sent.error()));
  } else if (name == "gtk_window") {
    auto window = call.app.get_window(args.at("label").get<std::string>());
    // An unknown label is answered with null rather than an error, so the page can see that a
    // window is gone.
    settle(call, window ? gtk_window_state(toplevel(*window)) : Json(nullptr));
  } else if (name == "prefer_dark_theme") {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 args.at("on").get<bool>() ? TRUE : FALSE, nullptr);
    settle(call, Json(nullptr));
  } else if (name == "open_second") {
    vessel::WindowBuilder builder;
    builder.label = args.value("label", "private-second");
    builder.url = vessel::ExternalUrl{"about:blank"};
    builder.title = "Second";
    builder.inner_size = {300, 200};
    builder.focused = false;
    auto built = call.app.build_window(builder);
    settle(call,
           built ? std::expected<Json, std::string>(nullptr) : std::unexpected(built.error()));
  } else if (name == "close_second") {
    // Closing a window that does not exist is no error; the answer is null either way.
    if (auto second = call.app.get_window(args.value("label", "private-second"))) {
      (void)second->close();
    }
    settle(call, Json(nullptr));
  } else if (name == "pointer") {
    // xdotool's pointer steps, run off the main thread so the page's window
    // sees the events as they come.
    std::vector<std::string> argv = {"xdotool"};
    for (const auto& step : args.at("steps")) argv.push_back(step.get<std::string>());
    // The task outlives this call, so it holds its own copies of the arguments and of the reply.
    call.app.runtime().spawn([argv, reply = call.reply]() mutable {
      // The pointers refer to the task's own strings, which must stay unchanged until the process
      // has ended. The null entry marks the end of the list.
      std::vector<char*> raw;
      for (auto& arg : argv) raw.push_back(arg.data());
      raw.push_back(nullptr);
      gint status = 0;
      g_spawn_sync(nullptr, raw.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                   nullptr, &status, nullptr);
      // Gives the main loop 200 ms to deliver the pointer events before the page gets its answer
      // and looks for their effect.
      g_usleep(200 * 1000);
      reply.resolve(status);
    });
  } else if (name == "menu_bar") {
    auto window = call.app.get_window(args.at("label").get<std::string>());
    GtkMenuShell* bar = window ? menu_bar(toplevel(*window)) : nullptr;
    settle(call, bar ? describe_items(bar) : Json(nullptr));
  } else if (name == "activate_bar_item") {
    // Needs a bar on "main". The index counts the bar's direct children from 0, separators
    // included: in the bar of the menu test, 1 is "Hello there".
    GtkMenuShell* bar = menu_bar(toplevel(*call.app.get_window("main")));
    g_autoptr(GList) items = gtk_container_get_children(GTK_CONTAINER(bar));
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items, args.at("index").get<guint>())));
    settle(call, Json(nullptr));
  } else if (name == "popups") {
    settle(call, close_popups());
  } else if (name == "emit_requests") {
    // The key is the address as it was requested, with %3A for the colon and %7C for the bar of
    // plugin:event|emit.
    settle(call, Json(vessel_test::call_requests_seen()[kEmitRequest]));
  } else {
    return false;
  }
  return true;
}

// Waits for the page's results (an empty object when they do not come in
// time), runs the tests on them and ends the run with their outcome.
class ResultWatch {
 public:
  // The deadline is in microseconds on the monotonic clock, 240 seconds from now, so a change of
  // the system time does not move it.
  ResultWatch(vessel::AppHandle app, fs::path home)
      : app_(std::move(app)),
        home_(std::move(home)),
        deadline_(g_get_monotonic_time() + 240 * G_USEC_PER_SEC) {}

  // Ownership passes to the GLib timeout, which calls poll every 200 ms and deletes the watch once
  // poll asks for removal.
  static void start(std::unique_ptr<ResultWatch> watch) {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 200,
        [](gpointer data) { return static_cast<ResultWatch*>(data)->poll(); }, watch.release(),
        [](gpointer data) { delete static_cast<ResultWatch*>(data); });
  }

 private:
  gboolean poll() {
    // finish may have run from a script's answer since the last tick; the timeout is then removed
    // here.
    if (done_) return G_SOURCE_REMOVE;
    if (g_get_monotonic_time() > deadline_) {
      std::fputs("the plugins page gave no results in time\n", stderr);
      finish(Json::object());
      return G_SOURCE_REMOVE;
    }
    auto main = app_.get_window("main");
    if (!main) return G_SOURCE_CONTINUE;
    (void)main->with_webview([this](WebKitWebView* view) {
      // The evaluation is asynchronous: poll returns at once, and the answer arrives in the
      // callback on a later turn of the main loop. A page that has not set its results yet yields
      // the text "null", and the next tick asks again.
      webkit_web_view_evaluate_javascript(
          view, "JSON.stringify(window.__results === undefined ? null : window.__results)", -1,
          nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* outcome, gpointer self) {
            auto& watch = *static_cast<ResultWatch*>(self);
            g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(
                WEBKIT_WEB_VIEW(source), outcome, nullptr);
            // A slow answer can arrive after another has finished the run, and a script that
            // failed has no value.
            if (watch.done_ || !value || !jsc_value_is_string(value)) return;
            g_autofree char* text = jsc_value_to_string(value);
            // Text that does not parse gives a discarded value instead of an exception;
            // RanToTheEnd then fails, as that is not an object.
            if (std::string_view(text) != "null") watch.finish(Json::parse(text, nullptr, false));
          },
          this);
    });
    return G_SOURCE_CONTINUE;
  }

  void finish(Json page) {
    // Set before the tests run, so a later answer cannot start them a second time.
    done_ = true;
    page_results() = std::move(page);
    const int failed = RUN_ALL_TESTS();
    // Has to happen here, as the process ends without exit handlers that could clean up.
    fs::remove_all(home_);
    // The X server and openbox end with this process.
    app_.exit(failed);
  }

  vessel::AppHandle app_;
  fs::path home_;
  gint64 deadline_;
  bool done_ = false;
};

// The empty object of a timeout passes the first two checks and fails the last, because an absent
// part is null and not an empty array.
TEST(PluginsPage, RanToTheEnd) {
  ASSERT_TRUE(results().is_object());
  EXPECT_FALSE(results().contains("crash")) << results().dump();
  EXPECT_EQ(result("rejections"), Json::array());
}

}  // namespace
}  // namespace plugins_page

int main(int argc, char** argv) {
  using namespace plugins_page;
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs neither display nor page, so it returns before anything is started.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  // The app ends the process without exit handlers; the X server ends with it.
  static const vessel_test::TestDesktop desktop;
  if (desktop.display().empty()) {
    std::fputs("no X server\n", stderr);
    return 1;
  }
  // The display must be known before GTK opens its connection during the build.
  setenv("DISPLAY", desktop.display().c_str(), 1);
  fs::path home = make_home();
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  // This variable overrides GTK's theme settings, so prefer_dark_theme would have no effect with
  // it set.
  unsetenv("GTK_THEME");

  vessel::AppContext context;
  context.config.product_name = "Sample";
  context.config.version = "2.3.4-rc.1+7";
  context.config.identifier = kIdentifier;
  // Differs from the product name above; the app test expects this one as the application's name.
  context.package.name = "Sample-app";
  // The parts spell 2.3.4-rc.1+7, the same version as in the configuration.
  context.package.version = {2, 3, 4, "rc.1", "7"};
  context.permissions = grants();
  context.assets = std::make_unique<PageFolder>();
  context.global_scripts = {vessel::global_api_script()};

  vessel::Builder builder;
  builder.invoke_handler(handle);
  builder.setup([home](vessel::AppHandle app) -> std::expected<void, std::string> {
    vessel::WindowBuilder main;
    main.label = "main";
    main.title = "Plugins";
    main.inner_size = {900, 700};
    main.url = vessel::AppPage{"index.html"};
    auto window = app.build_window(main);
    if (!window) return std::unexpected(window.error());
    (void)window->with_webview(vessel_test::count_call_requests);
    // Started only once the window exists, with its own copy of the home path to remove at the
    // end.
    ResultWatch::start(std::make_unique<ResultWatch>(app, home));
    return {};
  });
  auto app = builder.build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().c_str());
    return 1;
  }
  app->run();
}
