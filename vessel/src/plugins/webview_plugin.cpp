// The "webview" plugin: the web views, each in the window of its label, and
// where each sits in its window, in physical pixels.
#include "plugin.h"

namespace vessel {
namespace {

int scale_of(WebKitWebView* webview) {
  return gtk_widget_get_scale_factor(GTK_WIDGET(webview));
}

// [{label, windowLabel}]
Json all_webviews(const AppState& state) {
  Json webviews = Json::array();
  std::lock_guard lock(state.windows_mutex);
  for (const auto& [label, entry] : state.windows) {
    webviews.push_back({{"label", label}, {"windowLabel", label}});
  }
  return webviews;
}

// The web view's top left corner within its window.
Json webview_position(WebKitWebView* webview) {
  int x = 0;
  int y = 0;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(webview));
  gtk_widget_translate_coordinates(GTK_WIDGET(webview), toplevel, 0, 0, &x, &y);
  return position_json(x * scale_of(webview), y * scale_of(webview));
}

Json webview_size(WebKitWebView* webview) {
  GtkAllocation area;
  gtk_widget_get_allocation(GTK_WIDGET(webview), &area);
  return size_json(area.width * scale_of(webview), area.height * scale_of(webview));
}

Command read_webview(AppState& state, Json (*read)(WebKitWebView*)) {
  return [&state, read](Invoke& call) -> Answer {
    auto entry = target_window(state, call);
    if (!entry) return std::unexpected(entry.error());
    return read((*entry)->webview);
  };
}

}  // namespace

void register_webview_plugin(AppState& state) {
  // The developer tools stay closed to pages: no command toggles them.
  register_plugin(
      state, "webview",
      {
          {"get_all_webviews", [&state](Invoke&) -> Answer { return all_webviews(state); }},
          {"webview_position", read_webview(state, webview_position)},
          {"webview_size", read_webview(state, webview_size)},
      });
}

}  // namespace vessel
