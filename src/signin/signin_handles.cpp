#include "signin_handles.h"

#include <memory>

#include <webkit2/webkit2.h>

namespace talvo::signin {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Kept alive by the clear until it has finished: the view may close meanwhile.
struct PendingLoad {
  std::unique_ptr<WebKitWebView, ObjectUnref> view;
  std::optional<std::string> address;
};

void on_cleared(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<PendingLoad> pending(static_cast<PendingLoad*>(data));
  // A failed clear is ignored: the reload is still wanted.
  g_autoptr(GError) error = nullptr;
  (void)webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                 &error);
  if (pending->address) webkit_web_view_load_uri(pending->view.get(), pending->address->c_str());
}

}  // namespace

SigninStore store_handle(const std::filesystem::path& dir) {
  return SigninStore{vault_spec(), dir, kDeviceLockWait, nullptr};
}

const SigninClient& client_of(SigninStore& store) {
  if (!store.client) store.client = build_signin_client();
  return *store.client;
}

bool clear_browsing_data(const vessel::Window& window, std::optional<std::string> then_load) {
  return window
      .with_webview([address = std::move(then_load)](WebKitWebView* view) {
        auto pending = std::make_unique<PendingLoad>();
        pending->view.reset(WEBKIT_WEB_VIEW(g_object_ref(view)));
        pending->address = address;
        webkit_website_data_manager_clear(webkit_web_view_get_website_data_manager(view),
                                          WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, on_cleared,
                                          pending.release());
      })
      .has_value();
}

}  // namespace talvo::signin
