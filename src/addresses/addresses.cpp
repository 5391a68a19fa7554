/*
 * Decides which addresses count as the panel's. One host test compares the given address with the
 * built-in one, and both the choice of start address and the page check rest on it.
 */
#include <talvo_addresses/addresses.h>

#include <utility>

namespace talvo {

std::expected<vessel::url::Url, PanelTargetError> panel_host_target(std::string_view address) {
  const auto panel = vessel::url::parse(settings::PANEL_URL);
  if (!panel) return std::unexpected(PanelTargetError::NoPanelAddress);
  auto target = vessel::url::parse(address);
  if (!target) return std::unexpected(PanelTargetError::BadAddress);
  // Hosts as the URL parser writes them (lower-cased, international names in
  // ASCII), compared byte for byte.
  if (target->scheme() != "https" || !target->has_host() || !panel->has_host() ||
      target->hostname() != panel->hostname()) {
    return std::unexpected(PanelTargetError::ForeignHost);
  }
  return std::move(*target);
}

std::string start_address(std::span<const std::string> args) {
  if (args.empty()) return std::string(settings::PANEL_URL);
  const std::string& typed = args.front();
  // The parse result serves as a yes or no here; the text goes back as typed, not in the parser's
  // rewritten form.
  return panel_host_target(typed) ? typed : std::string(settings::PANEL_URL);
}

bool panel_address_check(std::string_view label, std::optional<std::string_view> current_address) {
  return current_address && panel_host_target(*current_address) && label == "main";
}

}  // namespace talvo
