// The "app" plugin: what the application is, from its context.
#include "plugin.h"

#include <talvo_text/expected.h>

using talvo::text::pass_error;

namespace vessel {
namespace {

std::string version_text(const SemVer& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre.empty()) text += "-" + version.pre;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

// App events are page events under their own name: a listener here hears
// what the application emits for it.
Answer register_listener(AppState& state, Invoke& call) {
  auto event = arg<std::string>(call, "event");
  if (!event) return pass_error(event);
  if (auto named = check_event_name(*event); !named) return pass_error(named);
  auto handler = arg<std::uint64_t>(call, "handler");
  if (!handler) return pass_error(handler);
  state.listeners.add({call.webview_label, *event, *handler});
  return Json(*handler);
}

Answer remove_listener(AppState& state, Invoke& call) {
  auto event = arg<std::string>(call, "event");
  if (!event) return pass_error(event);
  auto id = arg<std::uint64_t>(call, "id");
  if (!id) return pass_error(id);
  state.listeners.remove(call.webview_label, *event, *id);
  return Json(nullptr);
}

}  // namespace

void register_app_plugin(AppState& state) {
  const AppContext& context = state.context;
  register_plugin(
      state, "app",
      {
          {"name", [&context](Invoke&) -> Answer { return Json(context.package.name); }},
          {"version",
           [&context](Invoke&) -> Answer { return Json(version_text(context.package.version)); }},
          {"identifier", [&context](Invoke&) -> Answer { return Json(context.config.identifier); }},
          {"vessel_version", [](Invoke&) -> Answer { return Json(kVesselVersion); }},
          // Run from its build, not from a package of any kind.
          {"bundle_type", [](Invoke&) -> Answer { return Json(nullptr); }},
          {"supports_multiple_windows", [](Invoke&) -> Answer { return Json(true); }},
          {"register_listener", [&state](Invoke& call) { return register_listener(state, call); }},
          {"remove_listener", [&state](Invoke& call) { return remove_listener(state, call); }},
      });
}

}  // namespace vessel
