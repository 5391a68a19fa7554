// What the sign-in flows share: the store handle, the web view's browsing
// data, and the own-page test on a framework window.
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

// The window is "main" and shows an https page of the panel host.
bool is_own_page(const vessel::Window& window);

}  // namespace talvo::signin
