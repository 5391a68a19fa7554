// What the sign-in flows share: the store handle, the marker read off the
// main thread, and the web view's browsing data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <shared_signin/signin_store.h>
#include <vessel/window.h>

namespace talvo::signin {

// The family's store in `dir`, with the 3 s lock wait. Its HTTP client is
// made on first use: a record load needs none, and most launches send nothing.
SigninStore store_handle(const std::filesystem::path& dir);
// The store's client, made now when it has none yet.
const SigninClient& client_of(SigninStore& store);

// Reads the sign-out marker of `dir` on a GLib worker thread and hands its
// value to `answer` on the calling thread's main context: the main thread
// never waits on the store's files.
void read_signed_out_at_async(std::filesystem::path dir, std::function<void(std::int64_t)> answer);

// Clears the cookies and site storage of the window's web view and, once
// they are gone, loads `then_load` when given. False when the window is gone.
bool clear_browsing_data(const vessel::Window& window, std::optional<std::string> then_load);

}  // namespace talvo::signin
