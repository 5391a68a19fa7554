#include "signin_handles.h"

#include <webkit2/webkit2.h>


namespace talvo::signin {
namespace {

struct PendingLoad {
  WebKitWebView* view;  // a reference of our own
  std::optional<std::string> address;
};

void on_cleared(GObject*, GAsyncResult*, gpointer data) {
  auto* pending = static_cast<PendingLoad*>(data);
  if (pending->address) webkit_web_view_load_uri(pending->view, pending->address->c_str());
  g_object_unref(pending->view);
  delete pending;
}

}  // namespace

SigninStore store_handle(const std::filesystem::path& dir) {
  return SigninStore{vault_spec(), dir, kDeviceLockWait, build_signin_client()};
}

bool clear_browsing_data(const vessel::Window& window, std::optional<std::string> then_load) {
  return window
      .with_webview([address = std::move(then_load)](WebKitWebView* view) {
        WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(view);
        auto* pending = new PendingLoad{WEBKIT_WEB_VIEW(g_object_ref(view)), address};
        webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, on_cleared,
                                          pending);
      })
      .has_value();
}

}  // namespace talvo::signin
