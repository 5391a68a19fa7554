// The application: builder, run loop and the handle that reaches windows,
// managed state, events and exit from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "vessel/context.h"
#include "vessel/window.h"

namespace vessel {

class Runtime;
struct Invoke;
struct AppState;  // the framework's shared state (internal)

// Copyable; every member may be called from any thread.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

  std::optional<Window> get_window(std::string_view label) const;
  // Builds a top-level window with one web view; refuses a label that exists
  // with an error naming it.
  std::expected<Window, std::string> build_window(WindowBuilder builder) const;
  // Sends `payload_json` (a JSON text) to every page listener of `event`.
  // Event names: ASCII letters, digits, '-', '/', ':', '_'.
  std::expected<void, std::string> emit(std::string_view event,
                                        std::string_view payload_json) const;
  // Ends the event loop; the process exits with `code`.
  void exit(int code) const;
  Runtime& runtime() const;

  // Managed state: the first value registered for a type wins; false when
  // one was already there.
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return manage_any(typeid(T), std::static_pointer_cast<void>(std::move(value)));
  }
  // The registered value, or null.
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_any(typeid(T)));
  }

 private:
  bool manage_any(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> state_any(std::type_index type) const;
  std::shared_ptr<AppState> state_;
};

using SetupHook = std::function<std::expected<void, std::string>(AppHandle app)>;

// A download that a page of any window started, as the application's
// download policy sees it.
struct DownloadRequest {
  std::string url;  // the address downloaded (a blob: URL names its maker's origin)
};
// The folder to save the download in, or none to refuse it. The framework
// then saves it there under the engine's suggested name with any leading
// dots and folder parts taken off, never over a file that exists: a taken
// name gets " (1)", " (2)", ... before its extension.
using DownloadPolicy = std::function<std::optional<std::filesystem::path>(const DownloadRequest&)>;

class App {
 public:
  explicit App(std::shared_ptr<AppState> state) : state_(std::move(state)) {}
  AppHandle handle() const { return AppHandle(state_); }
  // Owns the calling (main) thread; the process ends with the code given to
  // exit() when the loop ends (0 when the last window closed).
  [[noreturn]] void run();

 private:
  std::shared_ptr<AppState> state_;
};

class Builder {
 public:
  Builder();  // makes the per-run invoke key
  Builder& invoke_handler(std::function<bool(Invoke&)> handler);
  // Runs once, on the main thread, at the loop's first idle, before any
  // window exists. A failure ends the process with
  // "Failed to setup app: error encountered during setup hook: {}".
  Builder& setup(SetupHook hook);
  // Without a policy every download is refused.
  Builder& download_policy(DownloadPolicy policy);
  // Initialises GTK, registers the built-in plugins and takes the context.
  std::expected<App, std::string> build(AppContext context);

 private:
  std::function<bool(Invoke&)> handler_;
  SetupHook setup_;
  DownloadPolicy download_policy_;
  std::string invoke_key_;
};

}  // namespace vessel
