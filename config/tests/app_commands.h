// The application's 20 commands by name, the list the manifests and grants are held to.
#pragma once

#include <string>
#include <vector>

namespace talvo::testing_data {

inline const std::vector<std::string> kAppCommands = {
    "dovi_devtools",
    "dovi_private_window",
    "dovi_set_options",
    "talvo_app_ready",
    "talvo_gate_open",
    "talvo_gate_show",
    "talvo_open_app_window",
    "talvo_open_window",
    "talvo_signin_forget",
    "talvo_signin_forget_here",
    "talvo_signin_mint",
    "talvo_signin_share",
    "talvo_signin_state",
    "talvo_update_begin",
    "talvo_update_chunk",
    "talvo_update_install",
    "talvo_window_ctl",
    "tts_available",
    "tts_speak",
    "tts_stop",
};

}  // namespace talvo::testing_data
