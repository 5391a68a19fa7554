#include "resources.h"

namespace vessel {

std::uint64_t ResourceTable::add(Resource resource) {
  const std::uint64_t rid = next_id_++;
  entries_.emplace(rid, std::move(resource));
  return rid;
}

void ResourceTable::restore(std::uint64_t rid, Resource resource) {
  entries_.emplace(rid, std::move(resource));
}

bool ResourceTable::close(std::uint64_t rid) {
  return entries_.erase(rid) > 0;
}

void register_resource_plugins(AppState& state) {
  auto resources = std::make_shared<ResourceTable>();
  register_plugin(
      state, "resources",
      {{"close", [resources](Invoke& call) -> Answer {
          auto rid = arg<std::uint64_t>(call, "rid");
          if (!rid) return std::unexpected(rid.error());
          if (!resources->close(*rid)) {
            return std::unexpected("resource id " + std::to_string(*rid) + " not found");
          }
          return Json(nullptr);
        }}});
  register_image_plugin(state, resources);
  register_menu_plugin(state, std::move(resources));
}

}  // namespace vessel
