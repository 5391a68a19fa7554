#include <talvo_addresses/addresses.h>

#include <gtest/gtest.h>

#include <cctype>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace talvo {
namespace {

const std::string kPanelUrl(settings::PANEL_URL);
const std::string kHost(settings::kPanelHost);

// The rest must start with something that may follow a host, such as a port or a slash; a bare
// word would become part of the host name.
std::string on_panel_host(std::string_view rest) {
  return "https://" + kHost + std::string(rest);
}

TEST(PanelHostTarget, TakesHttpsAddressesOnThePanelHostAndNamesWhyNot) {
  const struct {
    std::string address;
    // No value means the address must be accepted.
    std::optional<PanelTargetError> error;
  } cases[] = {
      {kPanelUrl, std::nullopt},
      {on_panel_host(":8443/app/other?x=1#y"), std::nullopt},
      {"HTTPS://" + kHost + "/app", std::nullopt},
      {"not an address", PanelTargetError::BadAddress},
      {"", PanelTargetError::BadAddress},
      {"https://", PanelTargetError::BadAddress},
      {"http://" + kHost + "/app/hvac", PanelTargetError::ForeignHost},
      {"wss://" + kHost + "/app/hvac", PanelTargetError::ForeignHost},
      {"https://sub." + kHost + "/app/hvac", PanelTargetError::ForeignHost},
      {"https://" + kHost + "./app/hvac", PanelTargetError::ForeignHost},
      {"https://example.com/app/hvac", PanelTargetError::ForeignHost},
      {"vessel://localhost/index.html", PanelTargetError::ForeignHost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto target = panel_host_target(c.address);
    if (c.error) {
      // This has to stop the test on failure, since reading error() from a result that holds a
      // value is undefined.
      ASSERT_FALSE(target);
      EXPECT_EQ(target.error(), *c.error);
    } else {
      ASSERT_TRUE(target);
      // The host name leaves out the port, so the case with :8443 must give the bare host as well.
      EXPECT_EQ(target->hostname(), kHost);
    }
  }
}

TEST(StartAddress, AcceptsAnHttpsFirstArgumentOnThePanelHostExactlyAsTyped) {
  std::string capital_host = kHost;
  // Gives a host that differs from the panel's in letter case alone. It passes because the parser
  // lower-cases hosts, yet the capital must survive in the returned text.
  capital_host[0] = static_cast<char>(std::toupper(capital_host[0]));
  const std::string cases[] = {
      on_panel_host("/app/other?x=1#frag"),
      on_panel_host(":8443/app/hvac"),
      "https://user:secret@" + kHost + "/app/hvac",
      "HTTPS://" + kHost + "/app/hvac",
      "  " + on_panel_host("/app/hvac"),
      "https://" + capital_host + "/app/hvac",
      on_panel_host("/app/hvac?q=\"quoted\"\\back"),
      on_panel_host("/app/../app/./hvac"),
  };
  for (const std::string& typed : cases) {
    SCOPED_TRACE(typed);
    const std::vector<std::string> args = {typed};
    // Compares with the typed text, so a start address rebuilt from the parsed form would fail:
    // /app/../app/./hvac must keep its dot segments.
    EXPECT_EQ(start_address(args), typed);
  }
}

TEST(StartAddress, FallsBackToThePanelAddressSilently) {
  // The last case holds a good address in second place. It still falls back, because the first
  // argument alone is looked at.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"http://" + kHost + "/app/hvac"},
      {"https://sub." + kHost + "/app/hvac"},
      {"https://" + kHost + "./app/hvac"},
      {"https://hub.example.com/app/hvac"},
      {"wss://" + kHost + "/app/hvac"},
      {"not an address"},
      {""},
      {"https://"},
      {"--talvo-flag", on_panel_host("/app/other")},
  };
  for (const auto& args : cases) {
    // The empty list is tested first because front() on an empty vector is undefined.
    SCOPED_TRACE(args.empty() ? "(none)" : args.front());
    EXPECT_EQ(start_address(args), kPanelUrl);
  }
}

TEST(PanelAddressCheck, HoldsOnlyForTheMainWindowOnAnHttpsPanelHostPage) {
  const struct {
    std::string label;
    // No value stands for a web view whose address cannot be had, which must fail just as a
    // foreign address does.
    std::optional<std::string> address;
    bool passes;
  } cases[] = {
      {"main", kPanelUrl, true},
      {"main", on_panel_host("/app/other?x=1#y"), true},
      {"main", on_panel_host(":8443/"), true},
      {"main", "https://user@" + kHost + "/", true},
      {"main", "http://" + kHost + "/app/hvac", false},
      {"main", "https://sub." + kHost + "/app/hvac", false},
      {"main", "https://example.com/app/hvac", false},
      {"main", "vessel://localhost/index.html", false},
      {"main", "about:blank", false},
      {"main", "", false},
      {"main", std::nullopt, false},
      {"talvo-game", kPanelUrl, false},
      {"talvo-battle-1", kPanelUrl, false},
      {"Main", kPanelUrl, false},
      {"", kPanelUrl, false},
  };
  for (const auto& [label, address, passes] : cases) {
    SCOPED_TRACE(label + " " + address.value_or("(none)"));
    // The label is compared exactly, so Main fails although its address is the panel's.
    EXPECT_EQ(panel_address_check(label, address), passes);
  }
}

// A call as the shell's commands see it: the window's label and committed
// address, and who the engine says made the call.
struct CallingWindow {
  std::string label_text;
  std::optional<std::string> address;
  const std::string& label() const { return label_text; }
  // Returns a result that may hold an error, as the template under test expects: it tests the
  // result and then reads the text from it. A missing address plays the part of a closed window.
  std::expected<std::string, std::string> url() const {
    if (!address) return std::unexpected(std::string("window not found"));
    return *address;
  }
};

struct Caller {
  // The template's constraint looks for this member, so without it the call below would not
  // compile. When true, the check fails before any address is read.
  bool local = false;
  std::string page_url;
};

TEST(PanelAddressCheck, NeedsTheCallingPageAndItsWindowBothOnThePanel) {
  const std::string panel_origin = "https://" + kHost;
  const struct {
    CallingWindow window;
    Caller caller;
    bool passes;
  } cases[] = {
      {{"main", kPanelUrl}, {false, panel_origin}, true},
      {{"main", kPanelUrl}, {false, panel_origin + ":8443"}, true},
      // A page elsewhere while the window still shows, or already asks for, the panel.
      {{"main", kPanelUrl}, {false, "https://sub." + kHost}, false},
      {{"main", kPanelUrl}, {true, ""}, false},
      {{"main", kPanelUrl}, {false, ""}, false},
      // The panel page's call from a window that has moved on or is gone.
      {{"main", "https://sub." + kHost + "/x"}, {false, panel_origin}, false},
      {{"main", std::nullopt}, {false, panel_origin}, false},
      {{"other", kPanelUrl}, {false, panel_origin}, false},
  };
  for (const auto& [window, caller, passes] : cases) {
    SCOPED_TRACE(window.label_text + " " + window.address.value_or("(none)") + " from " +
                 (caller.local ? "a local page" : caller.page_url));
    // Picks the template overload, which runs the text check twice: on the caller's page, then on
    // the window's own address. Each failing row breaks at least one of the two.
    EXPECT_EQ(panel_address_check(window, caller), passes);
  }
}

}  // namespace
}  // namespace talvo
