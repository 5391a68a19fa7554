// The "menu" plugin: menus and their items as resources, shown as GTK menus
// (a window's menu bar, or a popup on a window). Activating an item sends
// the page event "vessel://menu-event" with the item's id.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "accelerator.h"
#include "main_thread.h"
#include "resources.h"

#include <talvo_text/expected.h>

using talvo::text::pass_error;

namespace vessel {

// Only Menu and Submenu hold items. A Menu is always the outermost level: it is refused as an item
// of another menu, and it is the only kind a window's menu bar takes.
enum class MenuKind { Menu, Submenu, MenuItem, Check, Icon, Predefined };

// One menu or item as the page made it, apart from any GTK widget. Nodes are shared: the resource
// table, the menus that hold a node and the window menus each keep it alive, and one node may
// stand in several places. The links never form a circle, because a submenu that would come to
// hold itself is refused before it is put anywhere.
struct MenuNode {
  MenuKind kind = MenuKind::MenuItem;
  // Zero until the node is put into the resource table, which gives the number.
  std::uint64_t rid = 0;
  // The page's own id, or the resource id as text when the page gave none. Nothing makes ids
  // unique.
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;                          // Check
  std::string accelerator;                       // empty: none
  std::shared_ptr<const Image> icon;             // Icon
  std::string predefined;                        // Predefined: what it does
  std::vector<std::shared_ptr<MenuNode>> items;  // Menu and Submenu
};

namespace {

// The payload is the item's id as a JSON string, sent for every activated item but the predefined
// ones.
constexpr std::string_view kMenuEvent = "vessel://menu-event";

// How large a menu may be for GTK to build it: items counted in every place
// they appear (a shared submenu's once for each place that holds it), and
// levels of menus within menus. Real menus stay far below both. A window's
// menu bar is built anew on every change to a menu, which at this size takes
// GTK some 70 ms; shared submenus without a bound would take the main
// thread for seconds, and levels without one its stack.
constexpr std::size_t kMaxMenuItems = 2048;
// The outermost menu counts as level one, so at most 15 submenus may lie within one another below
// it.
constexpr std::size_t kMaxMenuDepth = 16;

// Read both ways: from a page's text to the kind, and from the kind to the text in answers. A new
// kind needs a row here, or pages could not make it and answers would carry an empty name.
constexpr std::pair<MenuKind, std::string_view> kKindNames[] = {
    {MenuKind::Menu, "Menu"},         {MenuKind::Submenu, "Submenu"},
    {MenuKind::MenuItem, "MenuItem"}, {MenuKind::Check, "Check"},
    {MenuKind::Icon, "Icon"},         {MenuKind::Predefined, "Predefined"},
};

std::string_view kind_name(MenuKind kind) {
  for (const auto& [k, name] : kKindNames) {
    if (k == kind) return name;
  }
  return {};
}

std::optional<MenuKind> kind_named(std::string_view name) {
  for (const auto& [kind, text] : kKindNames) {
    if (text == name) return kind;
  }
  return std::nullopt;
}

bool holds_items(const MenuNode& node) {
  return node.kind == MenuKind::Menu || node.kind == MenuKind::Submenu;
}

// What a predefined item does, in the window whose menu holds it.
struct PredefinedItem {
  std::string_view name;
  std::string_view text;
  // Null for an item that does nothing. The entries are lambdas without captures, which convert to
  // plain function pointers and so let the table be constexpr.
  void (*run)(AppState& state, WindowEntry& window);
};

void editing(WindowEntry& window, const char* command) {
  webkit_web_view_execute_editing_command(window.webview, command);
}

constexpr PredefinedItem kPredefined[] = {
    {"Separator", "", nullptr},
    {"Copy", "Copy", [](AppState&, WindowEntry& w) { editing(w, WEBKIT_EDITING_COMMAND_COPY); }},
    {"Cut", "Cut", [](AppState&, WindowEntry& w) { editing(w, WEBKIT_EDITING_COMMAND_CUT); }},
    {"Paste", "Paste", [](AppState&, WindowEntry& w) { editing(w, WEBKIT_EDITING_COMMAND_PASTE); }},
    {"SelectAll", "Select All",
     [](AppState&, WindowEntry& w) { editing(w, WEBKIT_EDITING_COMMAND_SELECT_ALL); }},
    {"Undo", "Undo", [](AppState&, WindowEntry& w) { editing(w, WEBKIT_EDITING_COMMAND_UNDO); }},
    {"Redo", "Redo", [](AppState&, WindowEntry& w) { editing(w, WEBKIT_EDITING_COMMAND_REDO); }},
    {"Minimize", "Minimize", [](AppState&, WindowEntry& w) { gtk_window_iconify(w.window); }},
    {"Maximize", "Maximize",
     [](AppState&, WindowEntry& w) {
       gtk_window_is_maximized(w.window) ? gtk_window_unmaximize(w.window)
                                         : gtk_window_maximize(w.window);
     }},
    {"Fullscreen", "Toggle Full Screen",
     [](AppState&, WindowEntry& w) {
       // A window not yet realized has no GDK window. It then counts as not full screen, and the
       // action asks for full screen.
       GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w.window));
       const bool full =
           surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
       full ? gtk_window_unfullscreen(w.window) : gtk_window_fullscreen(w.window);
     }},
    {"CloseWindow", "Close Window", [](AppState&, WindowEntry& w) { gtk_window_close(w.window); }},
    {"Quit", "Quit", [](AppState& state, WindowEntry&) { end_loop(state, 0); }},
};

// The pointer leads into the constant table, so it stays valid and nobody frees it; null means the
// name is unknown.
const PredefinedItem* predefined_named(std::string_view name) {
  for (const auto& item : kPredefined) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

// Frees a node, and without recursion every node that only it held: a
// submenu chain of any length is taken apart in one loop.
void free_menu_node(MenuNode* node) {
  // The items are taken out before the node is deleted. Otherwise the vector's destructor would
  // release the children, each child its own children, and a long chain would use up the stack.
  std::vector<std::shared_ptr<MenuNode>> orphans = std::move(node->items);
  delete node;
  while (!orphans.empty()) {
    std::shared_ptr<MenuNode> last = std::move(orphans.back());
    orphans.pop_back();
    // A node that something else still holds is merely let go, with its items untouched. If A
    // holds B, B holds C and nothing else holds them, freeing A lists B, then B's turn lists C,
    // and C's turn ends the loop.
    if (last.use_count() == 1) {  // it dies here: its items become ours first
      std::ranges::move(last->items, std::back_inserter(orphans));
      // The node's own deleter runs at the end of this pass and finds no items, so the calls never
      // go more than one deep.
      last->items.clear();
    }
  }
}

// Whether GTK may build `menu` within the limits. Each submenu is measured
// once however often it is shared, and the walk stops at the first limit
// passed, so it takes at most about depth x items steps whatever the page
// has put together.
std::expected<void, std::string> check_menu_size(const MenuNode& menu) {
  struct Size {
    std::size_t items = 0;  // below the node, counted in every place
    std::size_t depth = 1;  // levels of menus, the node's own included
  };
  // One open level of the walk. The path of frames takes the place of a call stack, and its length
  // is the level now being measured.
  struct Frame {
    const MenuNode* node;
    std::size_t next = 0;  // the next of its items to measure
    Size size;
  };
  const auto too_many = [] {
    return std::unexpected("a menu may hold at most " + std::to_string(kMaxMenuItems) +
                           " items, those of its submenus included");
  };
  const auto too_deep = [] {
    return std::unexpected("menus may nest at most " + std::to_string(kMaxMenuDepth) +
                           " levels deep");
  };
  // Holds finished submenus only, with their whole size, so a second place that holds one adds the
  // known numbers instead of walking it again.
  std::unordered_map<const MenuNode*, Size> measured;
  std::vector<Frame> path{{&menu}};
  // Adds a measured submenu (or an item, of no size) to the innermost frame.
  const auto count = [&](const Size& item) -> std::expected<void, std::string> {
    Frame& holder = path.back();
    // One for the item itself plus all below it. A menu with one plain item and a submenu of three
    // items counts 1 + (1 + 3) = 5 items and two levels.
    holder.size.items += 1 + item.items;
    if (holder.size.items > kMaxMenuItems) return too_many();
    // The path's length is the holder's level, and the item's depth is what it adds below. A
    // shared submenu of three levels found at level 14 would reach 17 and is refused, even if it
    // fitted where it was first measured.
    if (path.size() + item.depth > kMaxMenuDepth) return too_deep();
    holder.size.depth = std::max(holder.size.depth, 1 + item.depth);
    return {};
  };
  for (;;) {
    Frame& top = path.back();
    if (top.next == top.node->items.size()) {
      // Copied out because the frame goes away with the pop; the size is then added to the frame
      // that becomes the innermost one, its holder.
      const Size done = top.size;
      measured.emplace(top.node, done);
      path.pop_back();
      if (path.empty()) return {};
      if (auto counted = count(done); !counted) return counted;
      continue;
    }
    // The index moves on before anything is pushed: a push may move the frames in memory, after
    // which this reference to the top one must not be used.
    const MenuNode& item = *top.node->items[top.next++];
    if (!holds_items(item)) {
      // Depth zero, because a plain item opens no level: its holder stays at depth one unless a
      // submenu raises it.
      if (auto counted = count({.items = 0, .depth = 0}); !counted) return counted;
      continue;
    }
    if (const auto found = measured.find(&item); found != measured.end()) {
      if (auto counted = count(found->second); !counted) return counted;
      continue;
    }
    // Tested before the push, so the path never grows beyond the limit and the walk ends early on
    // a chain that is too long.
    if (path.size() == kMaxMenuDepth) return too_deep();
    path.push_back({&item});
  }
}

// {rid, id, kind}: how every answer names a menu or an item.
Json describe(const MenuNode& node) {
  // Every inner pair starts with a string, which makes the JSON library build an object from the
  // braces and not an array.
  return {{"rid", node.rid}, {"id", node.id}, {"kind", kind_name(node.kind)}};
}

// Where a menu's GTK widgets are built: the window whose menu it is.
struct BuildSite {
  AppState* state;
  // The label is kept, not the window, because items can outlast a look at the window list; an
  // action looks the window up again when it runs.
  std::string window_label;
  // Borrowed: the menu bar or popup that the items are built for holds the reference.
  GtkAccelGroup* accelerators;
};

// What one built item needs when it is activated. It shares the node, so the item still works
// after the page has closed the node's resource, and it is freed together with the signal
// connection.
struct ActivationTarget {
  BuildSite site;
  std::shared_ptr<MenuNode> node;
};

// Runs for a click as well as for an accelerator. Ordinary items are reported to the page by id;
// predefined ones act on the window whose menu holds them and send no event.
void on_activate(GtkMenuItem* item, gpointer data) {
  auto& target = *static_cast<ActivationTarget*>(data);
  AppState& state = *target.site.state;
  MenuNode& node = *target.node;
  if (node.kind == MenuKind::Check) {
    // GTK has already switched the mark when this handler runs, so the widget has the new state
    // and the node takes it over. Without this, the next rebuild of the bar would bring the old
    // mark back.
    node.checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
  }
  if (node.kind != MenuKind::Predefined) {
    deliver_event(state, kMenuEvent, Json(node.id).dump());
    return;
  }
  const PredefinedItem* action = predefined_named(node.predefined);
  if (!action || !action->run) return;
  // After the menu's own handling: the action may close the menu's window.
  post_to_main([&state, label = target.site.window_label, run = action->run] {
    // The window may have closed between the activation and this later turn of the main loop; then
    // nothing happens.
    if (auto window = state.find_window(label)) run(state, *window);
  });
}

// Declared ahead because filling a menu and building an item call each other, once per level of
// submenus. Callers check the menu's size first, which keeps that recursion shallow.
void fill(GtkMenuShell* shell, const MenuNode& menu, const BuildSite& site);

// Makes the widget with its text, and its mark or picture. Sensitivity, submenu, accelerator and
// signal handler are added by the caller.
GtkWidget* labelled_item(const MenuNode& node) {
  if (node.kind == MenuKind::Check) {
    GtkWidget* item = gtk_check_menu_item_new_with_label(node.text.c_str());
    // Setting the mark makes GTK emit "activate" when the state differs. It is done before the
    // handler is connected, so building a checked item sends the page no event.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node.checked);
    return item;
  }
  if (node.kind != MenuKind::Icon) return gtk_menu_item_new_with_label(node.text.c_str());
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  if (node.icon) {
    // The bytes are copied, so the picture does not depend on the node's image staying alive.
    g_autoptr(GBytes) pixels = g_bytes_new(node.icon->rgba.data(), node.icon->rgba.size());
    // Eight bits a channel with alpha, and rows of width x 4 bytes without padding, which is how
    // an image's pixels are stored.
    auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(
        pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(node.icon->width),
        static_cast<int>(node.icon->height), static_cast<int>(node.icon->width * 4)));
    gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(pixbuf.get()));
  }
  // An item made from a text gets such a label from GTK, but this one has a box as its child. The
  // accelerator label is made by hand and tied to the item, so that the shortcut shows here too.
  GtkWidget* label = gtk_accel_label_new(node.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(item), box);
  return item;
}

GtkWidget* build_item(const std::shared_ptr<MenuNode>& node, const BuildSite& site) {
  // A separator has no label, state or handler, so it leaves before any of that is set up.
  if (node->kind == MenuKind::Predefined && node->predefined == "Separator") {
    return gtk_separator_menu_item_new();
  }
  GtkWidget* item = labelled_item(*node);
  gtk_widget_set_sensitive(item, node->enabled);
  if (node->kind == MenuKind::Submenu) {
    GtkWidget* submenu = gtk_menu_new();
    // The submenu shares the group of the whole bar or popup, so shortcuts of nested items are
    // registered in one place.
    gtk_menu_set_accel_group(GTK_MENU(submenu), site.accelerators);
    fill(GTK_MENU_SHELL(submenu), *node, site);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    // Submenus leave here: they get no accelerator and no handler, so opening one sends no menu
    // event.
    return item;
  }
  // An empty text parses to nothing and leaves the item without a shortcut. Other texts were
  // checked when they were stored, so a failure needs no report here.
  if (const auto accelerator = parse_accelerator(node->accelerator); accelerator) {
    gtk_widget_add_accelerator(item, "activate", site.accelerators, accelerator->key,
                               accelerator->modifiers, GTK_ACCEL_VISIBLE);
  }
  // GTK calls the deleter when the connection goes, which is when the item is destroyed, so the
  // target lives just as long as its item.
  g_signal_connect_data(
      item, "activate", G_CALLBACK(on_activate), new ActivationTarget{site, node},
      [](gpointer data, GClosure*) { delete static_cast<ActivationTarget*>(data); },
      GConnectFlags{});
  return item;
}

// Appends in list order. A node that stands in several places gets a new widget in each, since a
// widget can have only one parent.
void fill(GtkMenuShell* shell, const MenuNode& menu, const BuildSite& site) {
  for (const auto& node : menu.items) gtk_menu_shell_append(shell, build_item(node, site));
}

// The window's menu bar above its web view, made on first use.
GtkMenuShell* menu_bar_of(WindowEntry& window) {
  // At first the window's child is the web view itself, which carries no such data; once the box
  // below has taken its place, the data on the box leads to the bar.
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window.window));
  if (auto* bar =
          static_cast<GtkMenuShell*>(g_object_get_data(G_OBJECT(child), "vessel-menu-bar"))) {
    return bar;
  }
  // Keeps the web view alive while it has no parent: the window's reference goes with the removal,
  // and without this one the page could be destroyed before the box takes it.
  auto webview = retain(GTK_WIDGET(window.webview));
  gtk_container_remove(GTK_CONTAINER(window.window), webview.get());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* bar = gtk_menu_bar_new();
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), webview.get(), TRUE, TRUE, 0);
  // A plain pointer without a reference is enough, because the bar is a child of the box and lives
  // with it.
  g_object_set_data(G_OBJECT(box), "vessel-menu-bar", bar);
  gtk_container_add(GTK_CONTAINER(window.window), box);
  gtk_widget_show_all(box);
  return GTK_MENU_SHELL(bar);
}

// Puts `menu` into the window's menu bar, with its accelerators on the window.
void show_in_bar(AppState& state, const std::string& label, WindowEntry& window,
                 const MenuNode& menu) {
  GtkMenuShell* bar = menu_bar_of(window);
  // The old items first: their labels point at the old accelerators.
  gtk_container_foreach(
      GTK_CONTAINER(bar), [](GtkWidget* item, gpointer) { gtk_widget_destroy(item); }, nullptr);
  // Taken off the window while the pointer is still good: storing the new group under the same
  // name drops the bar's reference to the old one.
  if (auto* old = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(bar), "vessel-accels"))) {
    gtk_window_remove_accel_group(window.window, old);
  }
  GtkAccelGroup* accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(window.window, accelerators);
  // The bar takes over the reference from the creation, so the group goes when it is replaced or
  // when the bar is destroyed.
  g_object_set_data_full(G_OBJECT(bar), "vessel-accels", accelerators, g_object_unref);
  fill(bar, menu, {&state, label, accelerators});
  // New widgets start hidden, so the whole bar is shown again after each rebuild.
  gtk_widget_show_all(GTK_WIDGET(bar));
}

// Where a popup opens, in the window's own coordinates: `at` in the web
// view's, or the pointer's position.
GdkRectangle popup_anchor(GtkWidget* webview, std::optional<GdkPoint> at) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(webview);
  int x = 0;
  int y = 0;
  if (at) {
    // The web view may lie below a menu bar, so its coordinates are shifted into those of the
    // window.
    gtk_widget_translate_coordinates(webview, toplevel, at->x, at->y, &x, &y);
  } else {
    GdkDisplay* display = gtk_widget_get_display(toplevel);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    // Needs the window's GDK window, so the web view must be realized before this is called.
    gdk_window_get_device_position(gtk_widget_get_window(toplevel), pointer, &x, &y, nullptr);
  }
  return {x, y, 1, 1};
}

// The commands of the plugin and the state behind them. Pages name nodes by resource id, and the
// lookups below turn an id into a node of the right kind or an error text. Commands that alter a
// node or a window's menu end in changed(), which builds the shown bars anew from the nodes;
// widgets are never updated one by one.
class MenuPlugin {
 public:
  MenuPlugin(AppState& state, std::shared_ptr<ResourceTable> resources)
      : state_(state), resources_(std::move(resources)) {}

  CommandTable commands();

 private:
  // The lookup that the two stricter ones build on; it takes any kind of node.
  std::expected<std::shared_ptr<MenuNode>, std::string> node(const Invoke& call,
                                                             std::string_view key = "rid") const {
    auto rid = arg<std::uint64_t>(call, key);
    if (!rid) return pass_error(rid);
    return resources_->get<MenuNode>(*rid, "a menu or a menu item");
  }

  // Takes a Submenu as well as a Menu, so pages can alter a submenu in place.
  std::expected<std::shared_ptr<MenuNode>, std::string> menu(const Invoke& call) const {
    auto found = node(call);
    if (found && !holds_items(**found)) {
      return std::unexpected("resource id " + std::to_string((*found)->rid) + " is not a menu");
    }
    return found;
  }

  // An item of any kind but Menu.
  std::expected<std::shared_ptr<MenuNode>, std::string> item(const Invoke& call,
                                                             std::string_view what) const {
    auto found = node(call);
    if (found && (*found)->kind == MenuKind::Menu) {
      return std::unexpected("a menu has no " + std::string(what));
    }
    return found;
  }

  // Every node that enters the resource table goes through here, so each one gets the deleter that
  // takes long chains apart without recursion.
  std::shared_ptr<MenuNode> add(MenuNode node) {
    std::shared_ptr<MenuNode> held(new MenuNode(std::move(node)), free_menu_node);
    held->rid = resources_->add(held);
    // The id can be filled in after the node is registered because the table holds this same node.
    // A node with resource id 7 and no id of its own gets the id "7".
    if (held->id.empty()) held->id = std::to_string(held->rid);
    return held;
  }

  // The items under "items", each a menu item or a submenu that does not
  // hold `menu`.
  std::expected<std::vector<std::shared_ptr<MenuNode>>, std::string> items_to_add(
      const Invoke& call, const MenuNode& menu) const;
  std::expected<void, std::string> read_options(const Invoke& call, MenuNode& made) const;
  Answer make(const Invoke& call);
  Answer create_default(const Invoke& call);
  Answer insert(const Invoke& call, std::optional<std::size_t> at);
  Answer popup(const Invoke& call);
  Answer show_as_window_menu(const std::shared_ptr<MenuNode>& menu, const std::string& label);

  // The commands, each reading its own arguments.
  Answer append(const Invoke& call) { return insert(call, std::nullopt); }
  Answer prepend(const Invoke& call) { return insert(call, 0); }
  Answer insert_at(const Invoke& call);
  Answer remove(const Invoke& call);
  Answer remove_at(const Invoke& call);
  Answer items(const Invoke& call);
  Answer get(const Invoke& call);
  Answer set_as_window_menu(const Invoke& call);
  Answer set_as_app_menu(const Invoke& call);
  Answer placed_elsewhere(const Invoke& call);
  Answer text(const Invoke& call);
  Answer set_text(const Invoke& call);
  Answer is_enabled(const Invoke& call);
  Answer set_enabled(const Invoke& call);
  Answer is_checked(const Invoke& call);
  Answer set_checked(const Invoke& call);
  Answer set_accelerator(const Invoke& call);
  Answer set_icon(const Invoke& call);

  // Rebuilds the menu bars after a change to any menu or item.
  Answer changed(Answer answer) {
    // Nodes do not know where they are shown, so every window's bar is rebuilt whichever node has
    // changed.
    for (auto shown = window_menus_.begin(); shown != window_menus_.end();) {
      auto window = state_.find_window(shown->first);
      if (!window) {
        // A closed window is noticed only here. Its entry goes, and with it this map's hold on the
        // menu; erase gives the next entry, so the loop must not step on as well.
        shown = window_menus_.erase(shown);
        continue;
      }
      show_in_bar(state_, shown->first, *window, *shown->second);
      ++shown;
    }
    return answer;
  }

  AppState& state_;
  std::shared_ptr<ResourceTable> resources_;
  // Shares ownership, so a menu stays on its window after the page has closed the menu's resource.
  std::map<std::string, std::shared_ptr<MenuNode>, std::less<>> window_menus_;  // by window label
};

// The item of that id in the menu or its submenus: a menu's own items
// first, then each submenu's in turn, searched the same way. A submenu
// searched once is not searched again where it is shared.
std::shared_ptr<MenuNode> find_by_id(const MenuNode& menu, std::string_view id) {
  const auto own_item = [id](const MenuNode& node) -> std::shared_ptr<MenuNode> {
    const auto found = std::ranges::find(node.items, id, [](const auto& item) { return item->id; });
    return found == node.items.end() ? nullptr : *found;
  };
  // A menu's direct items win over deeper ones that stand earlier: if a submenu holding "open"
  // comes before a direct item "open", the direct item is the answer.
  if (auto found = own_item(menu)) return found;
  std::unordered_set<const MenuNode*> searched{&menu};
  std::vector<std::pair<const MenuNode*, std::size_t>> path{{&menu, 0}};  // node, next item
  while (!path.empty()) {
    auto& [node, next] = path.back();
    if (next == node->items.size()) {
      path.pop_back();
      continue;
    }
    // The index is advanced before the path grows, because adding an entry may move the others and
    // leave these references dangling.
    const MenuNode* item = node->items[next++].get();
    // Plain items pass through here as well; they hold nothing, so their entry is dropped on the
    // next turn.
    if (!searched.insert(item).second) continue;
    if (auto found = own_item(*item)) return found;
    path.emplace_back(item, 0);
  }
  return nullptr;
}

// Whether `wanted` is anywhere below `menu`, each submenu looked into once.
bool holds(const MenuNode& menu, const MenuNode& wanted) {
  // Marks a node when it is put on the list, so a shared submenu is queued once. The order of the
  // search does not matter for a yes or no.
  std::unordered_set<const MenuNode*> seen{&menu};
  std::vector<const MenuNode*> pending{&menu};
  while (!pending.empty()) {
    const MenuNode* node = pending.back();
    pending.pop_back();
    for (const auto& item : node->items) {
      // Compares the nodes themselves and not their ids, since two nodes may have the same id.
      if (item.get() == &wanted) return true;
      if (seen.insert(item.get()).second) pending.push_back(item.get());
    }
  }
  return false;
}

// Only collects the items and alters no menu, so one bad id refuses the whole list with nothing
// put. The same id given twice is taken twice.
std::expected<std::vector<std::shared_ptr<MenuNode>>, std::string> MenuPlugin::items_to_add(
    const Invoke& call, const MenuNode& menu) const {
  auto rids = arg<std::vector<std::uint64_t>>(call, "items");
  if (!rids) return pass_error(rids);
  std::vector<std::shared_ptr<MenuNode>> items;
  for (const std::uint64_t rid : *rids) {
    auto item = resources_->get<MenuNode>(rid, "a menu item");
    if (!item) return pass_error(item);
    if ((*item)->kind == MenuKind::Menu) {
      return std::unexpected("resource id " + std::to_string(rid) + " is a menu, not an item");
    }
    // A submenu past the limits cannot go into any menu; one within them
    // is quick to look through.
    if (auto fits = check_menu_size(**item); !fits) return pass_error(fits);
    // If A holds B, adding A to B is refused because B is found below A. This check is what keeps
    // the nodes free of circles, on which building the widgets would never end.
    if (item->get() == &menu || holds(**item, menu)) {
      return std::unexpected("a submenu cannot hold itself");
    }
    items.push_back(*item);
  }
  return items;
}

// The options of a new menu or item, each optional: id, text, enabled,
// checked, accelerator, icon (an image's id) and item (a predefined one).
std::expected<void, std::string> MenuPlugin::read_options(const Invoke& call,
                                                          MenuNode& made) const {
  // Two layers: the outer result is an error for an argument that cannot be read, and the inner
  // optional is empty when the page gave none.
  auto id = arg<std::optional<std::string>>(call, "id");
  if (!id) return pass_error(id);
  made.id = id->value_or("");
  auto text = arg<std::optional<std::string>>(call, "text");
  if (!text) return pass_error(text);
  made.text = text->value_or("");
  auto enabled = arg<std::optional<bool>>(call, "enabled");
  if (!enabled) return pass_error(enabled);
  made.enabled = enabled->value_or(true);
  auto checked = arg<std::optional<bool>>(call, "checked");
  if (!checked) return pass_error(checked);
  made.checked = checked->value_or(false);
  auto accelerator = arg<std::optional<std::string>>(call, "accelerator");
  if (!accelerator) return pass_error(accelerator);
  // Checked on the way in, so the page hears of a bad accelerator now and the items can later be
  // built without an error path.
  if (*accelerator && !parse_accelerator(**accelerator)) {
    return std::unexpected("invalid accelerator " + **accelerator);
  }
  made.accelerator = accelerator->value_or("");
  auto icon = arg<std::optional<std::uint64_t>>(call, "icon");
  if (!icon) return pass_error(icon);
  if (*icon) {
    auto image = resources_->get<const Image>(**icon, "an image");
    if (!image) return pass_error(image);
    // The node shares the image, so closing the image's resource does not take the icon away.
    made.icon = *image;
  }
  // The kind must be set before this function is called, as it decides whether the rest is read.
  if (made.kind != MenuKind::Predefined) return {};
  auto predefined = arg<std::optional<std::string>>(call, "item");
  if (!predefined) return pass_error(predefined);
  // A missing name is looked up as an empty one, which no row has, so it is refused like an
  // unknown name.
  const PredefinedItem* known = predefined_named(predefined->value_or(""));
  if (!known) return std::unexpected("unknown predefined item " + predefined->value_or(""));
  made.predefined = known->name;
  // The standard label fills in only when no text was given; an empty text from the page is kept.
  if (!*text) made.text = known->text;
  return {};
}

Answer MenuPlugin::make(const Invoke& call) {
  auto kind_text = arg<std::string>(call, "kind");
  if (!kind_text) return pass_error(kind_text);
  const auto kind = kind_named(*kind_text);
  if (!kind) return std::unexpected("unknown menu kind " + *kind_text);
  // Built as a local value and registered on the last line, so any refusal on the way leaves no
  // resource behind.
  MenuNode made{.kind = *kind};
  if (auto read = read_options(call, made); !read) return pass_error(read);
  // Items given to a kind that cannot hold any are ignored, and a menu without the argument starts
  // empty.
  if (auto raw = arg_raw(call, "items"); holds_items(made) && raw && *raw) {
    auto listed = items_to_add(call, made);
    if (!listed) return pass_error(listed);
    made.items = std::move(*listed);
    // Each item was measured alone; this measures them together with the new menu around them.
    if (auto fits = check_menu_size(made); !fits) return pass_error(fits);
  }
  return describe(*add(std::move(made)));
}

// File, Edit, View and Window, of predefined items.
Answer MenuPlugin::create_default(const Invoke&) {
  // The name must be one of the table's, because the result of the lookup is used without a check.
  auto predefined = [this](std::string_view name) {
    return add({.kind = MenuKind::Predefined,
                .text = std::string(predefined_named(name)->text),
                .predefined = std::string(name)});
  };
  auto submenu = [this](std::string text, std::vector<std::shared_ptr<MenuNode>> items) {
    return add({.kind = MenuKind::Submenu, .text = std::move(text), .items = std::move(items)});
  };
  // Each call makes new nodes with resource ids of their own: 14 predefined items, 4 submenus and
  // the menu. Only the menu is described in the answer; the page reaches the others by listing the
  // items.
  auto menu = add({.kind = MenuKind::Menu});
  menu->items = {
      submenu("File", {predefined("CloseWindow"), predefined("Quit")}),
      submenu("Edit",
              {predefined("Undo"), predefined("Redo"), predefined("Separator"), predefined("Cut"),
               predefined("Copy"), predefined("Paste"), predefined("SelectAll")}),
      submenu("View", {predefined("Fullscreen")}),
      submenu("Window", {predefined("Minimize"), predefined("Maximize"), predefined("Separator"),
                         predefined("CloseWindow")}),
  };
  return describe(*menu);
}

// Puts the items at `at` (clamped to the end), or at the end. Refused, and
// nothing put, when the menu or a window's menu that holds it would pass
// the limits.
Answer MenuPlugin::insert(const Invoke& call, std::optional<std::size_t> at) {
  auto target = menu(call);
  if (!target) return pass_error(target);
  auto items = items_to_add(call, **target);
  if (!items) return pass_error(items);
  auto& list = (*target)->items;
  // In a list of three, position 10 becomes 3 and appends, and position 0 puts the items first.
  const std::size_t position = std::min(at.value_or(list.size()), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), items->begin(), items->end());
  // Measured with the items in place, since only then does the check see the real size. No circle
  // can arise, because the items were checked against this menu before.
  auto fits = check_menu_size(**target);
  for (auto shown = window_menus_.begin(); fits && shown != window_menus_.end(); ++shown) {
    // The target may be a submenu deep inside a shown menu, which can pass the limits although the
    // target itself does not.
    fits = check_menu_size(*shown->second);
  }
  if (!fits) {
    // Found again by its index, because the insertion may have moved the list in memory. Just the
    // run that was put in is taken out, which restores the old order.
    const auto put = list.begin() + static_cast<std::ptrdiff_t>(position);
    list.erase(put, put + static_cast<std::ptrdiff_t>(items->size()));
    return pass_error(fits);
  }
  return changed(Json(nullptr));
}

// On the calling window (or the one under "label"), at the pointer or at
// "at": {x, y} in logical pixels of the web view.
namespace {

// A page-given coordinate in int range: casting a value beyond it is undefined.
int pixel_coordinate(double value) {
  // Clamping would let a NaN through, so it is answered first. Other values are cut toward zero
  // after clamping: 12.7 gives 12, and 1e12 gives 2147483647.
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max())));
}

}  // namespace

// Builds a GTK menu for this one showing, opens it and answers at once. The user's choice arrives
// later as a menu event, not as the answer to this call.
Answer MenuPlugin::popup(const Invoke& call) {
  auto target = menu(call);
  if (!target) return pass_error(target);
  // Adding to a submenu measures that submenu and the menus on windows, not other menus that hold
  // it. This menu may have grown that way, so it is measured again before GTK builds it.
  if (auto fits = check_menu_size(**target); !fits) return pass_error(fits);
  auto window = target_window(state_, call);
  if (!window) return pass_error(window);
  auto raw_at = arg_raw(call, "at");
  if (!raw_at) return pass_error(raw_at);
  std::optional<GdkPoint> at;
  if (const Json* given = *raw_at; given && !given->is_null()) {
    // A missing coordinate reads as null here, which is no number, so {x: 5} alone is refused and
    // the reads below find both keys.
    if (!given->is_object() || !given->value("x", Json()).is_number() ||
        !given->value("y", Json()).is_number()) {
      return std::unexpected(invalid_args(call, "at", "expected {x, y}"));
    }
    at = GdkPoint{pixel_coordinate(given->at("x").get<double>()),
                  pixel_coordinate(given->at("y").get<double>())};
  }
  GtkWidget* webview = GTK_WIDGET((*window)->webview);
  // Both the anchor and the event below need the GDK window, which exists only once the widget is
  // realized.
  if (!gtk_widget_get_realized(webview)) {
    return std::unexpected(std::string("the window is not shown"));
  }
  const GdkRectangle anchor = popup_anchor(webview, at);

  GtkWidget* shown = gtk_menu_new();
  GtkAccelGroup* accelerators = gtk_accel_group_new();
  // The popup owns its group. It is not added to the window, so it stays apart from the group of
  // the window's menu bar.
  g_object_set_data_full(G_OBJECT(shown), "vessel-accels", accelerators, g_object_unref);
  gtk_menu_set_accel_group(GTK_MENU(shown), accelerators);
  fill(GTK_MENU_SHELL(shown), **target,
       {&state_, state_.label_of((*window)->webview).value_or(std::string()), accelerators});
  gtk_menu_attach_to_widget(GTK_MENU(shown), webview, nullptr);
  // A popup lives until it closes.
  g_signal_connect(shown, "deactivate", G_CALLBACK(+[](GtkMenuShell* closed, gpointer) {
                     // GTK closes the menu before it activates the chosen item. Destroying the
                     // menu right here would take the item away before its handler had run, so
                     // that waits for the main loop.
                     g_idle_add(
                         [](gpointer menu) -> gboolean {
                           gtk_widget_destroy(GTK_WIDGET(menu));
                           return G_SOURCE_REMOVE;
                         },
                         closed);
                   }),
                   nullptr);
  gtk_widget_show_all(shown);
  GdkWindow* surface = gtk_widget_get_window(gtk_widget_get_toplevel(webview));
  // The page's call is no input event: the popup takes the pointer as if
  // pressed now, which the menu needs to grab it.
  g_autoptr(GdkEvent) trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // Freeing the event drops a reference to its window, so it must be given one of its own.
  trigger->button.window = GDK_WINDOW(g_object_ref(surface));
  trigger->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(
      trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(surface))));
  // The two equal corners put the popup's top left at the top left of the anchor.
  gtk_menu_popup_at_rect(GTK_MENU(shown), surface, &anchor, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, trigger);
  return Json(nullptr);
}

Answer MenuPlugin::show_as_window_menu(const std::shared_ptr<MenuNode>& menu,
                                       const std::string& label) {
  // A Submenu passes the general lookup, but a bar takes a Menu only.
  if (menu->kind != MenuKind::Menu) {
    return std::unexpected("resource id " + std::to_string(menu->rid) + " is not a menu");
  }
  // Measured again here because a menu that is on no window can have grown through a submenu it
  // holds.
  if (auto fits = check_menu_size(*menu); !fits) return pass_error(fits);
  // Replaces the window's former menu, which lives on only if something else still holds it.
  window_menus_.insert_or_assign(label, menu);
  return changed(Json(nullptr));
}

Answer MenuPlugin::insert_at(const Invoke& call) {
  auto position = arg<std::uint64_t>(call, "position");
  if (!position) return pass_error(position);
  return insert(call, static_cast<std::size_t>(*position));
}

Answer MenuPlugin::remove(const Invoke& call) {
  auto target = menu(call);
  if (!target) return pass_error(target);
  auto rid = arg<std::uint64_t>(call, "item");
  if (!rid) return pass_error(rid);
  auto& list = (*target)->items;
  // Takes the first match, so an item that stands twice in the menu keeps its second place.
  const auto found = std::ranges::find_if(list, [&](const auto& n) { return n->rid == *rid; });
  if (found == list.end()) {
    return std::unexpected("item " + std::to_string(*rid) + " is not in menu " +
                           std::to_string((*target)->rid));
  }
  list.erase(found);
  return changed(Json(nullptr));
}

Answer MenuPlugin::remove_at(const Invoke& call) {
  auto target = menu(call);
  if (!target) return pass_error(target);
  auto position = arg<std::uint64_t>(call, "position");
  if (!position) return pass_error(position);
  auto& list = (*target)->items;
  // A position past the end is no error: the answer is null and the bars are left alone.
  if (*position >= list.size()) return Json(nullptr);
  // A copy of the pointer, so the node outlives its removal and can still be described even if the
  // list was its last holder.
  const auto removed = list[*position];
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(*position));
  return changed(describe(*removed));
}

Answer MenuPlugin::items(const Invoke& call) {
  auto target = menu(call);
  if (!target) return pass_error(target);
  Json items = Json::array();
  for (const auto& node : (*target)->items) {
    // Put back under its old number, so ids the page already knows keep their meaning.
    resources_->restore(node->rid, node);  // the page holds it again
    items.push_back(describe(*node));
  }
  return items;
}

Answer MenuPlugin::get(const Invoke& call) {
  auto target = menu(call);
  if (!target) return pass_error(target);
  auto id = arg<std::string>(call, "id");
  if (!id) return pass_error(id);
  // Looks below the menu only; the menu's own id is not a match.
  const auto found = find_by_id(**target, *id);
  if (!found) return Json(nullptr);
  resources_->restore(found->rid, found);
  return describe(*found);
}

Answer MenuPlugin::set_as_window_menu(const Invoke& call) {
  // Looked up without regard to kind, as the shared step below refuses what is not a Menu.
  auto target = node(call);
  if (!target) return pass_error(target);
  auto window = target_window(state_, call);
  if (!window) return pass_error(window);
  return show_as_window_menu(*target, state_.label_of((*window)->webview).value_or(std::string()));
}

// Every open window's menu bar.
Answer MenuPlugin::set_as_app_menu(const Invoke& call) {
  auto target = node(call);
  if (!target) return pass_error(target);
  std::vector<std::string> labels;
  {
    // The labels are copied under the lock, which is released before any menu is built.
    std::lock_guard lock(state_.windows_mutex);
    for (const auto& [label, entry] : state_.windows) labels.push_back(label);
  }
  for (const auto& label : labels) {
    // Whether a menu is refused does not depend on the window, so a refusal comes at the first
    // one, before any bar has changed. Windows are covered only if they are open now.
    if (auto shown = show_as_window_menu(*target, label); !shown) return shown;
  }
  return Json(nullptr);
}

// The macOS application menu's placements: nothing to place here.
Answer MenuPlugin::placed_elsewhere(const Invoke& call) {
  // The command has no effect, but a wrong id is still answered with an error.
  auto found = menu(call);
  if (!found) return pass_error(found);
  return Json(nullptr);
}

Answer MenuPlugin::text(const Invoke& call) {
  auto found = item(call, "text");
  if (!found) return pass_error(found);
  return (*found)->text;
}

Answer MenuPlugin::set_text(const Invoke& call) {
  auto found = item(call, "text");
  if (!found) return pass_error(found);
  auto text = arg<std::string>(call, "text");
  if (!text) return pass_error(text);
  (*found)->text = *text;
  return changed(Json(nullptr));
}

Answer MenuPlugin::is_enabled(const Invoke& call) {
  auto found = item(call, "enabled state");
  if (!found) return pass_error(found);
  return (*found)->enabled;
}

Answer MenuPlugin::set_enabled(const Invoke& call) {
  auto found = item(call, "enabled state");
  if (!found) return pass_error(found);
  auto enabled = arg<bool>(call, "enabled");
  if (!enabled) return pass_error(enabled);
  (*found)->enabled = *enabled;
  return changed(Json(nullptr));
}

// The item lookup lets through every kind but Menu; this narrows it to the one kind with a mark.
std::expected<void, std::string> check_only(const MenuNode& node) {
  if (node.kind == MenuKind::Check) return {};
  return std::unexpected("resource id " + std::to_string(node.rid) + " is not a check item");
}

Answer MenuPlugin::is_checked(const Invoke& call) {
  auto found = item(call, "check");
  if (!found) return pass_error(found);
  if (auto check = check_only(**found); !check) return pass_error(check);
  // Includes what the user has clicked, since an activation writes the new mark into the node.
  return (*found)->checked;
}

Answer MenuPlugin::set_checked(const Invoke& call) {
  auto found = item(call, "check");
  if (!found) return pass_error(found);
  if (auto check = check_only(**found); !check) return pass_error(check);
  auto checked = arg<bool>(call, "checked");
  if (!checked) return pass_error(checked);
  (*found)->checked = *checked;
  // The rebuild sets the mark before connecting the handler, so a change made by the page does not
  // come back to it as a menu event.
  return changed(Json(nullptr));
}

Answer MenuPlugin::set_accelerator(const Invoke& call) {
  auto found = item(call, "accelerator");
  if (!found) return pass_error(found);
  auto accelerator = arg<std::optional<std::string>>(call, "accelerator");
  if (!accelerator) return pass_error(accelerator);
  // Refused before the node is touched, so a bad text leaves the old shortcut working. No value at
  // all clears the shortcut.
  if (*accelerator && !parse_accelerator(**accelerator)) {
    return std::unexpected("invalid accelerator " + **accelerator);
  }
  (*found)->accelerator = accelerator->value_or("");
  return changed(Json(nullptr));
}

Answer MenuPlugin::set_icon(const Invoke& call) {
  auto found = item(call, "icon");
  if (!found) return pass_error(found);
  MenuNode& n = **found;
  if (n.kind != MenuKind::Icon) {
    return std::unexpected("resource id " + std::to_string(n.rid) + " is not an icon item");
  }
  auto icon = arg<std::optional<std::uint64_t>>(call, "icon");
  if (!icon) return pass_error(icon);
  // Without an image id the icon is taken off, and the item keeps its label.
  if (!*icon) {
    n.icon = nullptr;
    return changed(Json(nullptr));
  }
  auto image = resources_->get<const Image>(**icon, "an image");
  if (!image) return pass_error(image);
  n.icon = *image;
  return changed(Json(nullptr));
}

// The returned functions hold a plain pointer to this object, so whoever keeps them must keep the
// plugin alive too.
CommandTable MenuPlugin::commands() {
  using Body = Answer (MenuPlugin::*)(const Invoke&);
  // Several names may lead to one method, as the two placements for nsapp do.
  static constexpr std::pair<std::string_view, Body> kCommands[] = {
      {"new", &MenuPlugin::make},
      {"create_default", &MenuPlugin::create_default},
      {"append", &MenuPlugin::append},
      {"prepend", &MenuPlugin::prepend},
      {"insert", &MenuPlugin::insert_at},
      {"remove", &MenuPlugin::remove},
      {"remove_at", &MenuPlugin::remove_at},
      {"items", &MenuPlugin::items},
      {"get", &MenuPlugin::get},
      {"popup", &MenuPlugin::popup},
      {"set_as_window_menu", &MenuPlugin::set_as_window_menu},
      {"set_as_app_menu", &MenuPlugin::set_as_app_menu},
      {"set_as_windows_menu_for_nsapp", &MenuPlugin::placed_elsewhere},
      {"set_as_help_menu_for_nsapp", &MenuPlugin::placed_elsewhere},
      {"text", &MenuPlugin::text},
      {"set_text", &MenuPlugin::set_text},
      {"is_enabled", &MenuPlugin::is_enabled},
      {"set_enabled", &MenuPlugin::set_enabled},
      {"is_checked", &MenuPlugin::is_checked},
      {"set_checked", &MenuPlugin::set_checked},
      {"set_accelerator", &MenuPlugin::set_accelerator},
      {"set_icon", &MenuPlugin::set_icon},
  };
  CommandTable table;
  for (const auto& [name, body] : kCommands) {
    table.emplace(name, [this, body](Invoke& call) { return (this->*body)(call); });
  }
  return table;
}

}  // namespace

void register_menu_plugin(AppState& state, std::shared_ptr<ResourceTable> resources) {
  // The plugin lives as long as the state that holds its commands.
  auto plugin = std::make_shared<MenuPlugin>(state, std::move(resources));
  CommandTable commands;
  for (auto& [name, command] : plugin->commands()) {
    // Each command is wrapped together with a shared pointer to the plugin, so the object its
    // inner function points to cannot go while any command is left.
    commands.emplace(
        name, [plugin, command = std::move(command)](Invoke& call) { return command(call); });
  }
  register_plugin(state, "menu", std::move(commands));
}

}  // namespace vessel
