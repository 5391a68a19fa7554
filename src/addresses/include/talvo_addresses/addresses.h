// The panel address, the start address, the own-page test and the host test
// of the commands that open panel addresses.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <talvo_settings/build_settings.h>
#include <vessel/url.h>

namespace talvo {

enum class PanelTargetError { NoPanelAddress, BadAddress, ForeignHost };

// `address` parsed when it is an https address on the panel host (any port,
// path and query).
std::expected<vessel::url::Url, PanelTargetError> panel_host_target(std::string_view address);

// The main window's start address: the first of `args` (the command-line
// arguments after the program name) exactly as typed when it is an https
// address on the panel host, else settings::PANEL_URL. Any other argument is ignored.
std::string start_address(std::span<const std::string> args);

// Whether a command call comes from the panel page itself: the window labelled
// "main" showing an https address on the panel host. `current_address` is the
// calling web view's address, none when it cannot be had.
bool panel_address_check(std::string_view label, std::optional<std::string_view> current_address);

// The same test on a call: the calling page's engine-given origin (`caller`,
// the call's source) and the framework window's label() and committed url()
// must both pass, so a page that is leaving for the panel address fails.
template <class Window, class Source>
  requires requires(const Window& window, const Source& caller) {
    window.url();
    caller.local;
  }
bool panel_address_check(const Window& window, const Source& caller) {
  if (caller.local || !panel_address_check(window.label(), caller.page_url)) return false;
  const auto current = window.url();
  return panel_address_check(window.label(),
                             current ? std::optional<std::string_view>(*current) : std::nullopt);
}

}  // namespace talvo
