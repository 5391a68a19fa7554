// The application side of the shared sign-in: the command-line options, the
// launch hand-off, the page commands and the sign-out watcher.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <vessel/app.h>
#include <vessel/invoke.h>
#include <vessel/window.h>

namespace talvo::signin {

// Ends the process when "--talvo-signout" or "--talvo-signin-state" is among
// the arguments (the program name included); returns at once otherwise.
void signin_command_line(std::span<const std::string> args);

// The main window's first address: the platform's hand-off address when the
// shared session could be carried over, else the start address.
std::string signin_start(const vessel::AppHandle& app, std::string_view start_address);

// The focus check and the watcher thread's body, on the main window. Each
// takes `app` for the sign-out values this shell has accounted for, kept in
// the app's managed state.
void on_main_window_event(const vessel::AppHandle& app, const vessel::Window& main,
                          const std::string& start_address, vessel::WindowEvent event);
void signout_watch_loop(vessel::AppHandle app, vessel::Window main, std::string start_address);

// Page commands: each reads its own arguments and replies once.
// talvo_signin_state runs on the main thread; the others run in a task.
void talvo_signin_state(vessel::Invoke& call);
void talvo_signin_mint(vessel::Invoke& call);
void talvo_signin_share(vessel::Invoke& call);
void talvo_signin_forget(vessel::Invoke& call);
void talvo_signin_forget_here(vessel::Invoke& call);

}  // namespace talvo::signin
