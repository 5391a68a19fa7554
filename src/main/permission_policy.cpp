/*
 * Answers permission requests from a web view by comparing the host of its current page with one
 * host fixed at connection time. connect_permission_handler stores that host in a heap record tied
 * to the signal connection; on each request the handler reads the view's address afresh and lets
 * permission_allowed decide from plain values, without calling WebKit.
 */
#include "permission_policy.h"

#include <webkit2/webkit2.h>

#include <vessel/url.h>

namespace talvo {
namespace {

struct PermissionHandlerData {
  std::optional<std::string> permission_host;
};

gboolean permission_request_handler(WebKitWebView* view, WebKitPermissionRequest* request,
                                    gpointer user_data) {
  const auto* data = static_cast<const PermissionHandlerData*>(user_data);
  const bool location_or_media = WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request) ||
                                 WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request);
  if (permission_allowed(webkit_web_view_get_uri(view), data->permission_host, location_or_media)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  // TRUE tells WebKit that the request has been answered, so its default handling does not run.
  return TRUE;
}

void permission_handler_data_free(gpointer data, GClosure*) {
  delete static_cast<PermissionHandlerData*>(data);
}

}  // namespace

bool permission_allowed(const char* current_address,
                        const std::optional<std::string>& permission_host,
                        bool is_location_or_media) {
  if (!current_address) return false;
  const auto current = vessel::url::parse(current_address);
  if (!current || !current->has_host()) return false;
  if (!permission_host || current->hostname() != *permission_host) return false;
  return is_location_or_media;
}

void connect_permission_handler(WebKitWebView* view,
                                const std::optional<std::string>& permission_host) {
  // GLib frees the record through the destroy notify when the closure goes away, so nothing else
  // may delete it.
  g_signal_connect_data(view, "permission-request", G_CALLBACK(permission_request_handler),
                        new PermissionHandlerData{permission_host}, permission_handler_data_free,
                        GConnectFlags{});
}

}  // namespace talvo
