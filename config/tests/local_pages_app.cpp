// The shell's own application context on the framework, in a real process:
// local pages in windows of admitted and refused labels. The stub page has no
// script, so each window's initialization script probes its page and leaves
// what it saw in window.__results; once every window has results they are
// printed as one "RESULTS {json}" line on standard output and the run ends.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include <vessel/app.h>

#include "talvo_config/app_context.h"

namespace {

using Json = nlohmann::json;

// (label, local page) of each window.
const std::vector<std::pair<std::string, std::string>> kWindows = {
    {"main", "index.html"},
    {"talvo-game", "index.html"},
    {"private-x", "settings"},
};

constexpr const char* kProbe = R"((async function () {
  const call = (command, args) => window.__VESSEL__.core.invoke(command, args || {}).then(
      (ok) => ({ok: ok === undefined ? null : ok}),
      (err) => ({err: typeof err === "string" ? err : String(err && err.message || err)}));
  const r = {href: location.href, vessel: typeof window.__VESSEL__, answers: {}};
  for (const [command, args] of [["dovi_devtools"], ["talvo_window_ctl", {op: "size"}],
                                 ["plugin:app|version"], ["plugin:window|set_size"]]) {
    r.answers[command] = await call(command, args);
  }
  const internals = window.__VESSEL_INTERNALS__;
  r.pattern = internals ? JSON.stringify(internals.pattern) : null;
  r.frozen = internals ? Object.isFrozen(internals.pattern) : null;
  r.prototypeFrozen = Object.isFrozen(Object.prototype);
  const reply = await fetch(location.href);
  r.status = reply.status;
  r.contentType = reply.headers.get("Content-Type");
  r.csp = reply.headers.get("Content-Security-Policy");
  r.body = await reply.text();
  window.__results = r;
})().catch((error) => { window.__results = {error: String(error)}; });)";

struct Collect {
  vessel::AppHandle app;
  Json results = Json::object();
  bool printed = false;
};

void read_results(Collect& collect, const std::string& label) {
  auto window = collect.app.get_window(label);
  if (!window) return;
  (void)window->with_webview([&collect, label](WebKitWebView* view) {
    struct Reading {
      Collect* collect;
      std::string label;
    };
    webkit_web_view_evaluate_javascript(
        view, "JSON.stringify(window.__results === undefined ? null : window.__results)", -1,
        nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
          g_autoptr(JSCValue) value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (!value || !jsc_value_is_string(value)) return;
          g_autofree char* text = jsc_value_to_string(value);
          Json seen = Json::parse(text, nullptr, false);
          if (!seen.is_discarded() && !seen.is_null())
            reading->collect->results[reading->label] = seen;
        },
        new Reading{&collect, label});
  });
}

gboolean poll_windows(gpointer data) {
  auto& collect = *static_cast<Collect*>(data);
  if (collect.printed) return G_SOURCE_REMOVE;
  for (const auto& [label, page] : kWindows) {
    if (!collect.results.contains(label)) read_results(collect, label);
  }
  if (collect.results.size() == kWindows.size()) {
    collect.printed = true;
    std::printf("RESULTS %s\n", collect.results.dump().c_str());
    std::fflush(stdout);
    collect.app.exit(0);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  vessel::Builder builder;
  builder.invoke_handler([](vessel::Invoke&) { return false; });
  builder.setup([](vessel::AppHandle app) -> std::expected<void, std::string> {
    for (const auto& [label, page] : kWindows) {
      vessel::WindowBuilder window;
      window.label = label;
      window.url = vessel::AppPage{page};
      window.title = label;
      window.initialization_scripts = {kProbe};
      if (auto built = app.build_window(window); !built) return std::unexpected(built.error());
    }
    g_timeout_add_full(G_PRIORITY_DEFAULT, 100, poll_windows, new Collect{app},
                       [](gpointer data) { delete static_cast<Collect*>(data); });
    return {};
  });
  auto app = builder.build(talvo::build_app_context(talvo::embedded_asset_table()));
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().c_str());
    return 1;
  }
  app->run();
}
