// The application's page commands by name: the shell's invoke handler
// dispatches on these names, and the permission set gives each of them its
// two permissions and its grants.
#pragma once

#include <array>
#include <string_view>

namespace talvo::command_name {

inline constexpr std::string_view kTtsAvailable = "tts_available";
inline constexpr std::string_view kTtsSpeak = "tts_speak";
inline constexpr std::string_view kTtsStop = "tts_stop";
inline constexpr std::string_view kGateOpen = "talvo_gate_open";
inline constexpr std::string_view kGateShow = "talvo_gate_show";
inline constexpr std::string_view kAppReady = "talvo_app_ready";
inline constexpr std::string_view kOpenAppWindow = "talvo_open_app_window";
inline constexpr std::string_view kWindowCtl = "talvo_window_ctl";
inline constexpr std::string_view kOpenWindow = "talvo_open_window";
inline constexpr std::string_view kUpdateBegin = "talvo_update_begin";
inline constexpr std::string_view kUpdateChunk = "talvo_update_chunk";
inline constexpr std::string_view kUpdateInstall = "talvo_update_install";
inline constexpr std::string_view kSigninMint = "talvo_signin_mint";
inline constexpr std::string_view kSigninShare = "talvo_signin_share";
inline constexpr std::string_view kSigninState = "talvo_signin_state";
inline constexpr std::string_view kSigninForget = "talvo_signin_forget";
inline constexpr std::string_view kSigninForgetHere = "talvo_signin_forget_here";

// Commands of the maker's browser product: granted like the others, but the
// shell has no handler for them, so a call ends with the framework's
// not-found error.
inline constexpr std::string_view kDoviDevtools = "dovi_devtools";
inline constexpr std::string_view kDoviPrivateWindow = "dovi_private_window";
inline constexpr std::string_view kDoviSetOptions = "dovi_set_options";

inline constexpr std::array kUnanswered = {kDoviDevtools, kDoviPrivateWindow, kDoviSetOptions};

// Every command that the application's permissions name, in byte order.
inline constexpr std::array kAll = {
    kDoviDevtools,  kDoviPrivateWindow, kDoviSetOptions, kAppReady,     kGateOpen,
    kGateShow,      kOpenAppWindow,     kOpenWindow,     kSigninForget, kSigninForgetHere,
    kSigninMint,    kSigninShare,       kSigninState,    kUpdateBegin,  kUpdateChunk,
    kUpdateInstall, kWindowCtl,         kTtsAvailable,   kTtsSpeak,     kTtsStop,
};

}  // namespace talvo::command_name
