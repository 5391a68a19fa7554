/*
 * Fills a vessel::AppContext from values fixed at compile time: configuration, package description
 * and window icon, with the asset table handed in by the caller. build_app_context runs the small
 * builders in turn, then reads the finished configuration to decide whether the global script is
 * added. A version that does not parse ends in die at once; the permission state is handed over as
 * a function, so its errors come up when that function runs.
 */
#include "talvo_config/app_context.h"

#include <cstdint>
#include <memory>

#include <embedded/default_icon_rgba.h>
#include <talvo_text/fatal.h>

#include "talvo_config/permission_set.h"
#include "talvo_config/semver.h"

namespace talvo {
namespace {

constexpr std::string_view kProductName = "Talvo-hvac";
constexpr std::string_view kVersion = "1.0.0";
constexpr std::string_view kIdentifier = "io.talvo.desktop.hvac";
constexpr std::string_view kFrontendDist = "../dist-stub";
// The macro must be a string literal that ends in a slash, since the path is joined to it with
// nothing between.
constexpr std::string_view kIconDir = TALVO_CHECKOUT_DIR "panels/hvac/desktop-icons/";
constexpr std::string_view kBundleIcons[] = {"32x32.png", "128x128.png", "128x128@2x.png",
                                             "icon.png", "icon.ico"};
constexpr std::uint32_t kIconSize = 32;

vessel::Packaging packaging() {
  vessel::Packaging packaging;
  packaging.macos_minimum_system_version = "10.13";
  packaging.ios_minimum_system_version = "14.0";
  packaging.rpm_release = "1";
  packaging.dmg_window = {660, 400};
  packaging.dmg_app_icon = {180, 170};
  packaging.dmg_applications_link = {480, 170};
  return packaging;
}

vessel::AppConfig embedded_config() {
  vessel::AppConfig config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = kIdentifier;
  config.frontend_dist = kFrontendDist;
  for (std::string_view icon : kBundleIcons) {
    config.bundle_icons.push_back(std::string(kIconDir) + std::string(icon));
  }
  config.content_security_policy = std::nullopt;
  config.freeze_prototype = false;
  config.with_global_vessel = true;
  config.gtk_application_id = false;
  config.packaging = packaging();
  return config;
}

vessel::PackageMeta package_meta() {
  auto version = parse_semver(kVersion);
  // The dereference below relies on die not returning.
  if (!version) die(version.error());
  return {std::string(kProductName), std::move(*version), "Talvo",
          "Talvo desktop standalone \u2014 hvac", "talvo_hvac"};
}

vessel::Icon default_window_icon() {
  // 32 * 32 pixels of 4 bytes are 4096 bytes; an embedded icon of another size stops the build
  // here.
  static_assert(embedded::default_icon_rgba.size() == kIconSize * kIconSize * 4);
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(embedded::default_icon_rgba.data());
  return {kIconSize, kIconSize, {pixels, embedded::default_icon_rgba.size()}};
}

}  // namespace

vessel::AppContext build_app_context(EmbeddedAssetTable assets) {
  vessel::AppContext context;
  context.config = embedded_config();
  context.package = package_meta();
  context.default_icon = default_window_icon();
  // Nothing before the first page call needs the grants.
  context.permissions = vessel::LazyPermissionState([] {
    auto permissions = build_permission_state();
    if (!permissions) die(permissions.error());
    // The state is an lvalue inside the expected, so without the move it would be copied whole.
    return std::move(*permissions);
  });
  context.assets = std::make_unique<EmbeddedAssetTable>(std::move(assets));
  if (context.config.with_global_vessel)
    context.global_scripts.push_back(vessel::global_api_script());
  return context;
}

}  // namespace talvo
