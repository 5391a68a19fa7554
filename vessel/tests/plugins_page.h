// What the plugins page saw, for the tests of each plugin to read. The test
// process is itself an application on the framework, under an X server of
// its own with openbox: its page drives every plugin through the page API,
// asks the application's test commands what GTK says, and leaves everything
// it saw in window.__results; the tests then read it here.
#pragma once

#include <filesystem>
#include <string>

#include "vessel/invoke.h"

namespace plugins_page {

using vessel::Json;
namespace fs = std::filesystem;

inline constexpr const char* kIdentifier = "org.example.sample";

// The page's results, an empty object when they did not come in time.
const Json& results();
// The results of one part of the page, null when it has none.
const Json& result(const char* part);

// How the page writes a call's outcome.
Json ok(Json value);
Json err(const std::string& text);

}  // namespace plugins_page
