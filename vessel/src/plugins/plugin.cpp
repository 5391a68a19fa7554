#include "plugin.h"

#include <embedded/vessel_drag_region_js.h>

namespace vessel {

void register_plugin(AppState& state, std::string name, CommandTable commands) {
  std::vector<std::string> names;
  for (const auto& [command, body] : commands) names.push_back(command);
  state.plugins[std::move(name)] = {
      std::move(names), [commands = std::move(commands)](std::string_view command, Invoke& call) {
        const auto found = commands.find(command);
        if (found == commands.end()) return false;
        auto answer = found->second(call);
        if (answer) {
          call.reply.resolve(*answer);
        } else {
          call.reply.reject(answer.error());
        }
        return true;
      }};
}

std::expected<std::shared_ptr<WindowEntry>, std::string> target_window(const AppState& state,
                                                                       const Invoke& call) {
  auto label = arg<std::optional<std::string>>(call, "label");
  if (!label) return std::unexpected(label.error());
  auto entry = state.find_window(label->value_or(call.webview_label));
  if (!entry) return std::unexpected(std::string("window not found"));
  if (*label && **label != call.webview_label) {
    // Another window only as far as the calling page holds the same
    // command's grant for that window.
    CallSource as_target = call.source;
    as_target.window_label = **label;
    as_target.webview_label = **label;
    if (auto refusal = state.context.permissions.get().check(call.command, as_target)) {
      return std::unexpected(*refusal);
    }
  }
  return entry;
}

Json position_json(double x, double y) {
  return {{"x", x}, {"y", y}};
}

Json size_json(double width, double height) {
  return {{"width", width}, {"height", height}};
}

void register_builtin_plugins(AppState& state) {
  register_event_plugin(state);
  register_app_plugin(state);
  register_window_plugin(state);
  register_webview_plugin(state);
  register_path_plugin(state);
  register_resource_plugins(state);
}

std::vector<std::string> plugin_page_scripts(std::string_view label) {
  const Json metadata = {{"currentWindow", {{"label", label}}},
                         {"currentWebview", {{"windowLabel", label}, {"label", label}}}};
  return {"Object.defineProperty(window.__VESSEL_INTERNALS__, \"metadata\", {value: " +
              metadata.dump(-1, ' ', false, Json::error_handler_t::replace) + ", writable: true});",
          std::string(js::vessel_drag_region_js)};
}

}  // namespace vessel
