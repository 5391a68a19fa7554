// The commands that pages may call against the commands that answer them:
// every granted command has a handler, and every handler a grant, but for
// the granted commands that are known to reach none.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <talvo_config/command_names.h>
#include <talvo_config/permission_set.h>

#include "invoke_handler.h"
#include "plugins/plugin.h"
#include "state.h"

namespace talvo {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Granted, and answered by the framework's errors: the shell registers no
// tray plugin ("plugin tray not found"), and the web-view plugin has no
// command that opens the developer tools ("Command {} not found").
constexpr std::string_view kAbsentPlugin = "tray";
const std::set<std::string, std::less<>> kGrantedWithoutPluginCommand = {
    "plugin:webview|internal_toggle_devtools"};

std::set<std::string, std::less<>> granted_keys() {
  auto table = build_grant_table(build_permission_manifests());
  EXPECT_TRUE(table.has_value()) << table.error();
  std::set<std::string, std::less<>> keys;
  if (table) {
    for (const auto& [key, grants] : *table) keys.insert(key);
  }
  return keys;
}

// "plugin:<plugin>|<command>" for every command of the framework's plugins.
std::set<std::string, std::less<>> plugin_command_keys() {
  vessel::AppState state;
  vessel::register_builtin_plugins(state);
  std::set<std::string, std::less<>> keys;
  for (const auto& [plugin, commands] : state.plugins) {
    for (const std::string& command : commands.commands) {
      keys.insert(std::string(kPluginPrefix) + plugin + "|" + command);
    }
  }
  EXPECT_FALSE(state.plugins.contains(kAbsentPlugin));
  return keys;
}

TEST(Commands, EveryApplicationCommandHandledIsGrantedAndTheReverse) {
  const auto granted = granted_keys();
  std::set<std::string, std::less<>> handled;
  for (std::string_view name : app_command_names()) {
    EXPECT_TRUE(handled.emplace(name).second) << "named twice: " << name;
    EXPECT_TRUE(granted.contains(name)) << "handled but not granted: " << name;
  }
  for (const std::string& key : granted) {
    if (key.starts_with(kPluginPrefix)) continue;
    const bool unanswered =
        std::ranges::find(command_name::kUnanswered, key) != command_name::kUnanswered.end();
    EXPECT_NE(handled.contains(key), unanswered) << key;
  }
}

TEST(Commands, EveryPluginCommandAnsweredIsGrantedAndTheReverse) {
  const auto granted = granted_keys();
  const auto answered = plugin_command_keys();
  for (const std::string& key : answered) {
    EXPECT_TRUE(granted.contains(key)) << "answered but not granted: " << key;
  }
  for (const std::string& key : granted) {
    if (!key.starts_with(kPluginPrefix)) continue;
    const bool of_absent_plugin =
        key.starts_with(std::string(kPluginPrefix) + std::string(kAbsentPlugin) + "|");
    const bool unanswered = of_absent_plugin || kGrantedWithoutPluginCommand.contains(key);
    EXPECT_NE(answered.contains(key), unanswered) << key;
  }
}

// The three granted commands without a handler go back to the framework,
// which answers them with its not-found error.
TEST(Commands, UnansweredApplicationCommandsAreLeftToTheFramework) {
  for (std::string_view name : command_name::kUnanswered) {
    vessel::Invoke call{.command = std::string(name),
                        .body = vessel::Json::object(),
                        .webview_label = "main",
                        .app = vessel::AppHandle(nullptr),
                        .reply = vessel::Reply(nullptr),
                        .source = {}};
    EXPECT_FALSE(app_invoke_handler(call)) << name;
  }
}

}  // namespace
}  // namespace talvo
