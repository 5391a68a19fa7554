// The "window" plugin: reads of a window's, the monitors' and the cursor's
// state, and the drag regions' maximise toggle. Positions and sizes are
// physical pixels: GTK's logical ones times the scale factor.
#include <cctype>

#include "plugin.h"

#include <talvo_text/expected.h>

using talvo::text::pass_error;

namespace vessel {
namespace {

using WindowRead = std::function<Json(GtkWindow*)>;

int scale_of(GtkWindow* window) {
  return gtk_widget_get_scale_factor(GTK_WIDGET(window));
}

GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface ? gdk_window_get_state(surface) : GdkWindowState{};
}

bool has_state(GtkWindow* window, GdkWindowState flag) {
  return (state_of(window) & flag) != 0;
}

Json inner_position(GtkWindow* window) {
  int x = 0;
  int y = 0;
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_get_origin(surface, &x, &y);
  } else {
    gtk_window_get_position(window, &x, &y);
  }
  const int scale = scale_of(window);
  return position_json(x * scale, y * scale);
}

Json inner_size(GtkWindow* window) {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  const int scale = scale_of(window);
  return size_json(width * scale, height * scale);
}

// The frame the window manager draws around the window, or the window
// itself while it is not shown.
GdkRectangle outer_frame(GtkWindow* window) {
  GdkRectangle frame{};
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_get_frame_extents(surface, &frame);
  } else {
    gtk_window_get_position(window, &frame.x, &frame.y);
    gtk_window_get_size(window, &frame.width, &frame.height);
  }
  return frame;
}

Json theme(GtkWindow*) {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  g_autofree char* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  std::string theme_name = name ? name : "";
  for (char& c : theme_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool dark = prefer_dark || theme_name.ends_with("-dark") || theme_name.ends_with(":dark");
  return dark ? "dark" : "light";
}

// {name, position, size, workArea: {position, size}, scaleFactor}.
Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? Json(model) : Json(nullptr)},
          {"position", position_json(area.x * scale, area.y * scale)},
          {"size", size_json(area.width * scale, area.height * scale)},
          {"workArea",
           {{"position", position_json(work.x * scale, work.y * scale)},
            {"size", size_json(work.width * scale, work.height * scale)}}},
          {"scaleFactor", scale}};
}

GdkDisplay* display_of(GtkWindow* window) {
  return gtk_widget_get_display(GTK_WIDGET(window));
}

Json current_monitor(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface) return nullptr;
  return monitor_json(gdk_display_get_monitor_at_window(display_of(window), surface));
}

// The display's primary monitor; the first one when none is marked primary.
Json primary_monitor(GtkWindow* window) {
  GdkDisplay* display = display_of(window);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (!primary && gdk_display_get_n_monitors(display) > 0) {
    primary = gdk_display_get_monitor(display, 0);
  }
  return monitor_json(primary);
}

Json available_monitors(GtkWindow* window) {
  GdkDisplay* display = display_of(window);
  Json monitors = Json::array();
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  }
  return monitors;
}

// The monitor whose physical area holds the point, or null.
Answer monitor_from_point(GtkWindow* window, const Invoke& call) {
  auto x = arg<double>(call, "x");
  if (!x) return pass_error(x);
  auto y = arg<double>(call, "y");
  if (!y) return pass_error(y);
  GdkDisplay* display = display_of(window);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const double left = area.x * scale;
    const double top = area.y * scale;
    if (*x >= left && *x < left + area.width * scale && *y >= top &&
        *y < top + area.height * scale) {
      return monitor_json(monitor);
    }
  }
  return Json(nullptr);
}

Json cursor_position(GtkWindow* window) {
  GdkDisplay* display = display_of(window);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0;
  int y = 0;
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return position_json(x * scale, y * scale);
}

Json all_windows(const AppState& state) {
  Json labels = Json::array();
  std::lock_guard lock(state.windows_mutex);
  for (const auto& [label, entry] : state.windows) labels.push_back(label);
  return labels;
}

// The drag regions' double click; a window that cannot be resized stays as it is.
Json toggle_maximize(GtkWindow* window) {
  if (gtk_window_get_resizable(window)) {
    gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
  }
  return nullptr;
}

Json flag(bool value) {
  return value;
}

const std::map<std::string_view, WindowRead>& window_reads() {
  static const std::map<std::string_view, WindowRead> reads = {
      {"scale_factor", [](GtkWindow* w) -> Json { return scale_of(w); }},
      {"inner_position", inner_position},
      {"outer_position",
       [](GtkWindow* w) {
         const GdkRectangle frame = outer_frame(w);
         return position_json(frame.x * scale_of(w), frame.y * scale_of(w));
       }},
      {"inner_size", inner_size},
      {"outer_size",
       [](GtkWindow* w) {
         const GdkRectangle frame = outer_frame(w);
         return size_json(frame.width * scale_of(w), frame.height * scale_of(w));
       }},
      {"is_fullscreen",
       [](GtkWindow* w) { return flag(has_state(w, GDK_WINDOW_STATE_FULLSCREEN)); }},
      {"is_minimized", [](GtkWindow* w) { return flag(has_state(w, GDK_WINDOW_STATE_ICONIFIED)); }},
      {"is_maximized", [](GtkWindow* w) { return flag(gtk_window_is_maximized(w)); }},
      {"is_focused", [](GtkWindow* w) { return flag(gtk_window_is_active(w)); }},
      {"is_decorated", [](GtkWindow* w) { return flag(gtk_window_get_decorated(w)); }},
      {"is_resizable", [](GtkWindow* w) { return flag(gtk_window_get_resizable(w)); }},
      // GTK maximises what it may resize.
      {"is_maximizable", [](GtkWindow* w) { return flag(gtk_window_get_resizable(w)); }},
      {"is_minimizable",
       [](GtkWindow* w) {
         return flag(gtk_window_get_type_hint(w) == GDK_WINDOW_TYPE_HINT_NORMAL);
       }},
      {"is_closable", [](GtkWindow* w) { return flag(gtk_window_get_deletable(w)); }},
      {"is_visible", [](GtkWindow* w) { return flag(gtk_widget_is_visible(GTK_WIDGET(w))); }},
      {"is_enabled", [](GtkWindow* w) { return flag(gtk_widget_get_sensitive(GTK_WIDGET(w))); }},
      {"is_always_on_top", [](GtkWindow* w) { return flag(has_state(w, GDK_WINDOW_STATE_ABOVE)); }},
      {"title",
       [](GtkWindow* w) -> Json {
         const char* title = gtk_window_get_title(w);
         return title ? title : "";
       }},
      {"theme", theme},
      {"current_monitor", current_monitor},
      {"primary_monitor", primary_monitor},
      {"available_monitors", available_monitors},
      {"cursor_position", cursor_position},
      // Android's activity and iOS's scene: none on this desktop.
      {"activity_name", [](GtkWindow*) { return Json(nullptr); }},
      {"scene_identifier", [](GtkWindow*) { return Json(nullptr); }},
      {"internal_toggle_maximize", toggle_maximize},
  };
  return reads;
}

}  // namespace

void register_window_plugin(AppState& state) {
  CommandTable commands;
  for (const auto& [name, read] : window_reads()) {
    commands.emplace(name, [&state, &read](Invoke& call) -> Answer {
      auto entry = target_window(state, call);
      if (!entry) return pass_error(entry);
      return read((*entry)->window);
    });
  }
  commands.emplace("monitor_from_point", [&state](Invoke& call) -> Answer {
    auto entry = target_window(state, call);
    if (!entry) return pass_error(entry);
    return monitor_from_point((*entry)->window, call);
  });
  commands.emplace("get_all_windows", [&state](Invoke&) -> Answer { return all_windows(state); });
  register_plugin(state, "window", std::move(commands));
}

}  // namespace vessel
