// Events from the application and from pages to the page listeners that
// registered through the event plugin.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vessel {

struct AppState;

// Event names: ASCII letters, digits, '-', '/', ':' and '_', at least one.
std::expected<void, std::string> check_event_name(std::string_view name);

// The page listeners by web view; used on the main thread only.
class EventListeners {
 public:
  struct Listener {
    std::string webview_label;
    std::string event;
    std::uint64_t id;  // the page's handler id
  };

  void add(Listener listener);
  void remove(std::string_view webview_label, std::string_view event, std::uint64_t id);
  // A new document in the web view has none of the old page's handlers.
  void forget_webview(std::string_view webview_label);
  std::vector<Listener> of_event(std::string_view event) const;

 private:
  std::vector<Listener> listeners_;
};

// Runs each matching page handler with {event, id, payload}, the payload a
// JSON text passed on as written; only the listeners of `target_label` when
// one is given. Main thread only.
void deliver_event(AppState& state, std::string_view event, std::string_view payload_json,
                   std::optional<std::string_view> target_label = std::nullopt);

}  // namespace vessel
