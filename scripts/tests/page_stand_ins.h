// Browser globals for the panel script in a bare JavaScriptCore context:
// window, location, document.referrer, sessionStorage, postMessage, message
// events, URL and URLSearchParams, with the shell's URL parser behind them.
#pragma once

#include "js_context.h"

namespace talvo::testing {

// Installs the stand-ins; the page is at "about:blank" until a test sets page.href.
std::expected<void, std::string> install_page_stand_ins(JsContext& js);

}  // namespace talvo::testing
