#include <talvo_addresses/addresses.h>

#include <vessel/url.h>

namespace talvo {
namespace {

// Hosts as the URL parser writes them (lower-cased, international names in
// ASCII), compared byte for byte; an absent host only matches another.
bool same_host(const vessel::url::Url& a, const vessel::url::Url& b) {
  if (a.has_host() != b.has_host()) return false;
  return !a.has_host() || a.hostname() == b.hostname();
}

}  // namespace

std::string start_address(std::span<const std::string> args) {
  if (args.empty()) return std::string(settings::PANEL_URL);
  const std::string& typed = args.front();
  const auto argument = vessel::url::parse(typed);
  const auto panel = vessel::url::parse(settings::PANEL_URL);
  if (!argument || !panel) return std::string(settings::PANEL_URL);
  if (argument->scheme() != "https") return std::string(settings::PANEL_URL);
  if (!argument->has_host() || !panel->has_host() || !same_host(*argument, *panel)) {
    return std::string(settings::PANEL_URL);
  }
  return typed;
}

bool panel_address_check(std::string_view label, std::optional<std::string_view> current_address) {
  const auto panel = vessel::url::parse(settings::PANEL_URL);
  if (!panel || !current_address) return false;
  const auto current = vessel::url::parse(*current_address);
  if (!current || current->scheme() != "https") return false;
  if (!same_host(*current, *panel)) return false;
  return label == "main";
}

}  // namespace talvo
