// The permission state and the grant check that every page command passes
// before any handler runs.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vessel/glob.h"

namespace vessel {

namespace url {
class UrlPattern;
}

// Who made a call: the engine-given address of the calling page (never one
// written by the page) and the labels of its window and web view.
struct CallSource {
  bool local = false;    // served by the framework's own scheme
  std::string page_url;  // origin or address of the remote page
  std::string window_label;
  std::string webview_label;
};

// One permission of a manifest: it allows or denies commands by bare name.
struct PermissionEntry {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> scope_allow;  // JSON texts
  std::optional<std::vector<std::string>> scope_deny;   // JSON texts
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> version;
};

// A named list of permissions: identifiers of the same manifest, or another
// manifest's default set written "<manifest>:default".
struct DefaultPermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

// The permission vocabulary of one group of commands.
struct PermissionManifest {
  std::optional<DefaultPermissionSet> default_set;
  std::map<std::string, PermissionEntry, std::less<>> entries;
  std::map<std::string, DefaultPermissionSet, std::less<>> permission_sets;
  std::optional<std::string> scope_schema;  // JSON text
};

// A page the framework served itself.
struct LocalContext {};

// A page whose address matches `pattern`. A text that gives no path (or only
// "/") covers every path of its origin.
struct RemoteContext {
  static std::expected<RemoteContext, std::string> compile(std::string pattern_text);

  std::shared_ptr<const url::UrlPattern> pattern;  // shared by copies of the grant
  std::string pattern_text;                        // exactly as written
};

using ExecutionContext = std::variant<LocalContext, RemoteContext>;

// One grant of one command: where a call may come from.
struct CommandGrant {
  ExecutionContext context;
  std::vector<Glob> windows;   // window labels
  std::vector<Glob> webviews;  // web-view labels
  std::optional<std::uint64_t> scope_id;
};

// Command key ("talvo_window_ctl", "plugin:window|inner_size") to its grants,
// in the order they were made.
using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// Scope values (JSON texts) that a scope id or a command key carries.
struct ScopeValues {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

class PermissionState {
 public:
  // nullopt when admitted; otherwise "Command {key} not allowed by ACL".
  std::optional<std::string> check(std::string_view key, const CallSource& source) const;

  std::map<std::string, PermissionManifest, std::less<>> manifests;
  GrantTable grants;
  GrantTable denials;  // consulted before the grants
  std::map<std::uint64_t, ScopeValues> command_scopes;
  std::map<std::string, ScopeValues, std::less<>> global_scopes;
  // The application has a manifest of its own, so its commands need grants
  // from local pages too; without one they pass from local pages unchecked.
  bool has_app_manifest = false;
};

// The permission state, made by its builder on the first call that needs it
// instead of at start-up: once, from whichever thread asks first, while any
// other caller waits for it. Copies share the one state.
class LazyPermissionState {
 public:
  using Build = std::function<PermissionState()>;

  LazyPermissionState() : LazyPermissionState(PermissionState{}) {}
  // A state that is ready at once.
  LazyPermissionState(PermissionState ready);
  explicit LazyPermissionState(Build build);

  const PermissionState& get() const;

 private:
  struct Cell {
    std::once_flag once;
    Build build;
    std::optional<PermissionState> state;
  };
  std::shared_ptr<Cell> cell_ = std::make_shared<Cell>();
};

}  // namespace vessel
