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

// The typed reader of the argument `key` of a call. Its kinds:
// - std::string; std::string_view, the call's own text without a copy
//   (valid while the call lives, for texts of many megabytes);
// - double: any JSON number (a null is "expected a number");
// - std::uint64_t (a negative number is out of range);
// - bool ("expected a boolean");
// - std::vector<std::uint8_t>, a JSON array of numbers 0 to 255 ("expected an
//   array of bytes"), and std::vector<std::uint64_t>, of resource ids
//   ("expected an array of resource ids"), and std::vector<std::string>
//   ("expected an array of strings", also when absent);
// - std::optional of a kind: absent or null is none, never an error.
// A missing required key, a value of the wrong JSON type and a bytes body
// are refused with "invalid args `{key}` for command `{cmd}`: {reason}": the
// missing-key, wrong-type ("invalid type: {}, expected {}") or bytes-payload
// reason.
template <class T>
std::expected<T, std::string> arg(const Invoke& call, std::string_view key);

// The raw value under `key` (nullptr when absent), or the bytes-payload error;
// for arguments that the command reads by hand.
std::expected<const Json*, std::string> arg_raw(const Invoke& call, std::string_view key);

// The application's handler: true when it took the call (it then owns the
// reply, and may move the call into a task), false to let the framework
// answer "Command {} not found".
using InvokeHandler = std::function<bool(Invoke& call)>;

}  // namespace vessel
