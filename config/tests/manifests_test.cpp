#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "expected_manifests.h"
#include "talvo_config/permission_set.h"

namespace talvo {
namespace {

using testing_data::Expected;
using testing_data::expected_manifests;
using testing_data::Names;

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
