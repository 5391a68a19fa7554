#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app_commands.h"
#include "talvo_config/permission_set.h"

namespace talvo {
namespace {

using Names = std::vector<std::string>;

// Each manifest as the shell's permission set describes it: its commands (in
// byte order) and its default set (absent for the application's manifest).
struct Expected {
  std::string key;
  Names commands;
  std::optional<Names> default_set;
};

const Names kWindowDefaultSet = {
    "allow-get-all-windows",    "allow-scale-factor",
    "allow-inner-position",     "allow-outer-position",
    "allow-inner-size",         "allow-outer-size",
    "allow-is-fullscreen",      "allow-is-minimized",
    "allow-is-maximized",       "allow-is-focused",
    "allow-is-decorated",       "allow-is-resizable",
    "allow-is-maximizable",     "allow-is-minimizable",
    "allow-is-closable",        "allow-is-visible",
    "allow-is-enabled",         "allow-title",
    "allow-current-monitor",    "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position",    "allow-theme",
    "allow-is-always-on-top",   "allow-activity-name",
    "allow-scene-identifier",   "allow-internal-toggle-maximize",
};

Names window_commands() {
  Names commands = {
      // reads
      "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
      "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
      "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
      "is_always_on_top", "title", "theme", "current_monitor", "primary_monitor",
      "monitor_from_point", "available_monitors", "cursor_position", "activity_name",
      "scene_identifier",
      // the one change in the default set
      "internal_toggle_maximize",
      // changes
      "center", "close", "create", "destroy", "hide", "maximize", "minimize",
      "request_user_attention", "show", "start_dragging", "start_resize_dragging",
      "toggle_maximize", "unmaximize", "unminimize",
      // setters
      "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count",
      "set_badge_label", "set_closable", "set_content_protected", "set_cursor_grab",
      "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_decorations",
      "set_effects", "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_icon",
      "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
      "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable",
      "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar",
      "set_theme", "set_title", "set_title_bar_style", "set_visible_on_all_workspaces"};
  std::ranges::sort(commands);
  return commands;
}

const std::vector<Expected>& expected_manifests() {
  static const std::vector<Expected> manifests = {
      {"__app-acl__", testing_data::kAppCommands, std::nullopt},
      {"core",
       {},
       Names{"core:path:default", "core:event:default", "core:window:default",
             "core:webview:default", "core:app:default", "core:image:default",
             "core:resources:default", "core:menu:default", "core:tray:default"}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon",
        "fetch_data_store_identifiers", "identifier", "name", "register_listener",
        "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
        "supports_multiple_windows", "version", "vessel_version"},
       Names{"allow-version", "allow-name", "allow-vessel-version", "allow-identifier",
             "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
             "allow-supports-multiple-windows"}},
      {"core:event",
       {"emit", "emit_to", "listen", "unlisten"},
       Names{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       Names{"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:menu",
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
        "text"},
       Names{"allow-new",
             "allow-append",
             "allow-prepend",
             "allow-insert",
             "allow-remove",
             "allow-remove-at",
             "allow-items",
             "allow-get",
             "allow-popup",
             "allow-create-default",
             "allow-set-as-app-menu",
             "allow-set-as-window-menu",
             "allow-text",
             "allow-set-text",
             "allow-is-enabled",
             "allow-set-enabled",
             "allow-set-accelerator",
             "allow-set-as-windows-menu-for-nsapp",
             "allow-set-as-help-menu-for-nsapp",
             "allow-is-checked",
             "allow-set-checked",
             "allow-set-icon"}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       Names{"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
             "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
      {"core:resources", {"close"}, Names{"allow-close"}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"},
       Names{"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon",
             "allow-set-menu", "allow-set-tooltip", "allow-set-title", "allow-set-visible",
             "allow-set-temp-dir-path", "allow-set-icon-as-template",
             "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
        "webview_show", "webview_size"},
       Names{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
             "allow-internal-toggle-devtools"}},
      {"core:window", window_commands(), kWindowDefaultSet},
  };
  return manifests;
}

std::string dashed(std::string text) {
  std::ranges::replace(text, '_', '-');
  return text;
}

class ManifestsTest : public testing::Test {
 protected:
  const ManifestMap manifests_ = build_permission_manifests();
};

TEST_F(ManifestsTest, ElevenManifestsByKeyInByteOrder) {
  Names keys;
  for (const auto& [key, manifest] : manifests_) keys.push_back(key);
  Names expected;
  for (const Expected& manifest : expected_manifests()) expected.push_back(manifest.key);
  EXPECT_EQ(keys, expected);
}

TEST_F(ManifestsTest, CountsOfCommandsEntriesAndDefaultSets) {
  const struct {
    std::string_view key;
    std::size_t commands, entries;
    std::optional<std::size_t> default_set;
  } counts[] = {
      {"__app-acl__", 20, 40, std::nullopt},
      {"core", 0, 0, 9},
      {"core:app", 15, 30, 8},
      {"core:event", 4, 8, 4},
      {"core:image", 5, 10, 5},
      {"core:menu", 22, 44, 22},
      {"core:path", 8, 16, 8},
      {"core:resources", 1, 2, 1},
      {"core:tray", 12, 24, 12},
      {"core:webview", 18, 36, 4},
      {"core:window", 78, 156, 28},
  };
  std::size_t total = 0;
  for (const auto& c : counts) {
    SCOPED_TRACE(c.key);
    const auto manifest = manifests_.find(c.key);
    ASSERT_NE(manifest, manifests_.end());
    EXPECT_EQ(manifest->second.entries.size(), c.entries);
    ASSERT_EQ(manifest->second.default_set.has_value(), c.default_set.has_value());
    if (c.default_set) {
      EXPECT_EQ(manifest->second.default_set->permissions.size(), *c.default_set);
    }
    const auto expected = std::ranges::find(expected_manifests(), c.key, &Expected::key);
    ASSERT_NE(expected, expected_manifests().end());
    EXPECT_EQ(expected->commands.size(), c.commands);
    total += manifest->second.entries.size();
  }
  EXPECT_EQ(total, 366u);
}

TEST_F(ManifestsTest, EveryManifestHasAnAllowAndADenyEntryPerCommand) {
  for (const Expected& expected : expected_manifests()) {
    SCOPED_TRACE(expected.key);
    const vessel::PermissionManifest& manifest = manifests_.at(expected.key);
    // Byte order: every allowing entry, then every denying one, each run in
    // the order of the command names.
    Names identifiers, expected_identifiers;
    for (const auto& [key, entry] : manifest.entries) identifiers.push_back(key);
    for (const std::string& command : expected.commands) {
      expected_identifiers.push_back("allow-" + dashed(command));
    }
    for (const std::string& command : expected.commands) {
      expected_identifiers.push_back("deny-" + dashed(command));
    }
    EXPECT_EQ(identifiers, expected_identifiers);
    for (const std::string& command : expected.commands) {
      const vessel::PermissionEntry& allow = manifest.entries.at("allow-" + dashed(command));
      const vessel::PermissionEntry& deny = manifest.entries.at("deny-" + dashed(command));
      EXPECT_EQ(allow.identifier, "allow-" + dashed(command));
      EXPECT_EQ(allow.allowed_commands, Names{command});
      EXPECT_TRUE(allow.denied_commands.empty());
      EXPECT_EQ(deny.identifier, "deny-" + dashed(command));
      EXPECT_TRUE(deny.allowed_commands.empty());
      EXPECT_EQ(deny.denied_commands, Names{command});
      for (const vessel::PermissionEntry* entry : {&allow, &deny}) {
        EXPECT_FALSE(entry->description || entry->scope_allow || entry->scope_deny ||
                     entry->platforms || entry->version)
            << entry->identifier;
      }
    }
    EXPECT_TRUE(manifest.permission_sets.empty());
    EXPECT_FALSE(manifest.scope_schema.has_value());
  }
}

TEST_F(ManifestsTest, DefaultSetsInTheirStoredOrder) {
  for (const Expected& expected : expected_manifests()) {
    SCOPED_TRACE(expected.key);
    const vessel::PermissionManifest& manifest = manifests_.at(expected.key);
    ASSERT_EQ(manifest.default_set.has_value(), expected.default_set.has_value());
    if (!expected.default_set) continue;
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    EXPECT_EQ(manifest.default_set->permissions, *expected.default_set);
  }
}

TEST_F(ManifestsTest, AppManifestRunsFromAllowDoviDevtoolsToDenyTtsStop) {
  const vessel::PermissionManifest& app = manifests_.at("__app-acl__");
  EXPECT_EQ(app.entries.begin()->first, "allow-dovi-devtools");
  EXPECT_EQ(app.entries.rbegin()->first, "deny-tts-stop");
  EXPECT_TRUE(app.entries.contains("allow-talvo-signin-forget-here"));
  EXPECT_EQ(app.entries.at("allow-talvo-window-ctl").allowed_commands, Names{"talvo_window_ctl"});
  EXPECT_EQ(app.entries.at("deny-talvo-window-ctl").denied_commands, Names{"talvo_window_ctl"});
}

TEST_F(ManifestsTest, IdentifiersAreOnlyMeaningfulWithTheirManifest) {
  for (const char* key : {"core:image", "core:menu", "core:tray"}) {
    EXPECT_EQ(manifests_.at(key).entries.at("allow-new").allowed_commands, Names{"new"}) << key;
  }
  EXPECT_TRUE(manifests_.at("core:resources").entries.contains("allow-close"));
  EXPECT_TRUE(manifests_.at("core:window").entries.contains("allow-close"));
  EXPECT_TRUE(manifests_.at("core:window").entries.contains("allow-set-size"));
  EXPECT_TRUE(manifests_.at("core:menu").entries.contains("deny-set-as-help-menu-for-nsapp"));
  EXPECT_TRUE(manifests_.at("core:event").entries.contains("deny-emit-to"));
}

TEST(PermissionIdentifier, ReplacesEveryUnderscore) {
  EXPECT_EQ(permission_identifier("allow-", "talvo_signin_forget_here"),
            "allow-talvo-signin-forget-here");
  EXPECT_EQ(permission_identifier("deny-", "tts_stop"), "deny-tts-stop");
  EXPECT_EQ(permission_identifier("allow-", "close"), "allow-close");
}

}  // namespace
}  // namespace talvo
