// A page command call as the application's invoke handler receives it, and
// the readers of its arguments with the framework's exact error texts.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "vessel/acl.h"
#include "vessel/app.h"

namespace vessel {

using Json = nlohmann::json;

// Settles the page's promise exactly once, from any thread. Dropping an
// unsettled Reply leaves the promise pending (a dropped task sends nothing).
class Reply {
 public:
  class Channel;  // the page's call behind the promise (internal)
  explicit Reply(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

  void resolve(const Json& value) const;
  void reject(const std::string& error) const;

 private:
  std::shared_ptr<Channel> channel_;
};

// The body of a call: a JSON object, or raw bytes when the page sent a byte array.
using InvokeBody = std::variant<Json, std::vector<std::uint8_t>>;

struct Invoke {
  std::string command;
  InvokeBody body;
  std::string webview_label;  // the calling web view's label
  AppHandle app;
  Reply reply;
  // Who made the call as the engine gave it and the grant check saw it: a
  // command that serves only certain pages tests this, not only the window.
  CallSource source;

  // The window that holds the calling web view, or the error
  // "current webview is not a WebviewWindow".
  std::expected<Window, std::string> window() const;
};

// The argument error "invalid args `{key}` for command `{cmd}`: {reason}", and
// its missing-key form, for readers of further argument kinds.
std::string invalid_args(const Invoke& call, std::string_view key, std::string_view reason);
std::string missing_key(const Invoke& call, std::string_view key);

// Argument readers. Errors are "invalid args `{key}` for command `{cmd}`: {reason}"
// with the missing-key, wrong-type ("invalid type: {}, expected {}") and
// bytes-payload reasons. Absent and null optional arguments are never errors.
std::expected<std::string, std::string> arg_string(const Invoke& call, std::string_view key);
// As arg_string, without a copy: the text stays the call's, valid while the
// call lives. For texts of many megabytes.
std::expected<std::string_view, std::string> arg_string_view(const Invoke& call,
                                                             std::string_view key);
std::expected<std::optional<std::string>, std::string> arg_opt_string(const Invoke& call,
                                                                      std::string_view key);
std::expected<std::optional<double>, std::string> arg_opt_f64(const Invoke& call,
                                                              std::string_view key);
std::expected<std::uint64_t, std::string> arg_u64(const Invoke& call, std::string_view key);
std::expected<std::optional<std::uint64_t>, std::string> arg_opt_u64(const Invoke& call,
                                                                     std::string_view key);
// The raw value under `key` (nullptr when absent), or the bytes-payload error;
// for arguments that the command reads by hand.
std::expected<const Json*, std::string> arg_raw(const Invoke& call, std::string_view key);

// The application's handler: true when it took the call (it then owns the
// reply, and may move the call into a task), false to let the framework
// answer "Command {} not found".
using InvokeHandler = std::function<bool(Invoke& call)>;

}  // namespace vessel
