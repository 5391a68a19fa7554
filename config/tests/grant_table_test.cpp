#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <talvo_settings/build_settings.h>

#include "expected_manifests.h"
#include "talvo_config/permission_set.h"

namespace talvo {
namespace {

using testing_data::Names;

// The 112 granted keys: the application's commands and, by plugin, the
// framework commands of the default sets.
Names expected_keys() {
  Names keys = testing_data::kAppCommands;
  for (const testing_data::Expected& manifest : testing_data::expected_manifests()) {
    if (!manifest.key.starts_with("core:")) continue;
    const std::string plugin = manifest.key.substr(std::string_view("core:").size());
    for (std::string command : *manifest.default_set) {
      command.erase(0, std::string_view("allow-").size());
      std::ranges::replace(command, '-', '_');
      keys.push_back("plugin:" + plugin + "|" + command);
    }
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
