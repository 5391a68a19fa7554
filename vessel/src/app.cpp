// The builder, the run loop and the application handle.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "assets.h"
#include "downloads.h"
#include "events.h"
#include "ipc.h"
#include "main_thread.h"
#include "page_scripts.h"
#include "plugins/plugin.h"
#include "state.h"

namespace vessel {
namespace {

// _exit skips exit handlers, static destructors and the usual flush of stdio, so the buffers are
// flushed by hand first.
[[noreturn]] void exit_now(int code) {
  std::fflush(nullptr);
  _exit(code);
}

std::expected<GObjectPtr<GdkPixbuf>, std::string> icon_pixbuf(const Icon& icon) {
  // An icon with no size and no pixels means that none was given: success with a null pointer, not
  // an error.
  if (icon.width == 0 && icon.height == 0 && icon.rgba.empty()) return GObjectPtr<GdkPixbuf>();
  // Four bytes per pixel, so a 32 x 32 icon must hold exactly 4096. The product is taken in
  // size_t.
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
    return std::unexpected(std::string("the default window icon is not width x height RGBA"));
  }
  // The pixels are read-only data that outlive the process's windows.
  return adopt(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                        static_cast<int>(icon.width), static_cast<int>(icon.height),
                                        static_cast<int>(icon.width * 4), nullptr, nullptr));
}

// The handler receives `state` as a bare pointer, so the state must outlive the requests made on
// the web context.
void register_scheme(AppState& state, std::string_view scheme,
                     WebKitURISchemeRequestCallback handler) {
  const std::string name(scheme);
  webkit_web_context_register_uri_scheme(state.web_context.get(), name.c_str(), handler, &state,
                                         nullptr);
  WebKitSecurityManager* security =
      webkit_web_context_get_security_manager(state.web_context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

}  // namespace

void end_loop(AppState& state, int code) {
  assert_main_thread(state.main_thread);
  // The first call wins: a later one, or one made while the windows below are being destroyed,
  // returns without changing the exit code.
  if (state.exiting.exchange(true)) return;
  state.exit_code = code;
  std::vector<GtkWindow*> open;
  {
    // The pointers are copied out under the lock and destroyed after it is released, because
    // destroying a window runs signal handlers that may need the map or its mutex.
    std::lock_guard lock(state.windows_mutex);
    for (const auto& [label, entry] : state.windows) open.push_back(entry->window);
  }
  for (GtkWindow* window : open) gtk_widget_destroy(GTK_WIDGET(window));
  gtk_main_quit();
}

Builder::Builder() : invoke_key_(make_secret()) {}

Builder& Builder::invoke_handler(std::function<bool(Invoke&)> handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::download_policy(DownloadPolicy policy) {
  download_policy_ = std::move(policy);
  return *this;
}

// Must run on the thread that will later run the loop: that thread's id is stored as the main
// thread, which end_loop asserts and AppHandle::emit compares with. Failures are reported before
// any state is made.
std::expected<App, std::string> Builder::build(AppContext context) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(std::string("failed to initialise GTK: cannot open the display"));
  }
  // The pixbuf is made while `context` still holds the icon; the context is moved into the state
  // afterwards.
  auto icon = icon_pixbuf(context.default_icon);
  if (!icon) return std::unexpected(icon.error());

  auto state = std::make_shared<AppState>();
  state->context = std::move(context);
  state->invoke_key = invoke_key_;
  // The hooks are moved out of the builder, so one builder serves for one build.
  state->invoke_handler = std::move(handler_);
  state->setup = std::move(setup_);
  state->download_policy = std::move(download_policy_);
  state->main_thread = std::this_thread::get_id();
  state->default_icon = std::move(*icon);
  // The web context must exist before the schemes and the download signal below are attached to
  // it.
  state->web_context = adopt(webkit_web_context_new());
  register_scheme(*state, kAppScheme, serve_local_page);
  register_scheme(*state, kIpcScheme, handle_ipc_request);
  handle_downloads(*state);
  register_builtin_plugins(*state);
  return App(std::move(state));
}

// Does not return: when the loop ends, the process ends with the code that end_loop stored. The
// flag is set before the setup hook can run, so an exit requested inside the hook is posted to the
// loop rather than ending the process on the spot.
void App::run() {
  state_->loop_running = true;
  // The setup hook runs at the loop's first idle, before any window exists.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto& state = *static_cast<AppState*>(data);
        if (state.setup) {
          // Starts out as success. Exceptions are turned into an error here because they must not
          // unwind through GLib's C frames.
          std::expected<void, std::string> done;
          try {
            done = state.setup(AppHandle(state.shared_from_this()));
          } catch (const std::exception& error) {
            done = std::unexpected(std::string(error.what()));
          } catch (...) {
            done = std::unexpected(std::string("unknown exception"));
          }
          if (!done) {
            std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                         done.error().c_str());
            std::abort();
          }
        }
        // Removes the idle source, so the setup hook runs once.
        return G_SOURCE_REMOVE;
      },
      state_.get(), nullptr);
  gtk_main();
  state_->loop_running = false;
  exit_now(state_->exit_code);
}

bool AppHandle::manage_any(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard lock(state_->managed_mutex);
  // One value per type: a second value for the same type is dropped, the first stays, and the
  // result is false.
  return state_->managed.emplace(type, std::move(value)).second;
}

std::shared_ptr<void> AppHandle::state_any(std::type_index type) const {
  std::lock_guard lock(state_->managed_mutex);
  const auto found = state_->managed.find(type);
  // The shared pointer is copied under the lock, so the value stays alive for the caller after the
  // lock is gone; an unknown type gives null.
  return found == state_->managed.end() ? nullptr : found->second;
}

std::expected<void, std::string> AppHandle::emit(std::string_view event,
                                                 std::string_view payload_json) const {
  // Both checks run on the caller's thread, so a bad name or payload is reported at once. The
  // payload must be valid JSON because deliver_event pastes it into script text.
  if (auto named = check_event_name(event); !named) return named;
  if (!Json::accept(payload_json)) {
    return std::unexpected(std::string("the event payload is not JSON"));
  }
  // The payload goes to the pages as written, keys in their order; on the
  // main thread it is delivered before the caller goes on.
  auto deliver = [state = state_, name = std::string(event), payload = std::string(payload_json)] {
    deliver_event(*state, name, payload);
  };
  // The closure owns copies of the name and payload, since the caller's views may be gone when a
  // posted delivery runs. From another thread, success means queued, not delivered.
  if (std::this_thread::get_id() == state_->main_thread) {
    deliver();
  } else {
    post_to_main(std::move(deliver));
  }
  return {};
}

void AppHandle::exit(int code) const {
  // Without a running loop the request cannot be delivered: end here.
  if (!state_->loop_running) exit_now(code);
  post_to_main([state = state_, code] { end_loop(*state, code); });
}

Runtime& AppHandle::runtime() const {
  return state_->runtime;
}

}  // namespace vessel
