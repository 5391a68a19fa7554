// The resource table shared by the image and menu plugins: what a page holds
// by resource id until it closes it.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "plugin.h"

namespace vessel {

// Straight RGBA, four bytes a pixel, rows without padding.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

struct MenuNode;

using Resource = std::variant<std::shared_ptr<const Image>, std::shared_ptr<MenuNode>>;

// Main thread only, as every plugin command runs there.
class ResourceTable {
 public:
  // A new id, never given before in this run.
  std::uint64_t add(Resource resource);
  // Hands `rid` back to its resource, as when a menu returns a closed item.
  void restore(std::uint64_t rid, Resource resource);
  // false when no resource has that id.
  bool close(std::uint64_t rid);

  // The resource of `rid` when it is a T: "resource id {rid} not found", or
  // "resource id {rid} is not {kind}".
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> get(std::uint64_t rid,
                                                     std::string_view kind) const {
    const auto found = entries_.find(rid);
    if (found == entries_.end()) {
      return std::unexpected("resource id " + std::to_string(rid) + " not found");
    }
    if (const auto* held = std::get_if<std::shared_ptr<T>>(&found->second)) return *held;
    return std::unexpected("resource id " + std::to_string(rid) + " is not " + std::string(kind));
  }

 private:
  std::map<std::uint64_t, Resource> entries_;
  std::uint64_t next_id_ = 1;
};

// The commands of the image and menu plugins over `resources`.
void register_image_plugin(AppState& state, std::shared_ptr<ResourceTable> resources);
void register_menu_plugin(AppState& state, std::shared_ptr<ResourceTable> resources);

}  // namespace vessel
