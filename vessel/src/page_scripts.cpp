/*
 * Puts together the JavaScript that web views receive: embedded script texts have their
 * placeholders filled with names, endpoints and the invoke key. The page's world and the
 * framework's world get separate scripts that must agree on the event names between them, so both
 * pass through the same filling step. The finished texts are then handed to a WebKit content
 * manager, which injects them as a document starts.
 */
#include "page_scripts.h"

#include <embedded/vessel_event_internals_js.h>
#include <embedded/vessel_global_api_js.h>
#include <embedded/vessel_ipc_js.h>
#include <embedded/vessel_ipc_world_js.h>
#include <embedded/vessel_pattern_js.h>

#include "plugins/plugin.h"

namespace vessel {
namespace {

// Fills the first match only, and gives the text back unchanged when the placeholder is missing,
// so a placeholder should stand once in its script.
std::string replace_once(std::string_view text, std::string_view placeholder,
                         std::string_view value) {
  std::string out(text);
  if (const auto at = out.find(placeholder); at != std::string::npos) {
    out.replace(at, placeholder.size(), value);
  }
  return out;
}

// Nothing is escaped, so the text must hold no quote, backslash or line break.
std::string js_string(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The names of the events that carry calls and answers between the page's
// world and the framework's.
std::string with_event_names(std::string script) {
  script = replace_once(script, "__VESSEL_CALL_EVENT__", js_string(kIpcCallEvent));
  script = replace_once(script, "__VESSEL_ANSWER_EVENT__", js_string(kIpcAnswerEvent));
  return replace_once(script, "__VESSEL_READY_EVENT__", js_string(kIpcReadyEvent));
}

}  // namespace

std::string_view global_api_script() {
  return js::vessel_global_api_js;
}

std::string ipc_world_script(std::string_view invoke_key) {
  std::string ipc =
      replace_once(js::vessel_ipc_world_js, "__VESSEL_INVOKE_KEY__", js_string(invoke_key));
  // Both endpoints share this origin; the call path ends in a slash, so the script can append the
  // command name to it.
  const std::string ipc_origin = std::string(kIpcScheme) + "://localhost";
  ipc = replace_once(ipc, "__VESSEL_TOKEN_ENDPOINT__",
                     js_string(ipc_origin + std::string(kIpcTokenPath)));
  ipc = replace_once(ipc, "__VESSEL_CALL_ENDPOINT__",
                     js_string(ipc_origin + std::string(kIpcCallPath)));
  ipc = replace_once(ipc, "__VESSEL_IPC_HANDLER__", js_string(kIpcMessageHandler));
  return with_event_names(std::move(ipc));
}

std::vector<std::string> page_scripts(const AppContext& context, std::string_view label,
                                      const std::vector<std::string>& window_scripts) {
  std::vector<std::string> scripts;
  scripts.push_back(with_event_names(std::string(js::vessel_ipc_js)));
  scripts.emplace_back(js::vessel_event_internals_js);
  // The only pattern: calls go straight to the IPC transport.
  scripts.push_back(
      replace_once(js::vessel_pattern_js, "__VESSEL_PATTERN__", R"({"pattern":"brownfield"})"));
  // Scripts run in list order: the freeze comes after the framework's own scripts and before those
  // of plugins and windows.
  if (context.config.freeze_prototype) scripts.emplace_back("Object.freeze(Object.prototype);");
  for (auto& script : plugin_page_scripts(label)) scripts.push_back(std::move(script));
  for (const auto script : context.global_scripts) scripts.emplace_back(script);
  for (const auto& script : window_scripts) scripts.push_back(script);
  return scripts;
}

void add_top_frame_scripts(WebKitUserContentManager* manager, const std::string& ipc_world,
                           const std::vector<std::string>& scripts) {
  // The world's name is copied into a string because WebKit needs NUL-ended text; the copy lives
  // until the call returns.
  g_autoptr(WebKitUserScript) world_script =
      webkit_user_script_new_for_world(ipc_world.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                       std::string(kIpcWorld).c_str(), nullptr, nullptr);
  // The manager takes its own reference, so the automatic release at the end of the scope leaves
  // the script installed.
  webkit_user_content_manager_add_script(manager, world_script);
  for (const auto& source : scripts) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
  }
}

}  // namespace vessel
