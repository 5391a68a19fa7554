// The framework in a real process: vessel_test_app under its own Xvfb with
// openbox, loading local pages in real WebKitGTK web views.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_desktop.h"

namespace {

using Json = nlohmann::json;

// A run that fails before the app starts keeps these defaults: status -1 and signal 0 match
// neither an exit code nor a signal, so the tests that check either one fail.
struct AppRun {
  int status = -1;  // exit status, or -1 when it ended by a signal
  int signal = 0;
  std::string out, err;
  // Null when the output had no RESULTS line, and a discarded value when the text after it was not
  // JSON. Neither is an object, so a test checks is_object() before it relies on the entries.
  Json results;  // the page's window.__results
};

// Runs vessel_test_app to its end (a generous deadline; then it is killed).
AppRun run_app(const std::string& scenario, int exit_code,
               const std::vector<std::string>& extra_env = {}) {
  // Built at the first run and kept until the test process ends, so all runs in one process share
  // the X server and window manager.
  static vessel_test::TestDesktop desktop;
  AppRun run;
  if (desktop.display().empty()) {
    run.err = "no X server";
    return run;
  }
  // A fresh home for each run keeps data, cache and configuration from passing from one run to the
  // next. mkdtemp overwrites the six X's in place, which is why the pattern is a mutable string.
  const std::filesystem::path home = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vessel-page-XXXXXX").string();
    return std::filesystem::path(mkdtemp(pattern.data()));
  }();
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return run;
  // The XDG entries are set as well as HOME because an XDG variable takes precedence over the
  // default place under HOME. NO_AT_BRIDGE keeps GTK off the accessibility bus, and the two WEBKIT
  // entries turn off rendering paths that depend on graphics support a virtual X server may lack.
  std::vector<std::string> env = {"DISPLAY=" + desktop.display(),
                                  "HOME=" + home.string(),
                                  "XDG_DATA_HOME=" + (home / "data").string(),
                                  "XDG_CACHE_HOME=" + (home / "cache").string(),
                                  "XDG_CONFIG_HOME=" + (home / "config").string(),
                                  "NO_AT_BRIDGE=1",
                                  "WEBKIT_DISABLE_DMABUF_RENDERER=1",
                                  "WEBKIT_DISABLE_COMPOSITING_MODE=1"};
  env.insert(env.end(), extra_env.begin(), extra_env.end());  // later entries win
  const pid_t pid = vessel_test::start({VESSEL_TEST_APP, scenario, std::to_string(exit_code)}, env,
                                       out[1], err[1]);
  // The parent must drop its copies of the write ends. A pipe reports its end only when no writer
  // is left, so with these open the loop below would run to the deadline and then kill a healthy
  // app.
  close(out[1]);
  close(err[1]);
  // One limit of 120 seconds for the whole run, not for each read. The steady clock keeps it
  // unaffected by changes of the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_pipes = 2;
  // Both pipes are drained together while the app runs. Reading one to its end first could leave
  // the app blocked on the other once that one's buffer was full.
  while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
    // The 200 ms limit brings a silent app back to the deadline check. A poll interrupted by a
    // signal returns -1 and is simply tried again.
    if (poll(fds, 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP arrives without being asked for when the writer is gone. Data may still be waiting
      // then, so the pipe is read until read() returns 0 and not dropped at the hangup.
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        // poll skips negative descriptors and clears their revents, so a finished pipe is not
        // counted twice. The real descriptor is still in out or err and is closed after the loop.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  // A pipe still open here means the deadline passed. Without the kill, waitpid could block for
  // good; with it, the run shows signal SIGKILL and status -1.
  if (open_pipes > 0) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  close(err[0]);
  // Removed only after waitpid, when the app itself can no longer write there.
  std::filesystem::remove_all(home);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  // The first match counts, and 8 is the length of "RESULTS ". With the marker at 10 and the
  // newline at 40, the JSON starts at 18 and is 22 characters long. Without a newline the length
  // is huge and substr stops at the end of the output. The last argument of parse makes bad JSON a
  // discarded value instead of an exception.
  const auto at = run.out.find("RESULTS ");
  if (at != std::string::npos) {
    const auto end = run.out.find('\n', at);
    run.results = Json::parse(run.out.substr(at + 8, end - at - 8), nullptr, false);
  }
  return run;
}

// The IPC page's run, shared by the tests that read it.
const AppRun& ipc_run() {
  // The app runs once, at the first call, whichever test makes it; the later tests read the stored
  // result. The 7 differs from the usual 0, so a plain successful end cannot pass for the
  // requested exit code.
  static const AppRun run = run_app("ipc", 7);
  return run;
}

// One entry of a run's results; null when the page left none of that name.
const Json& result_in(const AppRun& run, const char* name) {
  // Static because the function returns a reference, which must outlive the call.
  static const Json none;
  // The name is checked first because operator[] on a const object has undefined behaviour for a
  // missing key. A missing entry becomes null, which then fails the comparison in the test.
  if (!run.results.is_object() || !run.results.contains(name)) return none;
  return run.results[name];
}

const Json& ipc_result(const char* name) {
  return result_in(ipc_run(), name);
}

// The form in which the page records a call that resolved: ok(true) is {"ok":true}. The inner pair
// starts with a string, so the JSON library builds an object and not an array.
Json ok(Json value) {
  return {{"ok", std::move(value)}};
}
// The counterpart for a rejected call: err("it failed") is {"err":"it failed"}.
Json err(const std::string& text) {
  return {{"err", text}};
}

TEST(IpcPage, EndsWithTheExitCodeGivenToExit) {
  // Both output streams are printed on failure, because without results they are the only clue to
  // what the app did.
  ASSERT_TRUE(ipc_run().results.is_object()) << ipc_run().out << ipc_run().err;
  EXPECT_FALSE(ipc_run().results.contains("crash")) << ipc_run().results.dump();
  EXPECT_EQ(ipc_run().status, 7);
}

TEST(IpcPage, CommandsResolveWithValuesAndRejectWithTexts) {
  // A braced list becomes an object only if each element is a pair that starts with a string. So
  // {1, "x"} stays an array, while the outer list becomes an object with the keys a and b.
  EXPECT_EQ(ipc_result("echo"), ok({{"a", {1, "x"}}, {"b", nullptr}}));
  EXPECT_EQ(ipc_result("textless"), Json({ok(Json::object()), ok(Json::object()), ok(nullptr)}));
  EXPECT_EQ(ipc_result("fail"), err("it failed"));
  EXPECT_EQ(ipc_result("textArg"), ok("héllo"));
  EXPECT_EQ(ipc_result("worker"), ok("from a worker"));
  EXPECT_EQ(ipc_result("unsendable"), err("TypeError"));
  EXPECT_EQ(ipc_result("unknown"), err("Command no_such_command not found"));
  EXPECT_EQ(ipc_result("trayPlugin"), err("plugin tray not found"));
  EXPECT_EQ(ipc_result("unknownPluginCommand"), err("Command internal_toggle_devtools not found"));
  // Two different refusals for one argument: here the arguments lack the key text, while in the
  // next check the payload is bytes and has no keys at all.
  EXPECT_EQ(ipc_result("missingArg"),
            err("invalid args `text` for command `text_arg`: command text_arg missing required "
                "key text"));
  EXPECT_EQ(ipc_result("bytesArg"),
            err("invalid args `text` for command `text_arg`: command text_arg expected a value "
                "for key text but the IPC call used a bytes payload"));
}

TEST(IpcPage, BytesAndLongJsonTextsGoAsRequestsWithTheSameAnswers) {
  EXPECT_EQ(ipc_result("bytes"), Json({ok({0, 1, 127, 128, 255}), ok({9, 0, 200, 7}), ok({0, 200}),
                                       ok({6, 7}), ok({2, 1, 255, 255}), ok(Json::array())}));
  EXPECT_EQ(ipc_result("manyBytes"), true);
  // At the threshold a message, past it a request.
  EXPECT_EQ(ipc_result("jsonLengths")[0], 65536);
  EXPECT_EQ(ipc_result("jsonLengths")[1], 65537);
  // Each of the first two texts is 11 characters shorter than the JSON length checked above: 65525
  // goes with 65536, still a message, and 65526 with 65537, already a request. The texts of 65526
  // and 200000 thus make the two echo requests counted below.
  EXPECT_EQ(ipc_result("longTexts"), Json({ok(65525), ok(65526), ok(200000)}));
  // This call, the long one with a wrong type after it and bytesArg from the test above make up
  // the three text_arg requests counted below.
  EXPECT_EQ(ipc_result("longTextArg"), ok(true));
  EXPECT_EQ(ipc_result("longBadArg"),
            err("invalid args `text` for command `text_arg`: invalid type: integer `1`, expected "
                "a string"));
  // The names come back unchanged inside the message, quotes and backslashes included. The bytes
  // EF BF BD are U+FFFD, the replacement character, in UTF-8, and the two spaces in a row are an
  // empty name.
  EXPECT_EQ(
      ipc_result("longOddNames"),
      Json({err("Command 12:echo not allowed by ACL"), err("Command échö: not allowed by ACL"),
            err("Command \xEF\xBF\xBDx not allowed by ACL"), err("Command  not allowed by ACL"),
            err("Command a\"b not allowed by ACL"), err("Command a\\ not allowed by ACL"),
            err("Command a\\\"b] not allowed by ACL")}));
  // Every call with bytes and every long one, and none of the others.
  EXPECT_EQ(ipc_result("requests"), Json({{"vessel-ipc://localhost/call/bytes", 7},
                                          {"vessel-ipc://localhost/call/echo", 2},
                                          {"vessel-ipc://localhost/call/text_arg", 3}}));
}

TEST(IpcPage, CallsWithoutTheInvokeKeyOrATokenOrWithADroppedReplyNeverSettle) {
  // Such a call is neither resolved nor rejected: the page sees no answer, and the only trace is
  // the line on standard error checked below.
  EXPECT_EQ(ipc_result("wrongKey"), Json({"pending", "pending"}));
  EXPECT_EQ(ipc_result("messageHandler"), "undefined");
  EXPECT_EQ(ipc_result("guessedToken"), "pending");
  EXPECT_EQ(ipc_result("dropped"), "pending");
  EXPECT_NE(ipc_run().err.find("vessel: ignored an IPC call without the invoke key of this run or "
                               "a token of the current document\n"),
            std::string::npos)
      << ipc_run().err;
  EXPECT_EQ(ipc_run().err.find("0123"), std::string::npos);  // no key in the log
}

TEST(IpcPage, ATokenIsWorthlessAfterTheMainFramesNextCommit) {
  const Json& stale = ipc_result("staleToken");
  // This has to stop the test: reading "ok" below from a const object that lacks it would be
  // undefined behaviour.
  ASSERT_TRUE(stale.contains("ok")) << stale.dump();
  const Json& r = stale["ok"];
  EXPECT_EQ(r["first_loaded"], "complete vessel://localhost/sub.html");
  EXPECT_EQ(r["first_caught"], true);
  // Both calls succeed while their document is current, so the pending results further down come
  // from the change of document and not from badly formed calls.
  EXPECT_EQ(r["first_document"], Json({R"(r{"a":1})", R"({"a":2})"}));
  // A frame of the document, handed its key and token, calls from another origin.
  EXPECT_EQ(r["from_frame"], "pending");
  EXPECT_EQ(r["next_loaded"], "complete vessel://localhost/sub.html?next");
  // The same origin, the same web view, the run's key: the old token gets nothing.
  EXPECT_EQ(r["in_next_document"], Json({"pending", "pending"}));
  // With its own token the next document gets the same two answers, so IPC still works there and
  // only the old token has lost its effect.
  EXPECT_EQ(r["own_in_next_document"], Json({R"(r{"a":1})", R"({"a":2})"}));
}

TEST(IpcPage, TopFrameScriptsRunInOrderAndSubFramesGetNone) {
  EXPECT_EQ(ipc_result("origin"), "vessel://localhost");
  // The global script saw __VESSEL__ already built by the framework's
  // scripts; the window's own script ran after it.
  EXPECT_EQ(ipc_result("order"), Json({"global:object", "window:object"}));
  // The whole list is compared, so adding or removing a member of the global object means changing
  // this line too.
  EXPECT_EQ(ipc_result("members"), Json({"app", "core", "dpi", "event", "image", "menu", "mocks",
                                         "path", "tray", "webview", "webviewWindow", "window"}));
  EXPECT_EQ(ipc_result("early"), ok({{"early", true}}));
  EXPECT_EQ(ipc_result("pattern"), R"({"pattern":"brownfield"})");
  EXPECT_EQ(ipc_result("patternFrozen"), true);
  EXPECT_EQ(ipc_result("prototypeFrozen"), false);
  EXPECT_EQ(ipc_result("subFrame"), Json({"undefined", "undefined", "undefined", "undefined"}));
}

TEST(IpcPage, EventsReachListenersUntilTheyUnlisten) {
  EXPECT_EQ(ipc_result("appEmit"), ok(nullptr));
  EXPECT_EQ(ipc_result("pageEmit"), ok(nullptr));
  const std::string bad_name =
      "invalid event name: only ASCII letters, digits, '-', '/', ':' and '_' are allowed";
  EXPECT_EQ(ipc_result("badEventName"), err(bad_name));
  EXPECT_EQ(ipc_result("badListenName"), err(bad_name));
  std::vector<Json> payloads;
  // If the page left no events, this is null and the loop runs zero times; the comparison of
  // payloads below then fails.
  for (const auto& event : ipc_result("events")) {
    EXPECT_EQ(event["event"], "vessel-test:ping");
    payloads.push_back(event["payload"]);
  }
  // From the app (a worker thread) and from the page; nothing after unlisten.
  std::sort(payloads.begin(), payloads.end());
  // The order of arrival is not fixed, hence the sort. Objects with the same key are ordered by
  // value, so "app" comes before "page". A third event, such as one after unlisten, would make the
  // vectors differ.
  EXPECT_EQ(payloads, (std::vector<Json>{{{"from", "app"}}, {{"from", "page"}}}));
  EXPECT_EQ(ipc_result("targeted"), Json({"to main"}));
}

TEST(IpcPage, ManagedStateKeepsTheFirstValue) {
  // In order: the first value is taken, the second is refused, and a read still gives the first,
  // 1.
  EXPECT_EQ(ipc_result("managed"), ok({true, false, 1}));
}

TEST(IpcPage, WindowOperationsFromAWorkerThread) {
  const Json& windows = ipc_result("windows");
  ASSERT_TRUE(windows.contains("ok")) << windows.dump();
  const Json& r = windows["ok"];
  EXPECT_EQ(r["duplicate"], "a window with label main already exists");
  EXPECT_EQ(r["second_built"], true);
  EXPECT_EQ(r["second_size"], Json({500, 400}));
  EXPECT_EQ(r["second_url"], "vessel://localhost/index.html");
  EXPECT_EQ(r["second_title"], "Second");
  EXPECT_EQ(r["second_icon"], Json({32, 32}));
  // A size below the window's minimum ends at that minimum, 450 by 350.
  EXPECT_EQ(r["second_size_below_min"], Json({450, 350}));
  EXPECT_EQ(r["hidden_visible"], false);
  EXPECT_EQ(r["shown_visible"], true);
  EXPECT_EQ(r["maximize"], true);
  EXPECT_EQ(r["maximized"], true);
  EXPECT_EQ(r["set_size"], true);
  EXPECT_EQ(r["main_size"], Json({640, 480}));
  EXPECT_EQ(r["main_url"], "vessel://localhost/ipc.html");
  EXPECT_EQ(r["undecorated"], false);
  EXPECT_EQ(r["decorated"], true);
  EXPECT_EQ(r["fullscreen"], true);
  EXPECT_EQ(r["left_fullscreen"], false);
  EXPECT_EQ(r["navigated"], "vessel://localhost/sub.html");
  EXPECT_EQ(r["close"], true);
  EXPECT_EQ(r["second_exists_after_close"], false);
  // A handle may outlive its window; using it then gives an error text instead of true.
  EXPECT_EQ(r["gone_show"], "window not found");
  EXPECT_EQ(r["main_focused"], true);
  // Destroyed must be the last event. Together with the next check this shows that CloseRequested
  // came before it.
  EXPECT_EQ(r["second_events"].back(), "Destroyed") << r["second_events"].dump();
  EXPECT_NE(std::ranges::find(r["second_events"], Json("CloseRequested")),
            r["second_events"].end());
}

// A page that tries the edges of the IPC scheme and of window handles.
const AppRun& guarded_run() {
  // One shared run, as with ipc_run(). Exit code 0 still proves a normal end, since a run that was
  // killed or never started has status -1.
  static const AppRun run = run_app("guarded", 0);
  return run;
}

const Json& guarded_result(const char* name) {
  return result_in(guarded_run(), name);
}

TEST(GuardedPage, ThrowingHandlersAndTasksFailOnlyTheirCall) {
  ASSERT_TRUE(guarded_run().results.is_object()) << guarded_run().out << guarded_run().err;
  EXPECT_FALSE(guarded_run().results.contains("crash")) << guarded_run().results.dump();
  EXPECT_EQ(guarded_run().status, 0) << guarded_run().err;
  // The page gets a fixed text, not the message of the exception.
  EXPECT_EQ(guarded_result("thrown"), err("internal error"));
  // An answer sent before the throw stands; the exception does not turn it into a failure.
  EXPECT_EQ(guarded_result("taskThrown"), ok("answered, then threw"));
  // A task that throws before it answers fails its call, with one line on
  // standard error for each task that threw.
  EXPECT_EQ(guarded_result("taskThrownUnanswered"), err("internal error"));
  const std::string& log = guarded_run().err;
  std::size_t lines = 0;
  for (auto at = log.find("vessel: a task failed"); at != std::string::npos;
       at = log.find("vessel: a task failed", at + 1)) {
    ++lines;
  }
  // One line for taskThrown and one for taskThrownUnanswered. The handler that threw directly adds
  // none with this wording.
  EXPECT_EQ(lines, 2u) << log;
  // Five later calls are all answered from a worker, so the tasks that threw did not take the
  // worker threads down with them.
  EXPECT_EQ(guarded_result("workersAfter"), Json(std::vector<Json>(5, ok("from a worker"))));
}

TEST(GuardedPage, CommandsSeeTheCallerAndTheCommittedAddress) {
  EXPECT_EQ(guarded_result("caller"),
            ok({{"local", true}, {"page_url", ""}, {"window_label", "main"}}));
  // A same-document navigation moves the committed address.
  EXPECT_EQ(guarded_result("afterPushState"), ok("vessel://localhost/pushed"));
  const Json& windows = guarded_result("windows");
  ASSERT_TRUE(windows.contains("ok")) << windows.dump();
  const Json& r = windows["ok"];
  EXPECT_EQ(r["loaded"], "vessel://localhost/index.html");
  // While a navigation is under way, the address is still that of the page being left; it changes
  // only at the commit, as the next line checks.
  EXPECT_EQ(r["while_leaving"], "vessel://localhost/index.html");
  EXPECT_EQ(r["after_commit"], "vessel://localhost/sub.html");
}

TEST(GuardedPage, AHandleReachesOnlyItsOwnWindow) {
  const Json& r = guarded_result("windows")["ok"];
  EXPECT_EQ(r["empty_label"], "a window label must not be empty");
  EXPECT_EQ(r["gone"], false);
  // The old handle fails although the new window's handle works, so a handle does not pass over to
  // a window created later.
  EXPECT_EQ(r["old_handle"], "window not found");
  EXPECT_EQ(r["new_handle"], true);
  // A handler that throws does not keep the next one from its events.
  ASSERT_TRUE(r["events_after_a_failing_handler"].is_array()) << r.dump();
  EXPECT_EQ(r["events_after_a_failing_handler"].back(), "Destroyed");
}

TEST(GuardedPage, TheKeyStaysHiddenFromGettersOfThePage) {
  // The two calls must still be answered with the getters in place; otherwise an empty keySeen
  // would prove nothing.
  EXPECT_EQ(guarded_result("callWithGetters"), ok({{"n", 1}}));
  EXPECT_EQ(guarded_result("bytesWithGetters"), ok({1, 2}));
  // An empty array, not null: if the page never recorded this entry, the comparison fails.
  EXPECT_EQ(guarded_result("keySeen"), Json::array());
}

TEST(GuardedPage, OddNamesStillReachTheirAnswer) {
  // The same answer as a message and in a request.
  EXPECT_EQ(guarded_result("loneSurrogate"),
            Json(std::vector<Json>(3, err("Command \uFFFDx not allowed by ACL"))));
  // The NUL is appended as a character because a string literal with a NUL inside would be cut off
  // there when converted to std::string.
  EXPECT_EQ(
      guarded_result("nulInName"),
      Json(std::vector<Json>(3, err(std::string("Command a") + '\0' + "b not allowed by ACL"))));
  EXPECT_EQ(guarded_result("nulPage"), ok("<!doctype html>"));
}

TEST(GuardedPage, EventsRunOnlyTheHandlerOfTheirName) {
  EXPECT_EQ(guarded_result("eventRuns"), Json({"vessel-test:a"}));
}

TEST(GuardedPage, IgnoredCallsAreReportedAtMostOncePerSecond) {
  EXPECT_EQ(guarded_result("preflight"), ok(204));
  const std::string& log = guarded_run().err;
  std::size_t lines = 0;
  for (auto at = log.find("vessel: ignored "); at != std::string::npos;
       at = log.find("vessel: ignored ", at + 1)) {
    ++lines;
  }
  // A range, because the number of reports depends on how the calls fall across the seconds.
  EXPECT_GE(lines, 2u) << log;
  EXPECT_LE(lines, 3u) << log;
  // The plural wording shows that several calls were gathered into one line. The search starts
  // after their number, which may vary.
  EXPECT_NE(log.find(" IPC calls without the invoke key of this run or a token of the current "
                     "document\n"),
            std::string::npos)
      << log;
}

TEST(LocalPages, AssetFallbacksTypesAndNoPolicyHeader) {
  const AppRun run = run_app("index", 0);
  ASSERT_TRUE(run.results.is_object()) << run.out << run.err;
  EXPECT_EQ(run.status, 0);
  const Json& r = run.results;
  EXPECT_EQ(r["location"], "vessel://localhost/index.html");
  // path -> [first line of the page that answered, Content-Type, CSP header]
  const std::vector<std::pair<std::string, Json>> cases = {
      {"/sub", {"<!-- sub.html -->", "text/html", nullptr}},
      {"/sub.html", {"<!-- sub.html -->", "text/html", nullptr}},
      {"/dir", {"<!-- dir/index.html -->", "text/html", nullptr}},
      {"/dir/", {"<!-- dir/index.html -->", "text/html", nullptr}},
      {"/style.css", {"/* style.css */", "text/css", nullptr}},
      {"/missing/page", {"<!doctype html>", "text/html", nullptr}},
      {"/", {"<!doctype html>", "text/html", nullptr}},
  };
  // The cases show the order of fallbacks: /sub finds sub.html, /dir finds dir/index.html, and
  // /missing/page, which has neither, gets a page with the same first line as /.
  for (const auto& [path, expected] : cases) EXPECT_EQ(r[path], expected) << path;
}

TEST(GrantCheck, RefusesWindowsAndPagesThatNoGrantCovers) {
  // A local page in a window without a grant, and a page that the app scheme
  // did not serve (so remote) in a granted window.
  for (const char* scenario : {"guest", "remote"}) {
    const AppRun run = run_app(scenario, 0);
    // In these scenarios the results are the outcome of a single call, not an object of named
    // entries, so they are compared whole.
    EXPECT_EQ(run.results, err("Command echo not allowed by ACL")) << scenario << run.err;
  }
}

TEST(Lifecycle, AFailingSetupHookEndsTheProcessWithItsMessage) {
  // An error answered, and an exception thrown.
  for (const auto& [scenario, message] : {std::pair{"failing-setup", "no window today"},
                                          std::pair{"throwing-setup", "thrown in setup"}}) {
    const AppRun run = run_app(scenario, 0);
    // The process aborts instead of exiting, so the signal is set and status stays -1.
    EXPECT_EQ(run.signal, SIGABRT) << scenario;
    EXPECT_NE(run.err.find("Failed to setup app: error encountered during setup hook: " +
                           std::string(message) + "\n"),
              std::string::npos)
        << run.err;
  }
}

TEST(Lifecycle, WithoutADisplayTheBuildFails) {
  // These entries come after the desktop's own DISPLAY and override it. WAYLAND_DISPLAY is cleared
  // too, or GTK could open the Wayland session of whoever runs the tests.
  const AppRun run = run_app("index", 0, {"DISPLAY=", "WAYLAND_DISPLAY="});
  // A failed build is an ordinary exit with 1, unlike a failing setup hook, which aborts.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("failed to initialise GTK: cannot open the display\n"), std::string::npos)
      << run.err;
}

TEST(Lifecycle, ClosingTheLastWindowEndsTheRunWithZero) {
  const AppRun run = run_app("close-last", 7);
  // The app was given 7, so a status of 0 shows that the run ended through the closed window and
  // not through a call to exit with that code.
  EXPECT_EQ(run.status, 0) << run.err;
  // The app printed no RESULTS line in this scenario, so the field keeps its initial null.
  EXPECT_TRUE(run.results.is_null());
}

}  // namespace
