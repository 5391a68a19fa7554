// Page commands that change the calling window or open further panel windows.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <vessel/app.h>
#include <vessel/window.h>

namespace talvo {

std::expected<void, std::string> talvo_window_ctl(const vessel::Window& window, std::string_view op,
                                                  std::optional<double> width,
                                                  std::optional<double> height);

struct OpenWindowRequest {
  std::string url;
  std::optional<double> width, height;
  std::optional<std::string> label, title;
};
std::expected<void, std::string> talvo_open_window(const vessel::AppHandle& app,
                                                   const OpenWindowRequest& request);

// The label a further panel window gets: ASCII letters, digits, '_' and '-'
// only, at most 48 of them, "talvo-game" when nothing is left.
std::string further_window_label(const std::optional<std::string>& label);

}  // namespace talvo
