// The grant check against the shell's full permission set.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <talvo_settings/build_settings.h>

#include "app_commands.h"
#include "talvo_config/permission_set.h"

namespace talvo {
namespace {

using vessel::CallSource;

// The exact text that check returns for a refused call; the tests compare the whole string, so its
// wording is held fixed too.
std::string refusal(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

std::string on_maker_domain(std::string_view prefix) {
  return std::string(prefix) + std::string(settings::kMakerDomain);
}

std::string on_panel_host(std::string_view scheme, std::string_view rest = "") {
  return std::string(scheme) + std::string(settings::kPanelHost) + std::string(rest);
}

// A window label, and whether the globs "main", "talvo-battle-*" and "private-*" admit it.
struct Window {
  std::string label;
  bool granted;
};

const std::vector<Window>& windows() {
  // The star may stand for nothing, so "talvo-battle-" is granted, while "talvo-battle" lacks the
  // hyphen. Globs must match the whole label and its case: "main2", "xprivate-a" and "Main" are
  // refused.
  static const std::vector<Window> all = {
      {"main", true},
      {"talvo-battle-x", true},
      {"talvo-battle-", true},
      {"talvo-battle-a-b", true},
      {"private-", true},
      {"private-room", true},
      {"talvo-game", false},
      {"talvo-battle", false},
      {"Main", false},
      {"main2", false},
      {" main", false},
      {"xprivate-a", false},
      {"", false},
  };
  return all;
}

struct Page {
  std::string address;  // as the engine gives it: an Origin or a full address
  bool granted;
};

const std::vector<Page>& remote_pages() {
  // Granted pages vary in path, query, fragment and a written-out port 443, none of which changes
  // the origin of an https address. Refused ones change the scheme or port, name another host, use
  // the bare maker domain, or are no web address at all. A prefix joined to the maker's domain
  // without a dot makes a different domain, not a sub-domain.
  static const std::vector<Page> all = {
      {std::string(settings::kPanelOrigin), true},
      {on_panel_host("https://", ":443"), true},
      {on_panel_host("https://", ":443/app/hvac?standalone=1&sv=1.0.0.13"), true},
      {on_panel_host("https://", "/any/path?q=1#frag"), true},
      {on_panel_host("https://", "/"), true},
      {"https://" + std::string(settings::kMakerHost), true},
      {on_maker_domain("https://x."), true},
      {on_maker_domain("https://a.b.c."), true},
      {on_maker_domain("https://"), false},
      {on_panel_host("http://"), false},
      {on_panel_host("https://", ":8443"), false},
      {on_panel_host("wss://"), false},
      {on_panel_host("https://", ".evil.example"), false},
      {on_maker_domain("https://evil-"), false},
      {on_maker_domain("https://x.") + ".evil.example", false},
      {"https://localhost", false},
      {"null", false},
      {"", false},
      {"not an address", false},
  };
  return all;
}

// Holds one permission state for the whole suite. The tests share it and must leave it unchanged;
// those that alter a state build their own.
class AclTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto state = build_permission_state();
    // Leaves set-up before the dereference when there is an error in place of a state.
    ASSERT_TRUE(state.has_value()) << state.error();
    state_ = new vessel::PermissionState(std::move(*state));
  }
  static void TearDownTestSuite() { delete state_; }
  static vessel::PermissionState* state_;
};
vessel::PermissionState* AclTest::state_ = nullptr;

// Runs every key against 13 labels and 19 pages, 247 pairs. A call passes only when window and
// page are both granted, which is 6 * 8 = 48 pairs; the other 199 must be refused.
TEST_F(AclTest, EveryGrantedKeyByWindowAndRemotePage) {
  for (const auto& [key, grants] : state_->grants) {
    for (const Window& window : windows()) {
      for (const Page& page : remote_pages()) {
        // The members are: local page or not, address, window label, web view label.
        const CallSource source{false, page.address, window.label, window.label};
        const std::optional<std::string> result = state_->check(key, source);
        if (window.granted && page.granted) {
          EXPECT_EQ(result, std::nullopt) << key << " " << window.label << " " << page.address;
        } else {
          EXPECT_EQ(result, refusal(key)) << key << " " << window.label << " " << page.address;
        }
      }
    }
  }
}

// A local page brings no address to match, so the window label alone decides.
TEST_F(AclTest, LocalPagesByWindow) {
  for (const auto& [key, grants] : state_->grants) {
    for (const Window& window : windows()) {
      const CallSource source{true, "", window.label, window.label};
      EXPECT_EQ(state_->check(key, source),
                window.granted ? std::nullopt : std::optional(refusal(key)))
          << key << " " << window.label;
    }
  }
}

TEST_F(AclTest, KeysOutsideTheGrantsAreRefusedEverywhere) {
  // Three kinds of miss: plugin commands that exist but are outside the default sets, application
  // names that are unknown or differ in case or by a trailing space, and keys whose plugin or
  // command part is absent or wrong.
  const std::string_view keys[] = {"plugin:window|set_size",
                                   "plugin:window|close",
                                   "plugin:window|start_dragging",
                                   "plugin:window|toggle_maximize",
                                   "plugin:webview|create_webview_window",
                                   "plugin:webview|clear_all_browsing_data",
                                   "plugin:app|app_hide",
                                   "TTS_SPEAK",
                                   "tts_speak ",
                                   "unknown_command",
                                   "",
                                   "plugin:",
                                   "plugin:window|",
                                   "window|inner_size",
                                   "plugin:tray|",
                                   "plugin:nothing|new"};
  for (std::string_view key : keys) {
    // Both callers pass for granted keys, the main window on the panel's origin and on a local
    // page, so a refusal here comes from the key.
    for (const CallSource& source :
         {CallSource{false, std::string(settings::kPanelOrigin), "main", "main"},
          CallSource{true, "", "main", "main"}}) {
      EXPECT_EQ(state_->check(key, source), refusal(key)) << key;
    }
  }
}

TEST_F(AclTest, MainWindowOnThePanelOrigin) {
  const CallSource main{false, std::string(settings::kPanelOrigin), "main", "main"};
  // The plugin is part of the key, so one command name can go both ways: set_icon is in the
  // default set of "menu" but not in that of "window".
  const struct {
    std::string_view key;
    bool admitted;
  } cases[] = {
      {"dovi_devtools", true},
      {"dovi_private_window", true},
      {"talvo_window_ctl", true},
      {"plugin:tray|new", true},
      {"plugin:image|new", true},
      {"plugin:menu|new", true},
      {"plugin:tray|set_title", true},
      {"plugin:menu|set_icon", true},
      {"plugin:resources|close", true},
      {"plugin:app|vessel_version", true},
      {"plugin:path|join", true},
      {"plugin:event|listen", true},
      {"plugin:window|inner_size", true},
      {"plugin:window|is_enabled", true},
      {"plugin:menu|is_enabled", true},
      {"plugin:window|internal_toggle_maximize", true},
      {"plugin:webview|internal_toggle_devtools", true},
      {"plugin:window|set_title", false},
      {"plugin:window|set_icon", false},
      {"plugin:window|close", false},
      {"plugin:window|maximize", false},
      {"plugin:webview|set_webview_zoom", false},
      {"plugin:app|default_window_icon", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(state_->check(c.key, main), c.admitted ? std::nullopt : std::optional(refusal(c.key)))
        << c.key;
  }
  // Holds the application manifest to the list of names: a command dropped from it would lose its
  // grant and be refused here.
  for (const std::string& command : testing_data::kAppCommands) {
    EXPECT_EQ(state_->check(command, main), std::nullopt) << command;
  }
}

// The window label is "talvo-game" and the web view label "main"; with the two swapped the call
// would pass.
TEST_F(AclTest, WebviewLabelAloneDoesNotAdmitWithTheShellsGrants) {
  // The shell's grants name windows only; a web view under a granted label in
  // an ungranted window is refused.
  const CallSource source{false, std::string(settings::kPanelOrigin), "talvo-game", "main"};
  EXPECT_EQ(state_->check("tts_speak", source), refusal("tts_speak"));
}

TEST_F(AclTest, AppCommandsFromLocalPagesNeedGrantsWhenTheAppHasAManifest) {
  // A state of its own, because the flag is changed below and the suite's state is shared.
  vessel::PermissionState state = std::move(*build_permission_state());
  const CallSource game{true, "", "talvo-game", "talvo-game"};
  EXPECT_EQ(state.check("talvo_window_ctl", game), refusal("talvo_window_ctl"));
  // Without the flag, even a name that no manifest holds passes from a local page.
  state.has_app_manifest = false;
  EXPECT_EQ(state.check("talvo_window_ctl", game), std::nullopt);
  EXPECT_EQ(state.check("not_granted_at_all", game), std::nullopt);
  // Framework commands and remote pages stay checked.
  EXPECT_EQ(state.check("plugin:window|inner_size", game), refusal("plugin:window|inner_size"));
  const CallSource remote{false, std::string(settings::kPanelOrigin), "talvo-game", "talvo-game"};
  EXPECT_EQ(state.check("talvo_window_ctl", remote), refusal("talvo_window_ctl"));
}

// Makes a grant from glob texts. The compile results are dereferenced unchecked, so the texts must
// be valid globs.
vessel::CommandGrant grant(vessel::ExecutionContext context, std::vector<std::string_view> windows,
                           std::vector<std::string_view> webviews) {
  vessel::CommandGrant made{std::move(context), {}, {}, std::nullopt};
  for (std::string_view text : windows) made.windows.push_back(*vessel::Glob::compile(text));
  for (std::string_view text : webviews) made.webviews.push_back(*vessel::Glob::compile(text));
  return made;
}

TEST(AclCheck, DenialsComeFirstWhereTheyApply) {
  vessel::PermissionState state = std::move(*build_permission_state());
  // The denial covers local pages in "main" only. The same command still passes in a private
  // window and from the remote origin, and tts_stop is untouched.
  state.denials["tts_speak"].push_back(grant(vessel::LocalContext{}, {"main"}, {}));
  EXPECT_EQ(state.check("tts_speak", {true, "", "main", "main"}), refusal("tts_speak"));
  EXPECT_EQ(state.check("tts_speak", {true, "", "private-x", "private-x"}), std::nullopt);
  EXPECT_EQ(state.check("tts_speak", {false, std::string(settings::kPanelOrigin), "main", "main"}),
            std::nullopt);
  EXPECT_EQ(state.check("tts_stop", {true, "", "main", "main"}), std::nullopt);
}

TEST(AclCheck, WebviewGlobsAdmitLikeWindowGlobs) {
  vessel::PermissionState state;
  state.has_app_manifest = true;
  auto remote = vessel::RemoteContext::compile(std::string(settings::kPanelOrigin));
  ASSERT_TRUE(remote.has_value()) << remote.error();
  // There are no window globs, so admission can only come from the web view label. The third check
  // is refused because the grant's context is remote and the call is local.
  state.grants["cmd"].push_back(grant(*remote, {}, {"panel-*"}));
  const std::string origin(settings::kPanelOrigin);
  EXPECT_EQ(state.check("cmd", {false, origin, "any", "panel-1"}), std::nullopt);
  EXPECT_EQ(state.check("cmd", {false, origin, "panel-1", "other"}), refusal("cmd"));
  EXPECT_EQ(state.check("cmd", {true, "", "any", "panel-1"}), refusal("cmd"));
}

TEST(RemoteContext, KeepsItsTextAndCoversWholeOriginsOnly) {
  const std::string origin(settings::kPanelOrigin);
  const struct {
    std::string text;
    std::string address;
    bool matches;
  } cases[] = {
      {origin, origin + "/deep/path?x=1#y", true},
      {origin + "/", origin + "/deep/path", true},
      {origin + "/app/*", origin + "/app/hvac", true},
      {origin + "/app/*", origin + "/other", false},
      {origin + "/app", origin + "/app", true},
      {origin + "/app", origin + "/app/hvac", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " " + c.address);
    auto remote = vessel::RemoteContext::compile(c.text);
    ASSERT_TRUE(remote.has_value()) << remote.error();
    EXPECT_EQ(remote->pattern_text, c.text);
    vessel::PermissionState state;
    state.grants["cmd"].push_back(grant(*remote, {"main"}, {}));
    // check returns a text on refusal and nullopt on admission, hence the negation.
    EXPECT_EQ(state.check("cmd", {false, c.address, "main", "main"}).has_value(), !c.matches);
  }
  EXPECT_FALSE(vessel::RemoteContext::compile("https://(").has_value());
}

}  // namespace
}  // namespace talvo
