#include <shared_signin/store_folder.h>

#include "signin_handles.h"

#include <memory>

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <talvo_text/gobject_ptr.h>

namespace talvo::signin {
namespace {

// Kept alive by the clear until it has finished: the view may close meanwhile.
struct PendingLoad {
  text::GObjectPtr<WebKitWebView> view;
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

struct MarkerRead {
  std::filesystem::path dir;
  std::function<void(std::int64_t)> answer;
  std::int64_t stamp = 0;
};

void read_marker_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* read = static_cast<MarkerRead*>(data);
  read->stamp = read_signed_out_at(read->dir);
  g_task_return_boolean(task, TRUE);
}

void on_marker_read(GObject*, GAsyncResult* result, gpointer) {
  const auto* read = static_cast<MarkerRead*>(g_task_get_task_data(G_TASK(result)));
  read->answer(read->stamp);
}

}  // namespace

SigninStore store_handle(const std::filesystem::path& dir) {
  return SigninStore{vault_spec(), dir, kDeviceLockWait, nullptr};
}

const SigninClient& client_of(SigninStore& store) {
  if (!store.client) store.client = build_signin_client();
  return *store.client;
}

void read_signed_out_at_async(std::filesystem::path dir, std::function<void(std::int64_t)> answer) {
  g_autoptr(GTask) task = g_task_new(nullptr, nullptr, on_marker_read, nullptr);
  g_task_set_task_data(task, new MarkerRead{std::move(dir), std::move(answer)},
                       [](gpointer data) { delete static_cast<MarkerRead*>(data); });
  g_task_run_in_thread(task, read_marker_in_thread);
}

bool clear_browsing_data(const vessel::Window& window, std::optional<std::string> then_load) {
  return window
      .with_webview([address = std::move(then_load)](WebKitWebView* view) {
        auto pending = std::make_unique<PendingLoad>();
        pending->view = text::retain(view);
        pending->address = address;
        webkit_website_data_manager_clear(webkit_web_view_get_website_data_manager(view),
                                          WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, on_cleared,
                                          pending.release());
      })
      .has_value();
}

}  // namespace talvo::signin
