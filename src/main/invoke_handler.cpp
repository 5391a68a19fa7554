/*
 * Answers the commands that pages call, from one table that pairs each name with a body and the
 * place where it runs. The handler looks up the name, then runs the body at once or moves the call
 * into a task on the framework's runtime. Bodies wrapped by replying return a value or an error
 * text, which settle turns into the page's reply; the other entries are given the call itself.
 * Once a call has been moved, the old reference must not be used again. The download commands
 * share one slot kept in the application's state.
 */
#include "invoke_handler.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <string_view>

#include <talvo_addresses/addresses.h>
#include <talvo_config/command_names.h>
#include <talvo_signin/signin.h>
#include <talvo_text/expected.h>
#include <talvo_text/text.h>
#include <vessel/runtime.h>

#include "process.h"
#include "speech.h"
#include "updater.h"
#include "window_commands.h"

using talvo::text::pass_error;

namespace talvo {

using text::os_error_text;
namespace {

using Result = std::expected<vessel::Json, std::string>;

// Sends the one reply of a call. The result is moved out, so it cannot be used afterwards.
void settle(vessel::Invoke& call, Result result) {
  if (result) {
    call.reply.resolve(std::move(*result));
  } else {
    call.reply.reject(std::move(result.error()));
  }
}

template <class T>
Result as_result(std::expected<T, std::string> value) {
  if (!value) return pass_error(std::move(value));
  // The branch is chosen at compile time because a void result has no value to move out; the page
  // gets null instead.
  if constexpr (std::is_void_v<T>) {
    return vessel::Json(nullptr);
  } else {
    return vessel::Json(std::move(*value));
  }
}

// talvo_gate_open and talvo_gate_show share one body.
Result gate_show(vessel::Invoke& call) {
  auto window = call.window();
  if (!window) return pass_error(window);
  // The check comes before show(), so a call from another page leaves the window as it was.
  if (!panel_address_check(*window, call.source))
    return std::unexpected(std::string("gate: not the application's own page"));
  return as_result(window->show());
}

Result app_ready(vessel::Invoke& call) {
  auto window = call.window();
  if (!window) return pass_error(window);
  if (!panel_address_check(*window, call.source))
    return std::unexpected(std::string("ready: not the application's own page"));
  // Nothing is changed here: null tells the page that it passed the check, an error that it did
  // not.
  return vessel::Json(nullptr);
}

// Starts a second, independent shell process for another panel address.
Result open_app_window(vessel::Invoke& call) {
  auto url = vessel::arg<std::string>(call, "url");
  if (!url) return pass_error(url);
  // The host is tested before anything is started, and the parsed address is kept because its
  // rewritten form is what the new process receives.
  const auto target = panel_host_target(*url);
  if (!target) {
    switch (target.error()) {
      case PanelTargetError::NoPanelAddress:
        return std::unexpected(std::string("talvo_open_app_window: no panel address"));
      case PanelTargetError::BadAddress:
        return std::unexpected(std::string("bad address"));
      case PanelTargetError::ForeignHost:
        // Leaves the switch for the refusal below it, which also gives the function a return on
        // every path.
        break;
    }
    return std::unexpected(std::string("foreign host refused"));
  }
  std::error_code error;
  // This link names the running program's own file, so the new process does not depend on the
  // search path or the working directory.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(os_error_text(error.value()));
  // The address is the first argument after the program name, the place where start_address looks
  // for it in the new process.
  return as_result(start_detached({self.native(), {std::string(target->href())}, Output::Inherit}));
}

// A JSON number as a 32-bit float; beyond its range it becomes an infinity.
float as_f32(double value) {
  // Converting a double that a float cannot hold is undefined, so the range is tested first: 1e39
  // lies above the largest float, about 3.4e38, and becomes infinity. NaN fails both comparisons
  // and stays NaN through the cast.
  if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (value < std::numeric_limits<float>::lowest()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// tts_speak's arguments: any JSON number is taken as a 32-bit float for the
// rate; absent or null is the normal rate.
struct SpeakArgs {
  std::string text;
  std::optional<std::string> lang;
  float rate = 1.0f;
};

// Arguments are read one at a time and the first bad one ends the reading, so a call with several
// mistakes reports the earliest in this order: text, lang, rate.
std::expected<SpeakArgs, std::string> speak_args(const vessel::Invoke& call) {
  SpeakArgs args;
  auto text = vessel::arg<std::string>(call, "text");
  if (!text) return pass_error(text);
  args.text = std::move(*text);
  // Two layers: the outer one fails when the argument cannot be read, the inner one is empty when
  // no language was given. Only the outer one is an error.
  auto lang = vessel::arg<std::optional<std::string>>(call, "lang");
  if (!lang) return pass_error(lang);
  args.lang = std::move(*lang);
  auto rate = vessel::arg<std::optional<double>>(call, "rate");
  if (!rate) return pass_error(rate);
  args.rate = as_f32(rate->value_or(1.0));
  return args;
}

Result speak(vessel::Invoke& call) {
  auto args = speak_args(call);
  if (!args) return pass_error(args);
  return as_result(tts_speak(args->text, args->lang, args->rate));
}

// The setup hook registers the download state before any page can call.
std::expected<std::shared_ptr<UpdateSlot>, std::string> update_slot(const vessel::Invoke& call) {
  auto slot = call.app.state<UpdateSlot>();
  if (!slot) return std::unexpected(std::string("state not registered: UpdateSlot"));
  return slot;
}

Result update_begin(vessel::Invoke& call) {
  auto slot = update_slot(call);
  if (!slot) return pass_error(slot);
  auto filename = vessel::arg<std::string>(call, "filename");
  if (!filename) return pass_error(filename);
  auto total = vessel::arg<std::optional<std::uint64_t>>(call, "total");
  if (!total) return pass_error(total);
  // The first star opens the result, the second the shared pointer, giving the slot itself.
  return as_result(talvo_update_begin(**slot, *filename, *total));
}

// The chunk is written after the answer, so its text goes to the writer
// with the call that holds it.
void update_chunk(vessel::Invoke& call) {
  // From here the shared pointer owns the call, and call itself is left moved-from. The data read
  // below is a view, so the call must outlive the write; handing owner to the writer keeps it
  // alive after this function returns.
  auto owner = std::make_shared<vessel::Invoke>(std::move(call));
  // The lambda runs at once and gathers the early error returns into one result, so each path ends
  // in the same single reply.
  settle(*owner, [&]() -> Result {
    auto slot = update_slot(*owner);
    if (!slot) return pass_error(slot);
    auto data = vessel::arg<std::string_view>(*owner, "data");
    if (!data) return pass_error(data);
    // The event goes out once the chunk is written; a failure to emit is not the page's concern.
    return as_result(talvo_update_chunk(**slot, owner, *data,
                                        [app = owner->app](const UpdateProgress& progress) {
                                          (void)emit_update_progress(app, progress);
                                        }));
  }());
}

Result update_install(vessel::Invoke& call) {
  auto slot = update_slot(call);
  if (!slot) return pass_error(slot);
  return as_result(talvo_update_install(call.app, **slot));
}

// talvo_window_ctl's arguments.
struct WindowCtlArgs {
  std::string op;
  std::optional<double> width, height;
};

std::expected<WindowCtlArgs, std::string> window_ctl_args(const vessel::Invoke& call) {
  WindowCtlArgs args;
  auto op = vessel::arg<std::string>(call, "op");
  if (!op) return pass_error(op);
  args.op = std::move(*op);
  auto width = vessel::arg<std::optional<double>>(call, "width");
  if (!width) return pass_error(width);
  args.width = *width;
  auto height = vessel::arg<std::optional<double>>(call, "height");
  if (!height) return pass_error(height);
  args.height = *height;
  return args;
}

Result window_ctl(vessel::Invoke& call) {
  // The window is looked up before the arguments are read, so a missing window is reported ahead
  // of a bad argument.
  auto window = call.window();
  if (!window) return pass_error(window);
  auto args = window_ctl_args(call);
  if (!args) return pass_error(args);
  return as_result(talvo_window_ctl(*window, args->op, args->width, args->height));
}

// As in the other argument readers, a failed read returns at once and the half-filled request is
// dropped. An absent size, label or title stays empty in the request for talvo_open_window to deal
// with.
std::expected<OpenWindowRequest, std::string> open_window_args(const vessel::Invoke& call) {
  OpenWindowRequest request;
  auto url = vessel::arg<std::string>(call, "url");
  if (!url) return pass_error(url);
  request.url = std::move(*url);
  auto width = vessel::arg<std::optional<double>>(call, "width");
  if (!width) return pass_error(width);
  request.width = *width;
  auto height = vessel::arg<std::optional<double>>(call, "height");
  if (!height) return pass_error(height);
  request.height = *height;
  auto label = vessel::arg<std::optional<std::string>>(call, "label");
  if (!label) return pass_error(label);
  request.label = std::move(*label);
  auto title = vessel::arg<std::optional<std::string>>(call, "title");
  if (!title) return pass_error(title);
  request.title = std::move(*title);
  return request;
}

Result open_window(vessel::Invoke& call) {
  auto request = open_window_args(call);
  if (!request) return pass_error(request);
  return as_result(talvo_open_window(call.app, *request));
}

// The unused parameter keeps the signature that replying requires of a body.
Result speech_available(vessel::Invoke&) {
  return vessel::Json(tts_available());
}

Result speech_stop(vessel::Invoke&) {
  tts_stop();
  return vessel::Json(nullptr);
}

// The body is a template argument, not a stored value, so each use yields a plain function whose
// address fits the table's pointer type.
template <Result (*Body)(vessel::Invoke&)>
void replying(vessel::Invoke& call) {
  settle(call, Body(call));
}

// MainThread runs the body inside the handler, before it returns; Task hands it to the runtime,
// and the handler returns without waiting.
enum class Runs { MainThread, Task };

struct Command {
  std::string_view name;
  Runs runs;
  void (*body)(vessel::Invoke&);  // reads the arguments and replies once
};

// A new command needs a row here to be found and listed. Bodies that return a Result go through
// replying; update_chunk stands bare because it must take over the call and settles it itself.
constexpr Command kCommands[] = {
    {command_name::kTtsAvailable, Runs::MainThread, replying<speech_available>},
    {command_name::kTtsSpeak, Runs::MainThread, replying<speak>},
    {command_name::kTtsStop, Runs::MainThread, replying<speech_stop>},
    {command_name::kGateOpen, Runs::MainThread, replying<gate_show>},
    {command_name::kGateShow, Runs::MainThread, replying<gate_show>},
    {command_name::kAppReady, Runs::MainThread, replying<app_ready>},
    {command_name::kOpenAppWindow, Runs::MainThread, replying<open_app_window>},
    {command_name::kWindowCtl, Runs::Task, replying<window_ctl>},
    {command_name::kOpenWindow, Runs::Task, replying<open_window>},
    {command_name::kUpdateBegin, Runs::MainThread, replying<update_begin>},
    {command_name::kUpdateChunk, Runs::MainThread, update_chunk},
    {command_name::kUpdateInstall, Runs::MainThread, replying<update_install>},
    {command_name::kSigninMint, Runs::Task, signin::talvo_signin_mint},
    {command_name::kSigninShare, Runs::Task, signin::talvo_signin_share},
    {command_name::kSigninState, Runs::MainThread, signin::talvo_signin_state},
    {command_name::kSigninForget, Runs::Task, signin::talvo_signin_forget},
    {command_name::kSigninForgetHere, Runs::Task, signin::talvo_signin_forget_here},
};

}  // namespace

std::vector<std::string_view> app_command_names() {
  std::vector<std::string_view> names;
  for (const Command& command : kCommands) names.push_back(command.name);
  return names;
}

bool app_invoke_handler(vessel::Invoke& call) {
  const auto* command = std::ranges::find(kCommands, call.command, &Command::name);
  // Returning false leaves the call unmoved and unanswered, so the framework can still reply to
  // it.
  if (command == std::end(kCommands)) return false;
  if (command->runs == Runs::MainThread) {
    // The body may move the call away, as update_chunk does, so nothing reads it after this line.
    command->body(call);
    return true;
  }
  // The task owns the call from here on; the handler keeps no handle to it.
  auto moved = std::make_shared<vessel::Invoke>(std::move(call));
  // The runtime is reached through moved because call has already been emptied. The task's copy of
  // the pointer keeps the call alive until the body has finished.
  moved->app.runtime().spawn([moved, body = command->body] { body(*moved); });
  return true;
}

}  // namespace talvo
