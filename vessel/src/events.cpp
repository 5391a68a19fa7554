/*
 * Keeps the list of page listeners and delivers events to them by running a script in their web
 * views. The plugin commands at the end let pages register, unregister and send, while the
 * application sends through AppHandle::emit; both ways of sending meet in deliver_event. The list
 * has no lock of its own, so it must be touched on the main thread. Payloads travel as JSON text
 * and must be valid before they reach deliver_event.
 */
#include "events.h"

#include <algorithm>

#include "main_thread.h"
#include "plugins/plugin.h"
#include "state.h"

#include <talvo_text/expected.h>

using talvo::text::pass_error;

namespace vessel {

std::expected<void, std::string> check_event_name(std::string_view name) {
  // The empty name needs its own test, since all_of is true for an empty range. Plain character
  // ranges keep the result independent of the locale.
  const bool allowed = !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
  if (allowed) return {};
  return std::unexpected(
      std::string("invalid event name: only ASCII letters, digits, '-', '/', ':' and '_' are "
                  "allowed"));
}

void EventListeners::add(Listener listener) {
  // Duplicates are kept: registering the same handler twice makes it run twice per event.
  listeners_.push_back(std::move(listener));
}

void EventListeners::remove(std::string_view webview_label, std::string_view event,
                            std::uint64_t id) {
  // All three parts must match. Every duplicate goes at once, and an unknown listener is no error.
  std::erase_if(listeners_, [&](const Listener& l) {
    return l.webview_label == webview_label && l.event == event && l.id == id;
  });
}

void EventListeners::forget_webview(std::string_view webview_label) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview_label == webview_label; });
}

// Returns copies, so deliver_event can walk them without depending on the list staying unchanged.
std::vector<EventListeners::Listener> EventListeners::of_event(std::string_view event) const {
  std::vector<Listener> found;
  for (const auto& l : listeners_) {
    if (l.event == event) found.push_back(l);
  }
  return found;
}

void deliver_event(AppState& state, std::string_view event, std::string_view payload_json,
                   std::optional<std::string_view> target_label) {
  assert_main_thread(state.main_thread);
  for (const auto& listener : state.listeners.of_event(event)) {
    if (target_label && listener.webview_label != *target_label) continue;
    const auto window = state.find_window(listener.webview_label);
    // A listener whose window cannot be found is skipped but stays registered.
    if (!window) continue;
    const std::string id = std::to_string(listener.id);
    // For id 7, event "saved" and payload {"n":1} the call reads
    // runEventHandler(7,{"event":"saved","id":7,"payload":{"n":1}}). The payload goes in
    // unescaped, which is why callers must pass valid JSON.
    const std::string script = "window.__VESSEL_INTERNALS__.runEventHandler(" + id +
                               ",{\"event\":" + nlohmann::json(listener.event).dump() +
                               ",\"id\":" + id + ",\"payload\":" + std::string(payload_json) +
                               "});";
    // No callback is given, so the script's result and any exception in the page's handler are not
    // reported back.
    webkit_web_view_evaluate_javascript(window->webview, script.c_str(), -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

namespace {

// The page's payload argument as JSON text, written straight from the
// call's value; absent means null.
std::expected<std::string, std::string> payload_text(const Invoke& call) {
  // Three outcomes: an error for a bytes body, a null pointer for an absent key, or the value
  // itself.
  auto raw = arg_raw(call, "payload");
  if (!raw) return pass_error(raw);
  if (!*raw) return std::string("null");
  // Invalid UTF-8 is replaced; with the default setting dump would throw.
  return (*raw)->dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The event that every command of the plugin names first.
std::expected<std::string, std::string> event_name(const Invoke& call) {
  auto event = arg<std::string>(call, "event");
  if (!event) return pass_error(event);
  if (auto named = check_event_name(*event); !named) return pass_error(named);
  return event;
}

// The label comes from the call, not from an argument, so a page registers handlers for its own
// web view. The handler id is returned and serves as the `eventId` for unlisten.
Answer listen(AppState& state, Invoke& call) {
  auto event = event_name(call);
  if (!event) return pass_error(event);
  auto handler = arg<std::uint64_t>(call, "handler");
  if (!handler) return pass_error(handler);
  state.listeners.add({call.webview_label, *event, *handler});
  return Json(*handler);
}

Answer unlisten(AppState& state, Invoke& call) {
  auto event = event_name(call);
  if (!event) return pass_error(event);
  auto id = arg<std::uint64_t>(call, "eventId");
  if (!id) return pass_error(id);
  // Succeeds even when nothing matched, so unlistening twice is harmless.
  state.listeners.remove(call.webview_label, *event, *id);
  return Json(nullptr);
}

Answer emit(AppState& state, Invoke& call) {
  auto event = event_name(call);
  if (!event) return pass_error(event);
  auto payload = payload_text(call);
  if (!payload) return pass_error(payload);
  // No target is given, so listeners in all web views are reached, the sender's included.
  deliver_event(state, *event, *payload);
  return Json(nullptr);
}

Answer emit_to(AppState& state, Invoke& call) {
  auto event = event_name(call);
  if (!event) return pass_error(event);
  auto target = arg<std::string>(call, "target");
  if (!target) return pass_error(target);
  auto payload = payload_text(call);
  if (!payload) return pass_error(payload);
  // The target is compared with web view labels; if none matches, nothing is delivered and the
  // answer is still null.
  deliver_event(state, *event, *payload, *target);
  return Json(nullptr);
}

}  // namespace

// The handlers hold `state` by reference, so it must outlive the registered plugin.
void register_event_plugin(AppState& state) {
  register_plugin(state, "event",
                  {
                      {"listen", [&state](Invoke& call) { return listen(state, call); }},
                      {"unlisten", [&state](Invoke& call) { return unlisten(state, call); }},
                      {"emit", [&state](Invoke& call) { return emit(state, call); }},
                      {"emit_to", [&state](Invoke& call) { return emit_to(state, call); }},
                  });
}

}  // namespace vessel
