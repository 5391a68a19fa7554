// What the built-in plugins share: a table of commands per plugin, and the
// window or web view that a command reads.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "state.h"

namespace vessel {

// The framework's own version, as "plugin:app|vessel_version" answers it.
inline constexpr std::string_view kVesselVersion = "0.1.0";

// A command's JSON value or its error text.
using Answer = std::expected<Json, std::string>;
using Command = std::function<Answer(Invoke& call)>;
using CommandTable = std::map<std::string, Command, std::less<>>;

// Registers `commands` under the plugin `name`. Every call reaches its
// command on the main thread, which settles the page's promise with the answer.
void register_plugin(AppState& state, std::string name, CommandTable commands);

// The window labelled by the call's optional "label" argument, else the
// calling one; "window not found" when there is none of that label. Another
// window than the caller's needs the command's grant for that window's label.
std::expected<std::shared_ptr<WindowEntry>, std::string> target_window(const AppState& state,
                                                                       const Invoke& call);

// {"x", "y"} and {"width", "height"}: the shapes of every position and size.
Json position_json(double x, double y);
Json size_json(double width, double height);

// event, app, window, webview, path, resources, image and menu; there is no
// tray plugin.
void register_builtin_plugins(AppState& state);

// listen, unlisten, emit and emit_to, over the page listeners of events.h.
void register_event_plugin(AppState& state);
void register_app_plugin(AppState& state);
void register_window_plugin(AppState& state);
void register_webview_plugin(AppState& state);
void register_path_plugin(AppState& state);
// resources, image and menu, over one resource table.
void register_resource_plugins(AppState& state);

// Scripts of the plugins for each top-frame document of the web view
// `label`: its metadata (window and web-view labels) and the drag regions.
std::vector<std::string> plugin_page_scripts(std::string_view label);

}  // namespace vessel
