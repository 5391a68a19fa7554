#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <talvo_settings/build_settings.h>

#include "app_commands.h"
#include "talvo_config/permission_set.h"

namespace talvo {
namespace {

using Names = std::vector<std::string>;

// The 112 granted keys: the application's commands and, by plugin, the
// framework commands of the default sets.
Names expected_keys() {
  Names keys = testing_data::kAppCommands;
  const std::vector<std::pair<std::string, Names>> plugins = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "vessel_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"}},
  };
  for (const auto& [plugin, commands] : plugins) {
    for (const std::string& command : commands) keys.push_back("plugin:" + plugin + "|" + command);
  }
  return keys;
}

class GrantTableTest : public testing::Test {
 protected:
  void SetUp() override {
    auto table = build_grant_table(build_permission_manifests());
    ASSERT_TRUE(table.has_value()) << table.error();
    table_ = std::move(*table);
  }
  vessel::GrantTable table_;
};

TEST_F(GrantTableTest, HoldsExactlyTheGrantedKeysInByteOrder) {
  Names keys;
  for (const auto& [key, grants] : table_) keys.push_back(key);
  Names expected = expected_keys();
  ASSERT_EQ(expected.size(), 112u);
  std::ranges::sort(expected);
  EXPECT_EQ(keys, expected);
  for (std::string_view absent :
       {"plugin:window|set_size", "plugin:window|close", "plugin:window|start_dragging",
        "plugin:window|create", "plugin:webview|create_webview_window", "plugin:app|app_hide",
        "plugin:webview|clear_all_browsing_data", "window|inner_size", "inner_size"}) {
    EXPECT_FALSE(table_.contains(absent)) << absent;
  }
}

TEST_F(GrantTableTest, EveryKeyHasTheSameFourGrants) {
  const std::string remote_texts[] = {
      std::string(settings::kPanelOrigin),
      "https://" + std::string(settings::kMakerHost),
      "https://*." + std::string(settings::kMakerDomain),
  };
  EXPECT_EQ(remote_texts[0], "https://" + std::string(settings::kPanelHost));
  std::set<const void*> patterns;
  for (const auto& [key, grants] : table_) {
    SCOPED_TRACE(key);
    ASSERT_EQ(grants.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<vessel::LocalContext>(grants[0].context));
    for (int i = 1; i < 4; ++i) {
      const auto* remote = std::get_if<vessel::RemoteContext>(&grants[i].context);
      ASSERT_NE(remote, nullptr);
      EXPECT_EQ(remote->pattern_text, remote_texts[i - 1]);
      ASSERT_TRUE(remote->pattern);
      patterns.insert(remote->pattern.get());
    }
    for (const vessel::CommandGrant& grant : grants) {
      ASSERT_EQ(grant.windows.size(), 3u);
      EXPECT_EQ(grant.windows[0].text(), "main");
      EXPECT_EQ(grant.windows[1].text(), "talvo-battle-*");
      EXPECT_EQ(grant.windows[2].text(), "private-*");
      EXPECT_TRUE(grant.webviews.empty());
      EXPECT_FALSE(grant.scope_id.has_value());
    }
  }
  // No compiled pattern is shared between grants.
  EXPECT_EQ(patterns.size(), 336u);
}

TEST(PermissionState, CarriesManifestsGrantsAndTheOwnManifestFlag) {
  const auto state = build_permission_state();
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_EQ(state->manifests.size(), 11u);
  EXPECT_TRUE(state->manifests.contains(kAppManifestKey));
  EXPECT_EQ(state->grants.size(), 112u);
  EXPECT_TRUE(state->denials.empty());
  EXPECT_TRUE(state->command_scopes.empty());
  EXPECT_TRUE(state->global_scopes.empty());
  EXPECT_TRUE(state->has_app_manifest);
}

TEST(GrantTable, RefusesManifestsItCannotResolve) {
  ManifestMap manifests = build_permission_manifests();
  manifests.at("core").default_set->permissions.push_back("core:missing:default");
  EXPECT_FALSE(build_grant_table(manifests).has_value());
  manifests = build_permission_manifests();
  manifests.at("core:app").default_set->permissions.push_back("allow-nothing");
  EXPECT_FALSE(build_grant_table(manifests).has_value());
  manifests = build_permission_manifests();
  manifests.erase(std::string(kAppManifestKey));
  EXPECT_FALSE(build_grant_table(manifests).has_value());
}

}  // namespace
}  // namespace talvo
