// The "path" plugin: the path rules, and the base directories read from the
// desktop's user folders.
#include <filesystem>

#include "path_rules.h"
#include "plugin.h"

#include <talvo_text/expected.h>

using talvo::text::pass_error;

namespace vessel {
namespace {

path::UserFolders user_folders() {
  path::UserFolders folders;
  folders.home = g_get_home_dir();
  folders.config = g_get_user_config_dir();
  folders.data = g_get_user_data_dir();
  folders.cache = g_get_user_cache_dir();
  folders.temp = g_get_tmp_dir();
  std::error_code error;
  folders.executable_folder =
      std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
  if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    folders.runtime = runtime;
  }
  using path::BaseDirectory;
  const std::pair<BaseDirectory, GUserDirectory> special[] = {
      {BaseDirectory::Audio, G_USER_DIRECTORY_MUSIC},
      {BaseDirectory::Desktop, G_USER_DIRECTORY_DESKTOP},
      {BaseDirectory::Document, G_USER_DIRECTORY_DOCUMENTS},
      {BaseDirectory::Download, G_USER_DIRECTORY_DOWNLOAD},
      {BaseDirectory::Picture, G_USER_DIRECTORY_PICTURES},
      {BaseDirectory::Public, G_USER_DIRECTORY_PUBLIC_SHARE},
      {BaseDirectory::Template, G_USER_DIRECTORY_TEMPLATES},
      {BaseDirectory::Video, G_USER_DIRECTORY_VIDEOS},
  };
  for (const auto& [base, directory] : special) {
    if (const char* folder = g_get_user_special_dir(directory)) folders.special[base] = folder;
  }
  return folders;
}

std::string current_folder() {
  g_autofree char* folder = g_get_current_dir();
  return folder;
}

Answer resolve_directory(const AppState& state, const Invoke& call) {
  auto number = arg<std::uint64_t>(call, "directory");
  if (!number) return pass_error(number);
  auto subpath = arg<std::optional<std::string>>(call, "path");
  if (!subpath) return pass_error(subpath);
  const auto base = path::base_directory(*number);
  if (!base) return std::unexpected("unknown base directory " + std::to_string(*number));
  auto folder = path::resolve_base(*base, user_folders(), state.context.config.identifier);
  if (!folder) return pass_error(folder);
  if (!*subpath || (*subpath)->empty()) return Json(*folder);
  return Json(path::join({*folder, **subpath}));
}

// A command of one path argument.
Command on_path(Json (*rule)(std::string_view path)) {
  return [rule](Invoke& call) -> Answer {
    auto given = arg<std::string>(call, "path");
    if (!given) return pass_error(given);
    return rule(*given);
  };
}

// A command of a list of paths.
Command on_paths(Json (*rule)(const std::vector<std::string>& paths)) {
  return [rule](Invoke& call) -> Answer {
    auto given = arg<std::vector<std::string>>(call, "paths");
    if (!given) return pass_error(given);
    return rule(*given);
  };
}

}  // namespace

void register_path_plugin(AppState& state) {
  register_plugin(
      state, "path",
      {
          {"resolve_directory", [&state](Invoke& call) { return resolve_directory(state, call); }},
          {"resolve", on_paths([](const std::vector<std::string>& paths) -> Json {
             return path::resolve(paths, current_folder());
           })},
          {"join", on_paths([](const std::vector<std::string>& paths) -> Json {
             return path::join(paths);
           })},
          {"normalize", on_path([](std::string_view p) -> Json { return path::normalize(p); })},
          {"dirname", on_path([](std::string_view p) -> Json { return path::dirname(p); })},
          {"extname", on_path([](std::string_view p) -> Json { return path::extname(p); })},
          {"is_absolute", on_path([](std::string_view p) -> Json { return path::is_absolute(p); })},
          {"basename",
           [](Invoke& call) -> Answer {
             auto given = arg<std::string>(call, "path");
             if (!given) return pass_error(given);
             auto ext = arg<std::optional<std::string>>(call, "ext");
             if (!ext) return pass_error(ext);
             return path::basename(*given, ext->value_or(""));
           }},
      });
}

}  // namespace vessel
