// The application's single entry point for the commands that pages call.
#pragma once

#include <string_view>
#include <vector>

#include <vessel/invoke.h>

namespace talvo {

// True when the name is one of the shell's commands (whatever its outcome);
// false lets the framework answer "Command {} not found".
bool app_invoke_handler(vessel::Invoke& call);

// The names of the commands that the handler answers, in its table's order.
std::vector<std::string_view> app_command_names();

}  // namespace talvo
