// The scripts each top-frame document of a web view receives at document start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "vessel/context.h"

namespace vessel {

// Local pages are served on the app scheme. On the IPC scheme a document
// buys its token, and sends the calls with bytes or a long body; its other
// calls are messages to the IPC message handler. The handler, the key and
// the token live in the framework's own script world of the top frame; the
// page's world hands its calls over, and gets their answers, as events on
// the document.
inline constexpr std::string_view kAppScheme = "vessel";
inline constexpr std::string_view kIpcScheme = "vessel-ipc";
inline constexpr std::string_view kIpcTokenPath = "/token";
inline constexpr std::string_view kIpcCallPath = "/call/";  // then the command name
inline constexpr std::string_view kIpcMessageHandler = "vessel";
inline constexpr std::string_view kIpcWorld = "vessel";
inline constexpr std::string_view kIpcCallEvent = "vessel-ipc-call";
inline constexpr std::string_view kIpcAnswerEvent = "vessel-ipc-answer";
inline constexpr std::string_view kIpcReadyEvent = "vessel-ipc-ready";

// The IPC bootstrap of the framework's script world, with `invoke_key`.
std::string ipc_world_script(std::string_view invoke_key);

// The page's world's scripts, in order: the framework's own (the IPC
// bootstrap's side of the page, event internals, pattern, the prototype
// freeze when configured), the plugins' scripts for the web view `label`,
// then the context's global scripts, then the window's own.
std::vector<std::string> page_scripts(const AppContext& context, std::string_view label,
                                      const std::vector<std::string>& window_scripts);

// Adds the script world's IPC bootstrap and the page's world's `scripts` to
// `manager`, for top frames only, at document start.
void add_top_frame_scripts(WebKitUserContentManager* manager, const std::string& ipc_world,
                           const std::vector<std::string>& scripts);

}  // namespace vessel
