#include "invoke_handler.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <string_view>

#include <talvo_addresses/addresses.h>
#include <talvo_signin/signin.h>
#include <talvo_text/text.h>
#include <vessel/runtime.h>
#include "panel_target.h"

#include "process.h"
#include "speech.h"
#include "updater.h"
#include "window_commands.h"

namespace talvo {

using text::os_error_text;
namespace {

using Result = std::expected<vessel::Json, std::string>;

void settle(vessel::Invoke& call, Result result) {
  if (result) {
    call.reply.resolve(std::move(*result));
  } else {
    call.reply.reject(std::move(result.error()));
  }
}

template <class T>
Result as_result(std::expected<T, std::string> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  if constexpr (std::is_void_v<T>) {
    return vessel::Json(nullptr);
  } else {
    return vessel::Json(std::move(*value));
  }
}

// talvo_gate_open and talvo_gate_show share one body.
Result gate_show(vessel::Invoke& call) {
  auto window = call.window();
  if (!window) return std::unexpected(window.error());
  if (!panel_address_check(*window, call.source))
    return std::unexpected(std::string("gate: not the application's own page"));
  return as_result(window->show());
}

Result app_ready(vessel::Invoke& call) {
  auto window = call.window();
  if (!window) return std::unexpected(window.error());
  if (!panel_address_check(*window, call.source))
    return std::unexpected(std::string("ready: not the application's own page"));
  return vessel::Json(nullptr);
}

// Starts a second, independent shell process for another panel address.
Result open_app_window(vessel::Invoke& call) {
  auto url = vessel::arg_string(call, "url");
  if (!url) return std::unexpected(url.error());
  const auto target = panel_host_target(*url);
  if (!target) {
    switch (target.error()) {
      case PanelTargetError::NoPanelAddress:
        return std::unexpected(std::string("talvo_open_app_window: no panel address"));
      case PanelTargetError::BadAddress:
        return std::unexpected(std::string("bad address"));
      case PanelTargetError::ForeignHost:
        break;
    }
    return std::unexpected(std::string("foreign host refused"));
  }
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(os_error_text(error.value()));
  return as_result(start_detached({self.native(), {std::string(target->href())}, Output::Inherit}));
}

// A JSON number as a 32-bit float; beyond its range it becomes an infinity.
float as_f32(double value) {
  if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (value < std::numeric_limits<float>::lowest()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

Result speak(vessel::Invoke& call) {
  auto text = vessel::arg_string(call, "text");
  if (!text) return std::unexpected(text.error());
  auto lang = vessel::arg_opt_string(call, "lang");
  if (!lang) return std::unexpected(lang.error());
  // Any JSON number is taken as a 32-bit float; absent or null is the normal rate.
  auto rate = vessel::arg_opt_f64(call, "rate");
  if (!rate) return std::unexpected(rate.error());
  return as_result(
      tts_speak(*text, lang->has_value() ? std::optional<std::string_view>(**lang) : std::nullopt,
                as_f32(rate->value_or(1.0))));
}

// The setup hook registers the download state before any page can call.
std::expected<std::shared_ptr<UpdateSlot>, std::string> update_slot(const vessel::Invoke& call) {
  auto slot = call.app.state<UpdateSlot>();
  if (!slot) return std::unexpected(std::string("state not registered: UpdateSlot"));
  return slot;
}

Result update_begin(vessel::Invoke& call) {
  auto slot = update_slot(call);
  if (!slot) return std::unexpected(slot.error());
  auto filename = vessel::arg_string(call, "filename");
  if (!filename) return std::unexpected(filename.error());
  auto total = vessel::arg_opt_u64(call, "total");
  if (!total) return std::unexpected(total.error());
  return as_result(talvo_update_begin(**slot, *filename, *total));
}

Result update_chunk(vessel::Invoke& call) {
  auto slot = update_slot(call);
  if (!slot) return std::unexpected(slot.error());
  auto data = vessel::arg_string_view(call, "data");
  if (!data) return std::unexpected(data.error());
  return as_result(talvo_update_chunk(call.app, **slot, *data));
}

Result update_install(vessel::Invoke& call) {
  auto slot = update_slot(call);
  if (!slot) return std::unexpected(slot.error());
  return as_result(talvo_update_install(call.app, **slot));
}

Result window_ctl(vessel::Invoke& call) {
  auto window = call.window();
  if (!window) return std::unexpected(window.error());
  auto op = vessel::arg_string(call, "op");
  if (!op) return std::unexpected(op.error());
  auto width = vessel::arg_opt_f64(call, "width");
  if (!width) return std::unexpected(width.error());
  auto height = vessel::arg_opt_f64(call, "height");
  if (!height) return std::unexpected(height.error());
  return as_result(talvo_window_ctl(*window, *op, *width, *height));
}

Result open_window(vessel::Invoke& call) {
  OpenWindowRequest request;
  auto url = vessel::arg_string(call, "url");
  if (!url) return std::unexpected(url.error());
  request.url = std::move(*url);
  auto width = vessel::arg_opt_f64(call, "width");
  if (!width) return std::unexpected(width.error());
  auto height = vessel::arg_opt_f64(call, "height");
  if (!height) return std::unexpected(height.error());
  auto label = vessel::arg_opt_string(call, "label");
  if (!label) return std::unexpected(label.error());
  auto title = vessel::arg_opt_string(call, "title");
  if (!title) return std::unexpected(title.error());
  request.width = *width;
  request.height = *height;
  request.label = std::move(*label);
  request.title = std::move(*title);
  return as_result(talvo_open_window(call.app, request));
}

Result speech_available(vessel::Invoke&) {
  return vessel::Json(tts_available());
}

Result speech_stop(vessel::Invoke&) {
  tts_stop();
  return vessel::Json(nullptr);
}

template <Result (*Body)(vessel::Invoke&)>
void replying(vessel::Invoke& call) {
  settle(call, Body(call));
}

enum class Runs { MainThread, Task };

struct Command {
  std::string_view name;
  Runs runs;
  void (*body)(vessel::Invoke&);  // reads the arguments and replies once
};

constexpr Command kCommands[] = {
    {"tts_available", Runs::MainThread, replying<speech_available>},
    {"tts_speak", Runs::MainThread, replying<speak>},
    {"tts_stop", Runs::MainThread, replying<speech_stop>},
    {"talvo_gate_open", Runs::MainThread, replying<gate_show>},
    {"talvo_gate_show", Runs::MainThread, replying<gate_show>},
    {"talvo_app_ready", Runs::MainThread, replying<app_ready>},
    {"talvo_open_app_window", Runs::MainThread, replying<open_app_window>},
    {"talvo_window_ctl", Runs::Task, replying<window_ctl>},
    {"talvo_open_window", Runs::Task, replying<open_window>},
    {"talvo_update_begin", Runs::MainThread, replying<update_begin>},
    {"talvo_update_chunk", Runs::MainThread, replying<update_chunk>},
    {"talvo_update_install", Runs::MainThread, replying<update_install>},
    {"talvo_signin_mint", Runs::Task, signin::talvo_signin_mint},
    {"talvo_signin_share", Runs::Task, signin::talvo_signin_share},
    {"talvo_signin_state", Runs::MainThread, signin::talvo_signin_state},
    {"talvo_signin_forget", Runs::Task, signin::talvo_signin_forget},
    {"talvo_signin_forget_here", Runs::Task, signin::talvo_signin_forget_here},
};

}  // namespace

bool app_invoke_handler(vessel::Invoke& call) {
  const auto* command = std::ranges::find(kCommands, call.command, &Command::name);
  if (command == std::end(kCommands)) return false;
  if (command->runs == Runs::MainThread) {
    command->body(call);
    return true;
  }
  // The task owns the call from here on; the handler keeps no handle to it.
  auto moved = std::make_shared<vessel::Invoke>(std::move(call));
  moved->app.runtime().spawn([moved, body = command->body] { body(*moved); });
  return true;
}

}  // namespace talvo
