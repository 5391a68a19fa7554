#include "plugin.h"

#include <embedded/vessel_drag_region_js.h>

#include "events.h"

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
  auto label = arg_opt_string(call, "label");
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

namespace {

// The value under a required key, or the missing-key error.
std::expected<const Json*, std::string> required(const Invoke& call, std::string_view key) {
  auto raw = arg_raw(call, key);
  if (!raw) return std::unexpected(raw.error());
  if (!*raw) {
    return std::unexpected(missing_key(call, key));
  }
  return *raw;
}

std::string expected_kind(const Invoke& call, std::string_view key, std::string_view kind) {
  return invalid_args(call, key, "expected " + std::string(kind));
}

// A JSON array whose every element is an unsigned number up to `max`.
template <class T>
std::expected<std::vector<T>, std::string> unsigned_list(const Invoke& call, std::string_view key,
                                                         std::uint64_t max, std::string_view kind) {
  auto raw = required(call, key);
  if (!raw) return std::unexpected(raw.error());
  const Json& value = **raw;
  if (!value.is_array()) return std::unexpected(expected_kind(call, key, kind));
  std::vector<T> list;
  list.reserve(value.size());
  for (const Json& element : value) {
    if (!element.is_number_unsigned() || element.get<std::uint64_t>() > max) {
      return std::unexpected(expected_kind(call, key, kind));
    }
    list.push_back(static_cast<T>(element.get<std::uint64_t>()));
  }
  return list;
}

}  // namespace

std::expected<double, std::string> arg_number(const Invoke& call, std::string_view key) {
  auto value = arg_opt_f64(call, key);  // its wording for a value that is no number
  if (!value) return std::unexpected(value.error());
  if (*value) return **value;
  // Absent, or a null that is no number either.
  auto present = required(call, key);
  return std::unexpected(present ? expected_kind(call, key, "a number") : present.error());
}

std::expected<std::optional<bool>, std::string> arg_opt_flag(const Invoke& call,
                                                             std::string_view key) {
  auto raw = arg_raw(call, key);
  if (!raw) return std::unexpected(raw.error());
  if (!*raw || (*raw)->is_null()) return std::nullopt;
  if (!(*raw)->is_boolean()) return std::unexpected(expected_kind(call, key, "a boolean"));
  return (*raw)->get<bool>();
}

std::expected<bool, std::string> arg_flag(const Invoke& call, std::string_view key) {
  auto raw = required(call, key);
  if (!raw) return std::unexpected(raw.error());
  if (!(*raw)->is_boolean()) return std::unexpected(expected_kind(call, key, "a boolean"));
  return (*raw)->get<bool>();
}

std::expected<std::vector<std::uint8_t>, std::string> arg_bytes(const Invoke& call,
                                                                std::string_view key) {
  return unsigned_list<std::uint8_t>(call, key, 255, "an array of bytes");
}

std::expected<std::vector<std::uint64_t>, std::string> arg_ids(const Invoke& call,
                                                               std::string_view key) {
  return unsigned_list<std::uint64_t>(call, key, UINT64_MAX, "an array of resource ids");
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
