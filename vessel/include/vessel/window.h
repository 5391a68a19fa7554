// Windows by label, each holding exactly one web view of the same label.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace vessel {

struct AppState;
struct WindowEntry;

// What the web view opens first.
struct ExternalUrl {
  std::string url;
};  // a parsed, serialised address
struct AppPage {
  std::string path;
};  // a local page of the asset table
using WebviewUrl = std::variant<ExternalUrl, AppPage>;

struct LogicalSize {
  double width;
  double height;
};

struct WindowBuilder {
  std::string label;
  WebviewUrl url;
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  // Run at document start in the top frame only, after the framework's own
  // scripts and the global API script, in this order.
  std::vector<std::string> initialization_scripts;
};

enum class WindowEvent { Focused, Unfocused, CloseRequested, Destroyed };

// A handle to one window, found by label. Copyable; every operation may be
// called from any thread: on the main thread it runs at once, elsewhere it is
// posted to the main loop and awaited. A window that is gone answers "window
// not found", also when a later window has taken its label.
class Window {
 public:
  Window(std::shared_ptr<AppState> state, std::string label);  // made by the framework
  const std::string& label() const { return label_; }

  std::expected<void, std::string> show() const;
  std::expected<void, std::string> set_focus() const;
  std::expected<void, std::string> close() const;
  std::expected<void, std::string> set_fullscreen(bool on) const;
  std::expected<void, std::string> maximize() const;
  std::expected<void, std::string> unmaximize() const;
  std::expected<void, std::string> set_size(LogicalSize size) const;  // inner size
  std::expected<void, std::string> center() const;
  std::expected<void, std::string> set_decorations(bool on) const;
  std::expected<void, std::string> navigate(const std::string& url) const;
  // The address of the document the web view shows (before the first one
  // commits, the address asked for); a load that has not committed yet does
  // not change it.
  std::expected<std::string, std::string> url() const;
  // Runs `routine` on the platform web view, on the main thread.
  std::expected<void, std::string> with_webview(std::function<void(WebKitWebView*)> routine) const;
  // Calls `handler` on the main thread for each event of this window.
  std::expected<void, std::string> on_event(std::function<void(WindowEvent)> handler) const;

 private:
  std::shared_ptr<AppState> state_;
  std::string label_;
  std::weak_ptr<WindowEntry> entry_;
};

}  // namespace vessel
