// The application context that the framework receives at start-up:
// configuration, package data, default icon, permission state, local pages
// and the global page scripts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vessel/acl.h"

namespace vessel {

// Inputs of the installable packages; nothing reads them at run time.
struct Packaging {
  struct Point {
    std::uint32_t x = 0, y = 0;
  };
  struct Size {
    std::uint32_t width = 0, height = 0;
  };
  std::string macos_minimum_system_version;
  std::string ios_minimum_system_version;
  std::string rpm_release;
  // The macOS disk image's window and where its two icons sit in it.
  Size dmg_window;
  Point dmg_app_icon;
  Point dmg_applications_link;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  std::optional<std::string> content_security_policy;  // none: no CSP header on local pages
  bool freeze_prototype = false;
  bool with_global_vessel = true;
  bool gtk_application_id = false;  // on: the identifier would name the GTK application
  Packaging packaging;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
};

struct PackageMeta {
  std::string name;
  SemVer version;
  std::string_view authors, description;
  std::string_view code_name;
};

struct Icon {
  std::uint32_t width = 0, height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, read-only data
};

// The local pages the framework serves on its own scheme.
class AssetTable {
 public:
  virtual ~AssetTable() = default;
  // The decompressed bytes at exactly `path` ("/index.html"), or nullopt.
  virtual std::optional<std::string> get(std::string_view path) const = 0;
};

struct AppContext {
  AppConfig config;
  PackageMeta package;
  Icon default_icon;
  LazyPermissionState permissions;
  std::unique_ptr<AssetTable> assets;
  std::vector<std::string_view> global_scripts;  // the global API script
};

// The framework's page programming interface: assigns the page global
// `__VESSEL__`. Goes into AppContext::global_scripts when the page API is on.
std::string_view global_api_script();

}  // namespace vessel
