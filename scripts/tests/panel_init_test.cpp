// The panel script in a bare JavaScriptCore context behind browser stand-ins.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <embedded/panel_init_script.h>
#include <talvo_settings/build_settings.h>

#include "js_context.h"
#include "page_stand_ins.h"

namespace {

using talvo::testing::JsContext;

constexpr std::string_view kStart = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13";
constexpr std::string_view kBounceKey = "talvo.scope.bounce";

std::string js_text(std::string_view text) {
  return nlohmann::json(text).dump();
}

// One document of a panel window, with the panel script run at its start.
struct Document {
  std::string href = "https://app.talvo.io/app/hvac";
  std::string referrer;
  std::optional<std::string> start = std::string(kStart);  // __TV_PANEL_URL
  bool top_frame = true;
  std::string storage_mode = "ok";
  std::optional<std::string> bounce_record;  // sessionStorage carried over
  std::optional<std::string> vessel_probe;   // installFakeVessel(probe); none: no __VESSEL__
  std::string before_script;                 // JavaScript run last, before the panel script
};

class Page {
 public:
  explicit Page(const Document& document) {
    const auto installed = talvo::testing::install_page_stand_ins(js_);
    EXPECT_TRUE(installed) << installed.error();
    std::string setup = "page.href = " + js_text(document.href) + ";\n" +
                        "document.referrer = " + js_text(document.referrer) + ";\n" +
                        "page.storageMode = " + js_text(document.storage_mode) + ";\n";
    if (!document.top_frame) setup += "window.top = {};\n";
    if (document.start) setup += "window.__TV_PANEL_URL = " + js_text(*document.start) + ";\n";
    if (document.bounce_record) {
      setup += "page.storage.set(" + js_text(kBounceKey) + ", " + js_text(*document.bounce_record) +
               ");\n";
    }
    if (document.vessel_probe)
      setup += "installFakeVessel(" + js_text(*document.vessel_probe) + ");\n";
    EXPECT_EQ(eval(setup + document.before_script + ";\n'ready'"), "ready");
    run_script();
  }

  void run_script() {
    const auto ran = js_.evaluate(talvo::embedded::panel_init_script);
    EXPECT_TRUE(ran) << ran.error();
  }

  // The completion value of `code`, or the exception's text after "error: ".
  std::string eval(std::string_view code) {
    const auto value = js_.evaluate(code);
    return value ? *value : "error: " + value.error();
  }

  std::string replaced() { return eval("JSON.stringify(page.replaced)"); }
  std::string calls() { return eval("JSON.stringify(shell.calls)"); }
  std::string posted() { return eval("JSON.stringify(page.posted)"); }
  std::optional<std::string> bounce_record() {
    if (eval("page.storage.has(" + js_text(kBounceKey) + ")") != "true") return std::nullopt;
    return eval("page.storage.get(" + js_text(kBounceKey) + ")");
  }

 private:
  JsContext js_;
};

std::string json_list(const std::vector<std::string>& items) {
  return nlohmann::json(items).dump();
}

// ---- scopeTarget ----

TEST(ScopeTarget, DecidesWhereTheWindowGoesBack) {
  const std::string start(kStart);
  const struct {
    std::string here;
    std::string referrer;
    std::string target;
  } cases[] = {
      {"https://app.talvo.io/", "", start},
      {"https://app.talvo.io", "", start},
      {"https://app.talvo.io/home", "", start},
      {"https://app.talvo.io/index.html", "", start},
      {"https://app.talvo.io/index.htm", "", start},
      {"https://app.talvo.io/#top", "", start},
      {"https://app.talvo.io:443/", "", start},
      {"https://APP.talvo.io/home", "", start},
      {"https://app.talvo.io/?tvb=1", "", start},
      {"https://app.talvo.io/?authx=1&AUTH=1", "", start},
      {"https://app.talvo.io/Home", "", ""},
      {"https://app.talvo.io/home/", "", ""},
      {"https://app.talvo.io/index", "", ""},
      {"https://app.talvo.io/app/hvac", "", ""},
      {"https://app.talvo.io/app/hvac/", "", ""},
      {"https://app.talvo.io/app/hvac/settings", "", ""},
      {"https://app.talvo.io/app/hvac/settings", "https://app.talvo.io/", ""},
      {"https://app.talvo.io/app/hvacx", "", ""},
      {"https://app.talvo.io/app/hvacx", "https://app.talvo.io/", start},
      {"https://app.talvo.io/app/other/", "https://app.talvo.io/", start},
      {"https://app.talvo.io/app/other/", "https://app.talvo.io/home?x=1", start},
      {"https://app.talvo.io/app/other/", "https://app.talvo.io/app/hvac/", ""},
      {"https://app.talvo.io/app/other/", "https://app.talvo.io:8443/", ""},
      {"https://app.talvo.io/app/other/", "http://app.talvo.io/", ""},
      {"https://app.talvo.io/app/other/", "https://hub.talvo.io/", ""},
      {"https://app.talvo.io/app/other/", "not an address", ""},
      {"https://app.talvo.io/app/other/", "", ""},
      {"https://app.talvo.io/?auth=1", "", ""},
      {"https://app.talvo.io/?auth", "", ""},
      {"https://app.talvo.io/?x=1&next=", "", ""},
      {"https://app.talvo.io/?redirect=%2F", "", ""},
      {"https://app.talvo.io/?share=1", "", ""},
      {"https://app.talvo.io/?talvo_sso=1", "", ""},
      {"https://app.talvo.io/?signin", "", ""},
      {"https://app.talvo.io/?login=x", "", ""},
      {"https://app.talvo.io/?a%75th=1", "", ""},
      {"https://app.talvo.io/app/other/?ticket=t", "https://app.talvo.io/", ""},
      {"https://app.talvo.io/api/sso/session?ticket=t1&next=%2Fapp%2Fhvac", "", ""},
      {"https://app.talvo.io:8443/", "", ""},
      {"http://app.talvo.io/", "", ""},
      {"https://hub.talvo.io/", "", ""},
      {"https://talvo.io/", "", ""},
      {"https://sub.app.talvo.io/", "", ""},
      {"about:blank", "https://app.talvo.io/", ""},
      {"", "", ""},
      {"/", "", ""},
  };
  Page page({});
  for (const auto& [here, referrer, target] : cases) {
    SCOPED_TRACE(here + " from " + referrer);
    EXPECT_EQ(page.eval("__tvScopeTarget(" + js_text(start) + ", " + js_text(here) + ", " +
                        js_text(referrer) + ")"),
              target);
  }
}

TEST(ScopeTarget, NeedsAnOwnPanelInTheStartAddress) {
  const struct {
    std::string start;
    std::string here;
    std::string target;
  } cases[] = {
      {"https://app.talvo.io/app/hvac", "https://app.talvo.io/", "https://app.talvo.io/app/hvac"},
      {"HTTPS://App.Talvo.IO:443/app/hvac#x", "https://app.talvo.io/home",
       "https://app.talvo.io/app/hvac#x"},
      {"https://app.talvo.io/app/hvac/deep?x=1", "https://app.talvo.io/app/hvac", ""},
      {"https://app.talvo.io/app/hvac/deep?x=1", "https://app.talvo.io/",
       "https://app.talvo.io/app/hvac/deep?x=1"},
      {"https://app.talvo.io:8443/app/hvac", "https://app.talvo.io:8443/",
       "https://app.talvo.io:8443/app/hvac"},
      {"https://app.talvo.io:8443/app/hvac", "https://app.talvo.io/", ""},
      {"https://app.talvo.io/app/browser", "https://app.talvo.io/", ""},
      {"https://app.talvo.io/app/browser/tab", "https://app.talvo.io/", ""},
      {"https://app.talvo.io/app/", "https://app.talvo.io/", ""},
      {"https://app.talvo.io/app//hvac", "https://app.talvo.io/", ""},
      {"https://app.talvo.io/App/hvac", "https://app.talvo.io/", ""},
      {"https://app.talvo.io/panel/hvac", "https://app.talvo.io/", ""},
      {"https://app.talvo.io/", "https://app.talvo.io/", ""},
      {"not an address", "https://app.talvo.io/", ""},
      {"", "https://app.talvo.io/", ""},
  };
  Page page({});
  for (const auto& [start, here, target] : cases) {
    SCOPED_TRACE(start + " at " + here);
    EXPECT_EQ(page.eval("__tvScopeTarget(" + js_text(start) + ", " + js_text(here) + ", '')"),
              target);
  }
}

// ---- the launcher guard's run ----

TEST(LauncherGuard, SendsTheTopFrameBackOnlyWhenItShould) {
  const struct {
    const char* what;
    Document document;
    std::vector<std::string> replaced;
  } cases[] = {
      {"launcher page", {.href = "https://app.talvo.io/"}, {std::string(kStart)}},
      {"reached from the launcher",
       {.href = "https://app.talvo.io/app/other/", .referrer = "https://app.talvo.io/"},
       {std::string(kStart)}},
      {"own panel", {.href = "https://app.talvo.io/app/hvac/settings"}, {}},
      {"sign-in route", {.href = "https://app.talvo.io/?auth=1"}, {}},
      {"sub-frame", {.href = "https://app.talvo.io/", .top_frame = false}, {}},
      {"no start address", {.href = "https://app.talvo.io/", .start = std::nullopt}, {}},
      {"empty start address", {.href = "https://app.talvo.io/", .start = ""}, {}},
      {"start address elsewhere",
       {.href = "https://app.talvo.io/", .start = "https://app.talvo.io/other"},
       {}},
  };
  for (const auto& [what, document, replaced] : cases) {
    SCOPED_TRACE(what);
    Page page(document);
    EXPECT_EQ(page.replaced(), json_list(replaced));
    EXPECT_EQ(page.eval("window.__TV_SCOPE_GUARD__"), "true");
    EXPECT_EQ(page.eval("typeof window.__tvScopeTarget"), "function");
  }
}

TEST(LauncherGuard, IgnoresAStartAddressThatIsNotText) {
  Page page({.href = "https://app.talvo.io/",
             .start = std::nullopt,
             .before_script = "window.__TV_PANEL_URL = 5"});
  EXPECT_EQ(page.replaced(), "[]");
}

TEST(LauncherGuard, RunsOncePerDocument) {
  Page page({.href = "https://app.talvo.io/"});
  page.run_script();
  EXPECT_EQ(page.replaced(), json_list({std::string(kStart)}));
}

TEST(LauncherGuard, TakesAReferrerThatThrowsAsNone) {
  const std::string throwing_referrer =
      "Object.defineProperty(document, 'referrer', {get() { throw new Error('no'); }})";
  Page elsewhere({.href = "https://app.talvo.io/app/other/", .before_script = throwing_referrer});
  EXPECT_EQ(elsewhere.replaced(), "[]");
  Page launcher({.href = "https://app.talvo.io/", .before_script = throwing_referrer});
  EXPECT_EQ(launcher.replaced(), json_list({std::string(kStart)}));
}

// The bounce record travels from document to document in session storage.
TEST(LauncherGuard, StopsAfterThreeQuickBounces) {
  std::optional<std::string> record;
  for (int landing = 1; landing <= 5; ++landing) {
    SCOPED_TRACE(landing);
    Page page({.href = "https://app.talvo.io/", .bounce_record = record});
    EXPECT_EQ(page.replaced(), landing <= 3 ? json_list({std::string(kStart)}) : "[]");
    record = page.bounce_record();
    ASSERT_TRUE(record);
    const auto stored = nlohmann::json::parse(*record);
    EXPECT_EQ(stored["n"], landing <= 3 ? landing : 3);
  }
}

// The page's clock stands still at kNow so that the 15000 ms window is exact.
TEST(LauncherGuard, ReadsTheBounceRecord) {
  constexpr long long kNow = 1'700'000'000'000;
  const auto at = [&](long long ms_before) { return std::to_string(kNow - ms_before); };
  const struct {
    std::string record;  // stored text
    bool bounces;
    int stored_n;  // after the run, when it bounces
  } cases[] = {
      {R"({"n":2,"t":)" + at(0) + "}", true, 3},
      {R"({"n":3,"t":)" + at(0) + "}", false, 0},
      {R"({"n":3,"t":)" + at(14999) + "}", false, 0},
      {R"({"n":3,"t":)" + at(15000) + "}", true, 1},
      {R"({"n":9,"t":)" + at(60000) + "}", true, 1},
      {R"({"n":2.9,"t":)" + at(0) + "}", true, 3},
      {R"({"n":-1,"t":)" + at(0) + "}", true, 0},
      {R"({"n":"3","t":)" + at(0) + "}", true, 1},
      {R"({"n":3,"t":")" + at(0) + R"("})", true, 1},
      {R"({"n":3})", true, 1},
      {"null", true, 1},
      {"7", true, 1},
      {"", true, 1},
  };
  for (const auto& [record, bounces, stored_n] : cases) {
    SCOPED_TRACE(record);
    Page page({.href = "https://app.talvo.io/",
               .before_script = "Date.now = () => " + std::to_string(kNow) + "; page.storage.set(" +
                                js_text(kBounceKey) + ", " + js_text(record) + ")"});
    EXPECT_EQ(page.replaced(), bounces ? json_list({std::string(kStart)}) : "[]");
    const auto stored =
        nlohmann::json::parse(page.bounce_record().value_or("null"), nullptr, false);
    if (bounces) {
      EXPECT_EQ(stored, (nlohmann::json{{"n", stored_n}, {"t", kNow}}));
    } else {
      EXPECT_EQ(stored, nlohmann::json::parse(record));
    }
  }
}

// Without working storage the count rides in the address's "tvb" query key.
TEST(LauncherGuard, FallsBackToTheQueryCounterWithoutStorage) {
  const std::string start(kStart);
  const struct {
    std::string storage_mode;
    std::optional<std::string> record;
    std::string here;
    std::string start_address;
    std::vector<std::string> replaced;
  } cases[] = {
      {"unavailable", {}, "https://app.talvo.io/", start, {start + "&tvb=1"}},
      {"unavailable", {}, "https://app.talvo.io/?tvb=1", start, {start + "&tvb=2"}},
      {"unavailable", {}, "https://app.talvo.io/?tvb=2", start, {}},
      {"unavailable", {}, "https://app.talvo.io/?tvb=17", start, {}},
      {"unavailable", {}, "https://app.talvo.io/?x=1&tvb=1", start, {start + "&tvb=2"}},
      {"unavailable", {}, "https://app.talvo.io/?tvb=&tvb=1", start, {start + "&tvb=2"}},
      {"unavailable", {}, "https://app.talvo.io/?tvb=x", start, {start + "&tvb=1"}},
      {"unavailable", {}, "https://app.talvo.io/?xtvb=5", start, {start + "&tvb=1"}},
      {"unavailable", {}, "https://app.talvo.io/?tvb=01", start, {start + "&tvb=2"}},
      {"unavailable",
       {},
       "https://app.talvo.io/",
       "https://app.talvo.io/app/hvac?tvb=7&a=b",
       {"https://app.talvo.io/app/hvac?tvb=1&a=b"}},
      {"unavailable",
       {},
       "https://app.talvo.io/",
       "https://app.talvo.io/app/hvac#f",
       {"https://app.talvo.io/app/hvac?tvb=1#f"}},
      {"refusing", {}, "https://app.talvo.io/", start, {start + "&tvb=1"}},
      {"ok", "{not json", "https://app.talvo.io/?tvb=1", start, {start + "&tvb=2"}},
  };
  for (const auto& [mode, record, here, start_address, replaced] : cases) {
    SCOPED_TRACE(mode + " " + here + " " + start_address);
    Page page(
        {.href = here, .start = start_address, .storage_mode = mode, .bounce_record = record});
    EXPECT_EQ(page.replaced(), json_list(replaced));
  }
}

// ---- the desktop bridge ----

std::string speak_call(std::string_view text, std::string_view lang, std::string_view rate) {
  return R"(["tts_speak",{"text":)" + js_text(text) + R"(,"lang":)" + js_text(lang) +
         R"(,"rate":)" + std::string(rate) + "}]";
}
const std::string kProbeCall = R"(["tts_available",{}])";

std::string dispatch(std::string_view message, std::string_view origin = "https://app.talvo.io") {
  return "dispatchMessage(" + std::string(message) + ", " + js_text(origin) + ")";
}

TEST(DesktopBridge, InstallsOncePerDocument) {
  Page page({.vessel_probe = "true"});
  page.run_script();
  EXPECT_EQ(page.eval("JSON.stringify([__TALVO_DESKTOP_BRIDGE_INSTALLED__, __TALVO_DESKTOP__])"),
            "[true,true]");
  EXPECT_EQ(page.eval("page.listeners.length"), "1");
  page.eval(dispatch(R"({type: "talvo.tts.speak", text: "hi"})"));
  EXPECT_EQ(page.calls(), "[" + kProbeCall + "," + speak_call("hi", "fa-IR", "1") + "]");
}

TEST(DesktopBridge, TrustsOwnMakerAndLoopbackOrigins) {
  // A page elsewhere, so that only the maker's domain makes its origins trusted.
  const std::string page_href = "https://panel.example/app/hvac";
  const std::string maker(talvo::settings::kMakerDomain);
  const struct {
    std::string page;
    std::string origin;
    bool trusted;
  } cases[] = {
      {page_href, "https://panel.example", true},
      {page_href, "https://" + maker, true},
      {page_href, "https://app." + maker, true},
      {page_href, "https://a.b.c." + maker, true},
      {page_href, "http://" + maker + ":8080", true},
      {page_href, "http://localhost:5173", true},
      {page_href, "https://localhost", true},
      {page_href, "http://127.0.0.1:9", true},
      {"about:blank", "null", true},
      {page_href, "https://panel.example:8443", false},
      {page_href, "http://panel.example", false},
      {page_href, "https://evil.example", false},
      {page_href, "https://" + maker + ".evil.example", false},
      {page_href, "https://evil" + maker, false},
      {page_href, "https://localhost.evil.example", false},
      {page_href, "https://127.0.0.2", false},
      {page_href, "http://[::1]", false},
      {page_href, "null", false},
      {page_href, "", false},
  };
  for (const auto& [href, origin, trusted] : cases) {
    SCOPED_TRACE(href + " hears " + origin);
    Page page({.href = href, .vessel_probe = "true"});
    page.eval(dispatch(R"({type: "talvo.tts.speak", text: "salaam"})", origin));
    EXPECT_EQ(page.calls(),
              trusted ? "[" + kProbeCall + "," + speak_call("salaam", "fa-IR", "1") + "]" : "[]");
  }
}

TEST(DesktopBridge, CutsAndTrimsTheText) {
  const std::string long_text(500, 'a');
  const struct {
    std::string text;  // JavaScript expression
    std::optional<std::string> spoken;
  } cases[] = {
      {js_text(long_text), std::string(400, 'a')},
      {js_text("  hello\n\t"), "hello"},
      {js_text(" \u00a0\n\t\u3000"), std::nullopt},
      {js_text(""), std::nullopt},
      {"' '.repeat(399) + 'x' + 'y'.repeat(50)", "x"},
      {"' '.repeat(400) + 'x'", std::nullopt},
      {"'a'.repeat(398) + '\u00e9' + 'b'", std::string(398, 'a') + "\u00e9b"},
      {"'a'.repeat(399) + '\U0001f600'", std::string(399, 'a')},
      {"'a'.repeat(398) + '\U0001f600'", std::string(398, 'a') + "\U0001f600"},
      {"5", std::nullopt},
      {"['a']", std::nullopt},
      {"undefined", std::nullopt},
  };
  for (const auto& [text, spoken] : cases) {
    SCOPED_TRACE(text);
    Page page({.vessel_probe = "true"});
    page.eval(dispatch(R"({type: "talvo.tts.speak", text: )" + text + "}"));
    EXPECT_EQ(page.calls(),
              spoken ? "[" + kProbeCall + "," + speak_call(*spoken, "fa-IR", "1") + "]" : "[]");
  }
}

TEST(DesktopBridge, TakesLanguageAndRateOnlyWhenUsable) {
  const struct {
    std::string fields;  // JavaScript object members after the text
    std::string lang;
    std::string rate;
  } cases[] = {
      {"", "fa-IR", "1"},
      {"lang: 'en-US'", "en-US", "1"},
      {"lang: ''", "", "1"},
      {"lang: 5", "fa-IR", "1"},
      {"lang: null", "fa-IR", "1"},
      {"rate: 2", "fa-IR", "2"},
      {"rate: 0.5", "fa-IR", "0.5"},
      {"rate: 1e-9", "fa-IR", "1e-9"},
      {"rate: 2.5", "fa-IR", "1"},
      {"rate: '1.5'", "fa-IR", "1"},
      {"rate: 0", "fa-IR", "1"},
      {"rate: -1", "fa-IR", "1"},
      {"rate: NaN", "fa-IR", "1"},
      {"rate: Infinity", "fa-IR", "1"},
      {"rate: null", "fa-IR", "1"},
      {"lang: 'de', rate: 1.25", "de", "1.25"},
  };
  for (const auto& [fields, lang, rate] : cases) {
    SCOPED_TRACE(fields);
    Page page({.vessel_probe = "true"});
    page.eval(dispatch(R"({type: "talvo.tts.speak", text: "x", )" + fields + "}"));
    EXPECT_EQ(page.calls(), "[" + kProbeCall + "," + speak_call("x", lang, rate) + "]");
  }
}

TEST(DesktopBridge, ProbesOncePerDocumentAndDropsSpeechWhileItIsPending) {
  Page page({.vessel_probe = "pending"});
  page.eval(dispatch(R"({type: "talvo.tts.speak", text: "first"})"));
  page.eval(dispatch(R"({type: "talvo.tts.speak", text: "second"})"));
  page.eval(dispatch(R"({type: "talvo.tts.stop"})"));
  EXPECT_EQ(page.calls(), "[" + kProbeCall + "]");
  page.eval("shell.settleProbe(true)");
  EXPECT_EQ(page.calls(), "[" + kProbeCall + "," + speak_call("first", "fa-IR", "1") + "]");
  page.eval(dispatch(R"({type: "talvo.tts.speak", text: "third"})"));
  page.eval(dispatch(R"({type: "talvo.tts.stop"})"));
  EXPECT_EQ(page.calls(), "[" + kProbeCall + "," + speak_call("first", "fa-IR", "1") + "," +
                              speak_call("third", "fa-IR", "1") + R"(,["tts_stop",{}]])");
}

TEST(DesktopBridge, StaysSilentWithoutNativeSpeech) {
  for (const std::optional<std::string>& probe :
       {std::optional<std::string>("false"), std::optional<std::string>("reject"),
        std::optional<std::string>("plain"), std::optional<std::string>("throws"),
        std::optional<std::string>()}) {
    SCOPED_TRACE(probe.value_or("no __VESSEL__"));
    Page page({.vessel_probe = probe});
    EXPECT_EQ(page.eval(dispatch(R"({type: "talvo.tts.speak", text: "hi"})") + "; 'ok'"), "ok");
    EXPECT_EQ(page.eval(dispatch(R"({type: "talvo.tts.ping"})") + "; 'ok'"), "ok");
    EXPECT_EQ(page.eval(dispatch(R"({type: "talvo.tts.stop"})") + "; 'ok'"), "ok");
    EXPECT_EQ(page.calls(), probe ? "[" + kProbeCall + "]" : "[]");
    EXPECT_EQ(page.posted(), "[]");
  }
}

TEST(DesktopBridge, InvokesTheFrameworkAsItStandsAtCallTime) {
  Page page({});
  page.eval("installFakeVessel('true')");
  page.eval(dispatch(R"({type: "talvo.tts.speak", text: "late"})"));
  EXPECT_EQ(page.calls(), "[" + kProbeCall + "," + speak_call("late", "fa-IR", "1") + "]");
}

TEST(DesktopBridge, StopBeforeAnythingElseDoesNothing) {
  Page page({.vessel_probe = "true"});
  page.eval(dispatch(R"({type: "talvo.tts.stop"})"));
  EXPECT_EQ(page.calls(), "[]");
}

TEST(DesktopBridge, AnswersPingsWhenNativeSpeechIsAvailable) {
  const struct {
    std::string href;
    std::string origin;
    std::string source;  // JavaScript expression
    std::string answered;
  } cases[] = {
      {"https://app.talvo.io/app/hvac", "https://app.talvo.io", "undefined",
       R"([{"data":{"type":"talvo.tts.pong"},"targetOrigin":"https://app.talvo.io"}])"},
      {"https://app.talvo.io/app/hvac", "http://localhost:3000", "null",
       R"([{"data":{"type":"talvo.tts.pong"},"targetOrigin":"http://localhost:3000"}])"},
      {"about:blank", "null", "undefined",
       R"([{"data":{"type":"talvo.tts.pong"},"targetOrigin":"*"}])"},
  };
  for (const auto& [href, origin, source, answered] : cases) {
    SCOPED_TRACE(origin);
    Page page({.href = href, .vessel_probe = "true"});
    page.eval("dispatchMessage({type: 'talvo.tts.ping'}, " + js_text(origin) + ", " + source + ")");
    EXPECT_EQ(page.posted(), answered);
    EXPECT_EQ(page.calls(), "[" + kProbeCall + "]");
  }
}

TEST(DesktopBridge, AnswersPingsAtTheirSourceAndIgnoresAGoneSource) {
  Page page({.vessel_probe = "true"});
  page.eval(
      "const frame = {got: [], postMessage(data, to) { this.got.push([data.type, to]); }};"
      "dispatchMessage({type: 'talvo.tts.ping'}, 'http://localhost:8080', frame)");
  EXPECT_EQ(page.eval("JSON.stringify(frame.got)"),
            R"([["talvo.tts.pong","http://localhost:8080"]])");
  EXPECT_EQ(page.eval("dispatchMessage({type: 'talvo.tts.ping'}, 'http://localhost', "
                      "{postMessage() { throw new Error('gone'); }}); 'ok'"),
            "ok");
  EXPECT_EQ(page.posted(), "[]");
}

TEST(DesktopBridge, IgnoresOtherMessages) {
  const std::string messages[] = {
      "null",
      "'talvo.tts.speak'",
      "{}",
      "{type: 5, text: 'x'}",
      "{type: 'talvo.ttsspeak', text: 'x'}",
      "{type: 'other.talvo.tts.speak', text: 'x'}",
      "{type: 'TALVO.TTS.SPEAK', text: 'x'}",
      "{type: 'talvo.tts.volume', text: 'x'}",
      "{type: 'talvo.tts.', text: 'x'}",
  };
  for (const auto& message : messages) {
    SCOPED_TRACE(message);
    Page page({.vessel_probe = "true"});
    EXPECT_EQ(page.eval(dispatch(message) + "; 'ok'"), "ok");
    EXPECT_EQ(page.calls(), "[]");
    EXPECT_EQ(page.posted(), "[]");
  }
}

}  // namespace
