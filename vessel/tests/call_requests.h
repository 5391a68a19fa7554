// The call requests on the IPC scheme that a web view's engine made, by
// address, as the engine reports its resource loads: what the page tests use
// to see which calls went as requests. Main thread only.
#pragma once

#include <map>
#include <string>

#include <webkit2/webkit2.h>

namespace vessel_test {

inline std::map<std::string, int>& call_requests_seen() {
  static std::map<std::string, int> seen;
  return seen;
}

inline void count_call_requests(WebKitWebView* view) {
  const auto count = +[](WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer) {
    const std::string uri = webkit_uri_request_get_uri(request);
    if (uri.starts_with("vessel-ipc://localhost/call/")) ++call_requests_seen()[uri];
  };
  g_signal_connect(view, "resource-load-started", G_CALLBACK(count), nullptr);
}

}  // namespace vessel_test
