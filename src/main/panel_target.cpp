/*
 * Parses the built-in panel address and the given one, and hands back the given one when it uses
 * https on the same host.
 */
#include "panel_target.h"

#include <talvo_settings/build_settings.h>

namespace talvo {

std::expected<vessel::url::Url, PanelTargetError> panel_host_target(std::string_view address) {
  const auto panel = vessel::url::parse(settings::PANEL_URL);
  if (!panel) return std::unexpected(PanelTargetError::NoPanelAddress);
  auto target = vessel::url::parse(address);
  if (!target) return std::unexpected(PanelTargetError::BadAddress);
  // Host presence is tested on both sides so that two addresses without a host cannot match.
  if (target->scheme() != "https" || !target->has_host() || !panel->has_host() ||
      target->hostname() != panel->hostname()) {
    return std::unexpected(PanelTargetError::ForeignHost);
  }
  return std::move(*target);
}

}  // namespace talvo
