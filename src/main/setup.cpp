/*
 * Brings up the main window in order: the update state is registered, sign-in gives the first
 * address to open, the window is built, and its web view then gets media settings and a permission
 * handler. The first address decides which page loads; the start address feeds the script, the
 * permission host and the sign-in hooks. With shared sign-in enabled, window events are forwarded
 * and a watch thread runs detached.
 */
#include "setup.h"

#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include <webkit2/webkit2.h>

#include <shared_signin/signin_store.h>
#include <talvo_rules/init_script.h>
#include <talvo_rules/locale.h>
#include <talvo_signin/signin.h>
#include <talvo_text/fatal.h>
#include <talvo_text/text.h>
#include <vessel/url.h>

#include "permission_policy.h"
#include "updater.h"

namespace talvo {
namespace {

bool begins_with_http(std::string_view address) {
  return address.substr(0, 4) == "http";
}

void enable_webrtc_media(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
}

// The first address is opened as an external address when it is one, else the
// local app page.
vessel::WebviewUrl first_page(const std::string& first_address) {
  if (!begins_with_http(first_address)) return vessel::AppPage{"index.html"};
  const auto parsed = vessel::url::parse(first_address);
  // die must not return, since the next line dereferences the parse result.
  if (!parsed) die("invalid start address: not a valid URL");
  return vessel::ExternalUrl{std::string(parsed->href())};
}

std::optional<std::string> permission_host(const std::string& start_address) {
  const auto parsed = vessel::url::parse(start_address);
  if (!parsed || !parsed->has_host()) return std::nullopt;
  return std::string(parsed->hostname());
}

}  // namespace

std::expected<void, std::string> app_setup(SetupCapture capture, vessel::AppHandle app) {
  app.manage(std::make_shared<UpdateSlot>());

  const std::string first_address = signin::signin_start(app, capture.start_address);
  vessel::WindowBuilder builder;
  builder.label = "main";
  builder.url = first_page(first_address);
  builder.title = capture.product_title;
  builder.inner_size = {1280, 800};
  builder.min_inner_size = vessel::LogicalSize{480, 360};
  builder.maximized = true;
  builder.visible = true;
  builder.initialization_scripts = {main_window_script(capture.start_address, boot_language())};
  auto main = app.build_window(std::move(builder));
  if (!main) return std::unexpected(main.error());

  (void)main->with_webview(enable_webrtc_media);
  if (begins_with_http(capture.start_address)) {
    (void)main->with_webview([host = permission_host(capture.start_address)](WebKitWebView* view) {
      connect_permission_handler(view, host);
    });
  }

  if (signin::shared_signin_enabled()) {
    (void)main->on_event(
        [app, window = *main, start = capture.start_address](vessel::WindowEvent event) {
          signin::on_main_window_event(app, window, start, event);
        });
    // The std::thread constructor throws system_error when no thread can be started.
    try {
      std::thread(signin::signout_watch_loop, app, *main, capture.start_address).detach();
    } catch (const std::system_error& error) {
      die("failed to spawn thread: " + text::os_error_text(error.code().value()));
    }
  }
  return {};
}

}  // namespace talvo
