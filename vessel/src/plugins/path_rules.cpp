#include "path_rules.h"

#include <iterator>

namespace vessel::path {
namespace {

std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> found;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) found.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return found;
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  for (const std::string_view segment : segments(path)) {
    if (segment == ".") continue;
    if (segment == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(segment);
      }
      continue;
    }
    kept.push_back(segment);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (kept.empty()) return absolute ? "/" : trailing ? "./" : ".";
  if (trailing) out += '/';
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  // From the last absolute part on (or the working folder and every part),
  // each part copied once, however many the page gave.
  auto from = parts.end();
  while (from != parts.begin() && !is_absolute(*std::prev(from))) --from;
  const bool absolute = from != parts.begin();
  if (absolute) --from;
  std::string resolved = absolute ? "" : std::string(cwd) + "/";
  bool first = true;
  for (; from != parts.end(); ++from) {
    if (from->empty()) continue;
    if (!first) resolved += '/';
    resolved += *from;
    first = false;
  }
  return std::string(without_trailing_slashes(normalize(resolved)));
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = without_trailing_slashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  const std::string_view head = without_trailing_slashes(path.substr(0, slash + 1));
  return std::string(head);
}

std::string basename(std::string_view path, std::string_view ext) {
  path = without_trailing_slashes(path);
  if (path == "/") return "";
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::string extname(std::string_view path) {
  const std::string name = basename(path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return "";
  return name.substr(dot);
}

bool is_absolute(std::string_view path) {
  return path.starts_with('/');
}

std::optional<BaseDirectory> base_directory(std::uint64_t number) {
  if (number < 1 || number > static_cast<std::uint64_t>(BaseDirectory::Template)) {
    return std::nullopt;
  }
  return static_cast<BaseDirectory>(number);
}

std::expected<std::string, std::string> resolve_base(BaseDirectory base, const UserFolders& folders,
                                                     std::string_view identifier) {
  const std::string id(identifier);
  switch (base) {
    case BaseDirectory::Cache:
      return folders.cache;
    case BaseDirectory::Config:
      return folders.config;
    case BaseDirectory::Data:
    case BaseDirectory::LocalData:
      return folders.data;
    case BaseDirectory::Resource:
      return folders.executable_folder;
    case BaseDirectory::Temp:
      return folders.temp;
    case BaseDirectory::AppConfig:
      return join({folders.config, id});
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData:
      return join({folders.data, id});
    case BaseDirectory::AppCache:
      return join({folders.cache, id});
    case BaseDirectory::AppLog:
      return join({folders.data, id, "logs"});
    case BaseDirectory::Executable:
      return join({folders.home, ".local/bin"});
    case BaseDirectory::Font:
      return join({folders.data, "fonts"});
    case BaseDirectory::Home:
      return folders.home;
    case BaseDirectory::Runtime:
      if (folders.runtime) return *folders.runtime;
      break;
    default:
      if (const auto found = folders.special.find(base); found != folders.special.end()) {
        return found->second;
      }
  }
  return std::unexpected("base directory " + std::to_string(static_cast<int>(base)) +
                         " is not known on this system");
}

}  // namespace vessel::path
