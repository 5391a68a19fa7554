#include "window_commands.h"

#include <algorithm>

#include <talvo_addresses/addresses.h>
#include <talvo_rules/init_script.h>

namespace talvo {
namespace {

constexpr double kDefaultWidth = 1280;
constexpr double kDefaultHeight = 800;
constexpr std::size_t kMaxLabel = 48;
constexpr std::string_view kDefaultLabel = "talvo-game";
constexpr std::string_view kDefaultTitle = "تالوو";

std::expected<void, std::string> resize_and_center(const vessel::Window& window,
                                                   std::optional<double> width,
                                                   std::optional<double> height) {
  const double w = std::clamp(width.value_or(kDefaultWidth), 320.0, 7680.0);
  const double h = std::clamp(height.value_or(kDefaultHeight), 240.0, 4320.0);
  (void)window.set_fullscreen(false);
  (void)window.unmaximize();
  if (auto sized = window.set_size({w, h}); !sized) return sized;
  (void)window.center();
  return {};
}

}  // namespace

std::expected<void, std::string> talvo_window_ctl(const vessel::Window& window, std::string_view op,
                                                  std::optional<double> width,
                                                  std::optional<double> height) {
  if (op == "size") return resize_and_center(window, width, height);
  if (op == "close") return window.close();
  if (op == "front") {
    (void)window.show();
    return window.set_focus();
  }
  if (op == "framed") return window.set_decorations(true);
  if (op == "frameless") return window.set_decorations(false);
  if (op == "maximize") return window.maximize();
  if (op == "fullscreen") return window.set_fullscreen(true);
  return std::unexpected(std::string("talvo_window_ctl: unknown op"));
}

std::string further_window_label(const std::optional<std::string>& label) {
  std::string kept;
  for (const char c : label.value_or("")) {
    if (kept.size() == kMaxLabel) break;
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (allowed) kept.push_back(c);
  }
  return kept.empty() ? std::string(kDefaultLabel) : kept;
}

std::expected<void, std::string> talvo_open_window(const vessel::AppHandle& app,
                                                   const OpenWindowRequest& request) {
  const auto target = panel_host_target(request.url);
  if (!target) {
    switch (target.error()) {
      case PanelTargetError::NoPanelAddress:
        return std::unexpected(std::string("talvo_open_window: no panel address"));
      case PanelTargetError::BadAddress:
        return std::unexpected(std::string("talvo_open_window: bad address"));
      case PanelTargetError::ForeignHost:
        break;
    }
    return std::unexpected(std::string("talvo_open_window: foreign host refused"));
  }

  const std::string label = further_window_label(request.label);
  if (const auto existing = app.get_window(label)) {
    (void)existing->show();
    (void)existing->set_focus();
    return {};
  }

  vessel::WindowBuilder builder;
  builder.label = label;
  builder.url = vessel::ExternalUrl{std::string(target->href())};
  builder.title = request.title.value_or(std::string(kDefaultTitle));
  builder.inner_size = {std::clamp(request.width.value_or(kDefaultWidth), 480.0, 7680.0),
                        std::clamp(request.height.value_or(kDefaultHeight), 360.0, 4320.0)};
  builder.focused = true;
  builder.initialization_scripts = {panel_window_script()};
  auto window = app.build_window(std::move(builder));
  if (!window) return std::unexpected(window.error());
  (void)window->set_focus();
  return {};
}

}  // namespace talvo
