// What the sign-in flows share: the store handle and the web view's
// browsing data.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <vessel/window.h>

#include "signin_store.h"

namespace talvo::signin {

// The family's store in `dir`, with the 3 s lock wait and a fresh client.
SigninStore store_handle(const std::filesystem::path& dir);

// Clears the cookies and site storage of the window's web view and, once
// they are gone, loads `then_load` when given. False when the window is gone.
bool clear_browsing_data(const vessel::Window& window, std::optional<std::string> then_load);

}  // namespace talvo::signin
