// The framework's rules that need no display: argument readers, call
// sources, event names, local page lookup and the run time.
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "assets.h"
#include "events.h"
#include "ipc.h"
#include "vessel/acl.h"
#include "vessel/invoke.h"
#include "vessel/runtime.h"

namespace vessel {
namespace {

// The null app handle and reply suffice because the readers use just the body and the command
// name; "cmd" is the name that the expected error texts quote.
Invoke call_with(InvokeBody body) {
  return Invoke{"cmd", std::move(body), "main", AppHandle(nullptr), Reply(nullptr)};
}

// A reader's answer as one comparable text: "ok <json>", "none" or "err <text>".
template <class T>
std::string outcome(const std::expected<T, std::string>& read) {
  if (!read) return "err " + read.error();
  // Tells the optional readers from the plain ones by their value type, so the double dereference
  // is compiled only where there is an inner optional. An absent inner value becomes "none", which
  // stays distinct from an error.
  if constexpr (requires { read->has_value(); }) {
    if (!read->has_value()) return "none";
    return "ok " + Json(**read).dump();
  } else {
    return "ok " + Json(*read).dump();
  }
}

// Turns a table's reader name into the matching template instantiation. "opt_u64" has no test of
// its own here: any name not listed above falls through to the last line, so a misspelt name would
// silently run that reader.
std::string read(const std::string& reader, const Invoke& call, std::string_view key) {
  if (reader == "string") return outcome(arg<std::string>(call, key));
  if (reader == "string_view") return outcome(arg<std::string_view>(call, key));
  if (reader == "opt_string") return outcome(arg<std::optional<std::string>>(call, key));
  if (reader == "opt_f64") return outcome(arg<std::optional<double>>(call, key));
  if (reader == "u64") return outcome(arg<std::uint64_t>(call, key));
  return outcome(arg<std::optional<std::uint64_t>>(call, key));
}

TEST(ArgumentReaders, AnswerValuesNoneOrTheFrameworksErrorTexts) {
  const std::string frame = "err invalid args `k` for command `cmd`: ";
  struct Case {
    const char* reader;
    const char* body;
    std::string expected;
  };
  // An absent key and a null are two different errors for the plain readers, but both read as
  // "none" for the optional ones. 18446744073709551615 is the largest 64-bit unsigned value; one
  // more is reported as a floating point, not as an integer out of range, whereas -1 is an invalid
  // value because it is still an integer.
  const std::vector<Case> cases = {
      {"string", R"({"k":"abc"})", R"(ok "abc")"},
      {"string", R"({})", frame + "command cmd missing required key k"},
      {"string", R"({"k":null})", frame + "invalid type: null, expected a string"},
      {"string", R"({"k":5})", frame + "invalid type: integer `5`, expected a string"},
      {"string", R"({"k":-5})", frame + "invalid type: integer `-5`, expected a string"},
      {"string", R"({"k":1.5})", frame + "invalid type: floating point `1.5`, expected a string"},
      {"string", R"({"k":2.0})", frame + "invalid type: floating point `2.0`, expected a string"},
      {"string", R"({"k":true})", frame + "invalid type: boolean `true`, expected a string"},
      {"string", R"({"k":{}})", frame + "invalid type: map, expected a string"},
      {"string", R"({"k":[1]})", frame + "invalid type: sequence, expected a string"},
      {"string", R"([])", frame + "command cmd missing required key k"},
      {"opt_string", R"({})", "none"},
      {"opt_string", R"({"k":null})", "none"},
      {"opt_string", R"({"k":""})", R"(ok "")"},
      {"opt_string", R"({"k":false})", frame + "invalid type: boolean `false`, expected a string"},
      {"opt_f64", R"({"k":5})", "ok 5.0"},
      {"opt_f64", R"({"k":-1.25})", "ok -1.25"},
      {"opt_f64", R"({"k":null})", "none"},
      {"opt_f64", R"({"k":"a\"b"})", frame + R"(invalid type: string "a\"b", expected f64)"},
      {"opt_u64", R"({"k":10})", "ok 10"},
      {"opt_u64", R"({})", "none"},
      {"opt_u64", R"({"k":-1})", frame + "invalid value: integer `-1`, expected u64"},
      {"opt_u64", R"({"k":1.5})", frame + "invalid type: floating point `1.5`, expected u64"},
      {"opt_u64", R"({"k":"10"})", frame + R"(invalid type: string "10", expected u64)"},
      {"u64", R"({"k":18446744073709551615})", "ok 18446744073709551615"},
      {"u64", R"({})", frame + "command cmd missing required key k"},
      {"u64", R"({"k":null})", frame + "invalid type: null, expected u64"},
      // Floats: the shortest digits that read back, zeros up to the point.
      {"u64", R"({"k":18446744073709551616})",
       frame + "invalid type: floating point `18446744073709552000.0`, expected u64"},
      {"u64", R"({"k":1e23})",
       frame + "invalid type: floating point `100000000000000000000000.0`, expected u64"},
      {"u64", R"({"k":-0.00125})", frame + "invalid type: floating point `-0.00125`, expected u64"},
      // Texts: combining marks and what does not print as \u{hex}.
      {"u64", R"({"k":"e\u0301 \u00ad\u200b\u00a0\u007f\u2028x\t\u0000\"é😀"})",
       frame + R"(invalid type: string "e\u{301} \u{ad}\u{200b}\u{a0}\u{7f}\u{2028}x\t\0\"é😀", )"
               R"(expected u64)"},
  };
  for (const auto& c : cases) {
    const Invoke call = call_with(Json::parse(c.body));
    EXPECT_EQ(read(c.reader, call, "k"), c.expected) << c.reader << " " << c.body;
    // The string table is run a second time through the view reader, so both must agree on values
    // and on error texts without a duplicate set of rows.
    if (std::string_view(c.reader) == "string") {
      EXPECT_EQ(read("string_view", call, "k"), c.expected) << "string_view " << c.body;
    }
  }
}

// The body's type is refused before the key matters, so even the optional readers give an error
// here and not "none".
TEST(ArgumentReaders, ABytesBodyFailsEveryReader) {
  const Invoke call = call_with(std::vector<std::uint8_t>{1, 2, 3});
  const std::string expected =
      "err invalid args `k` for command `cmd`: command cmd expected a value for key k but the IPC "
      "call used a bytes payload";
  for (const char* reader : {"string", "string_view", "opt_string", "opt_f64", "u64", "opt_u64"}) {
    EXPECT_EQ(read(reader, call, "k"), expected) << reader;
  }
  // Drops the four characters of "err ", which outcome() adds; the raw reader's own error already
  // carries the whole framed text.
  EXPECT_EQ(arg_raw(call, "k").error(), expected.substr(4));
}

TEST(ArgumentReaders, RawValuesAreTheCallsOwn) {
  const Invoke call = call_with(Json::parse(R"({"rate":1.5})"));
  EXPECT_EQ(**arg_raw(call, "rate"), Json(1.5));
  // A missing key is a successful read of a null pointer, not an error. The typed readers are what
  // turn absence into an error or "none".
  EXPECT_EQ(*arg_raw(call, "other"), nullptr);
}

TEST(CallSources, ComeFromTheEngineGivenOrigin) {
  struct Case {
    std::optional<std::string_view> origin;
    bool local;
    std::string page_url;
  };
  const std::vector<Case> cases = {
      {"vessel://localhost", true, ""},
      {"https://example.com", false, "https://example.com"},
      {"https://example.com:8443", false, "https://example.com:8443"},
      {"null", false, "null"},  // an opaque origin
      {"vessel-ipc://localhost", false, "vessel-ipc://localhost"},
      {"http://vessel", false, "http://vessel"},
      {std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    const CallSource source = call_source(c.origin, "panel-1");
    // Gives the absent origin a readable name in failure messages; it takes no part in the check.
    const std::string shown(c.origin.value_or("(none)"));
    EXPECT_EQ(source.local, c.local) << shown;
    EXPECT_EQ(source.page_url, c.page_url) << shown;
    EXPECT_EQ(source.window_label, "panel-1");
    EXPECT_EQ(source.webview_label, "panel-1");
  }
}

TEST(LazyPermissionState, IsBuiltOnceOnFirstUseWhileEveryCallerWaits) {
  // Atomic because the builder may run on any of the calling threads, and more than once if the
  // guarantee under test were broken.
  std::atomic<int> builds{0};
  const LazyPermissionState lazy([&builds] {
    ++builds;
    // Slow enough that the other callers arrive while it is being built.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PermissionState state;
    state.has_app_manifest = true;
    // Indexing inserts the key with an empty value, which is enough for the count() check below.
    state.grants["cmd"];
    return state;
  });
  // Copied before the first get(), so the copy has to share the pending build. A copy with its own
  // builder would raise the count to 2.
  const LazyPermissionState copy = lazy;
  // Neither construction nor copying may run the builder.
  EXPECT_EQ(builds, 0);

  std::vector<const PermissionState*> seen(8);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Even indices ask the original and odd ones the copy, so both race for the first use. Each
    // thread writes its own element of a vector that no longer grows, so no lock is needed.
    callers.emplace_back([&, i] { seen[i] = &(i % 2 ? copy : lazy).get(); });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(builds, 1);
  for (const PermissionState* state : seen) {
    // Compares addresses, not contents: every caller must get the same object, whichever of the
    // two it asked.
    ASSERT_EQ(state, seen[0]);
    EXPECT_TRUE(state->has_app_manifest);
    EXPECT_EQ(state->grants.count("cmd"), 1u);
  }
}

TEST(LazyPermissionState, AReadyStateIsAnsweredAsGiven) {
  PermissionState ready;
  ready.grants["cmd"];
  const LazyPermissionState lazy(std::move(ready));
  EXPECT_EQ(lazy.get().grants.count("cmd"), 1u);
  EXPECT_FALSE(lazy.get().has_app_manifest);
  // A default-constructed state needs no builder and answers with no grants.
  EXPECT_TRUE(LazyPermissionState().get().grants.empty());
}

TEST(CallMessages, SplitIntoTokenCommandAndArguments) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string text;
    std::optional<std::pair<std::string, std::string>> command_and_arguments;
  };
  const Case cases[] = {
      {token + R"("echo"{"a":1})", {{"echo", R"({"a":1})"}}},
      {token + R"("echo")", {{"echo", ""}}},    // no arguments
      {token + R"("echo"{)", {{"echo", "{"}}},  // arguments are read later, as JSON
      {token + R"("a\"b\\"[1])", {{"a\"b\\", "[1]"}}},
      {token + R"("plugin:path|join"{})", {{"plugin:path|join", "{}"}}},
      {token + R"("\u0000x"{})", {{std::string("\0x", 2), "{}"}}},
      {token, std::nullopt},                 // nothing after the token
      {token + R"(echo{})", std::nullopt},   // the name is no JSON string
      {token + R"("echo{})", std::nullopt},  // the name never ends
      {token + R"(12{})", std::nullopt},
      {R"("echo"{})", std::nullopt},  // too short to hold a token
      {token.substr(1) + R"("echo"{})", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parts = vessel::split_call_message(c.text);
    // Stops the test on a mismatch, so that the code below never dereferences a missing result.
    ASSERT_EQ(parts.has_value(), c.command_and_arguments.has_value()) << c.text;
    if (!parts) continue;
    EXPECT_EQ(parts->token, token) << c.text;
    EXPECT_EQ(parts->command, c.command_and_arguments->first) << c.text;
    EXPECT_EQ(parts->arguments, c.command_and_arguments->second) << c.text;
  }
}

TEST(EventNames, AllowLettersDigitsAndFourMarks) {
  for (const char* name : {"app://progress-update", "a", "Z9-/:_"}) {
    EXPECT_TRUE(check_event_name(name).has_value()) << name;
  }
  // The byte pair \xc3\xa9 is an accented letter in UTF-8: letters outside ASCII are refused like
  // spaces, dots and tabs.
  for (const char* name : {"", "bad name", "a.b", "caf\xc3\xa9", "tab\t"}) {
    EXPECT_FALSE(check_event_name(name).has_value()) << name;
  }
}

TEST(EventListeners, AreForgottenByIdAndByWebview) {
  EventListeners listeners;
  listeners.add({"main", "ping", 1});
  listeners.add({"main", "ping", 2});
  listeners.add({"main", "pong", 1});
  listeners.add({"other", "ping", 1});
  // Id 1 is in use three times, so webview, event and id must all match. Removing by event and id
  // alone would take the "other" listener too and leave one "ping" where two are expected.
  listeners.remove("main", "ping", 1);
  EXPECT_EQ(listeners.of_event("ping").size(), 2u);
  listeners.forget_webview("main");
  const auto left = listeners.of_event("ping");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].webview_label, "other");
  EXPECT_TRUE(listeners.of_event("pong").empty());
}

// An in-memory asset table, so that the lookup rules can be tested on exactly the files a test
// names. The transparent std::less<> lets find() take a string_view without building a string.
class MapAssets : public AssetTable {
 public:
  explicit MapAssets(std::map<std::string, std::string, std::less<>> files)
      : files_(std::move(files)) {}
  std::optional<std::string> get(std::string_view path) const override {
    const auto found = files_.find(path);
    if (found == files_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

TEST(LocalPages, FallBackToHtmlFolderIndexAndTheAppIndex) {
  const MapAssets assets({{"/index.html", "root"},
                          {"/about.html", "about"},
                          {"/docs/index.html", "docs"},
                          {"/app.js", "js"}});
  // The order of fallbacks shows in the rows: "/about" gains ".html", "/docs" has no such file and
  // takes its folder's index, and "/no/such/page" has neither and ends at the app's index. A path
  // that exists is answered as it is.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/app.js", "/app.js"},
      {"/about", "/about.html"},
      {"/about.html", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/no/such/page", "/index.html"},
  };
  for (const auto& [request, answered] : cases) {
    const auto asset = find_local_asset(assets, request);
    ASSERT_TRUE(asset) << request;
    EXPECT_EQ(asset->path, answered) << request;
  }
  // The last fallback is a file like any other, so an empty table finds nothing.
  EXPECT_EQ(find_local_asset(MapAssets({}), "/index.html"), std::nullopt);
}

TEST(LocalPages, TypesFollowTheExtension) {
  // The extension is compared without regard to case and is taken from the last path segment: the
  // dot in "/v1.2/data" belongs to a folder, so that path gets the generic type, as one without a
  // dot does.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},
      {"/A.HTML", "text/html"},
      {"/app.js", "text/javascript"},
      {"/style.css", "text/css"},
      {"/logo.svg", "image/svg+xml"},
      {"/m.wasm", "application/wasm"},
      {"/v1.2/data", "application/octet-stream"},
      {"/README", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

TEST(Runtime, HandsBlockingResultsToAWorker) {
  Runtime runtime(2, 2);
  std::promise<std::pair<std::optional<int>, std::thread::id>> done;
  std::thread::id job_thread;
  runtime.run_blocking<int>(
      [&job_thread] {
        job_thread = std::this_thread::get_id();
        return 42;
      },
      [&done](std::optional<int> result) {
        // Hands over the thread id together with the result, so the test can tell where the
        // continuation ran.
        done.set_value({result, std::this_thread::get_id()});
      });
  auto future = done.get_future();
  // A bounded wait turns a lost callback into a failure; get() alone would hang the test run.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto [result, then_thread] = future.get();
  EXPECT_EQ(result, 42);
  // The continuation must leave the thread that ran the blocking job.
  EXPECT_NE(then_thread, job_thread);
}

TEST(Runtime, AFailedJobGivesNone) {
  Runtime runtime(1, 1);
  std::promise<std::optional<int>> done;
  // The return type is spelled out because a lambda that only throws would be deduced as void. The
  // continuation must still be called, with an empty optional in place of the exception.
  runtime.run_blocking<int>([]() -> int { throw std::runtime_error("lost"); },
                            [&done](std::optional<int> result) { done.set_value(result); });
  auto future = done.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(future.get(), std::nullopt);
}

TEST(Runtime, RunsEveryQueuedTaskBeforeItEnds) {
  // Declared outside the block so that it outlives the runtime, whose tasks hold a reference to
  // it.
  std::atomic<int> ran{0};
  {
    Runtime runtime(3, 1);
    // Nothing waits for these tasks: the closing brace destroys the runtime, and its destructor
    // has to run the whole queue before it returns. Dropping queued work would leave the count
    // below 100.
    for (int i = 0; i < 100; ++i) runtime.spawn([&ran] { ++ran; });
  }
  EXPECT_EQ(ran, 100);
}

}  // namespace
}  // namespace vessel
