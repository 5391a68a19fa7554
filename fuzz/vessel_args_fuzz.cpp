// A call body from the page: read as the IPC reads a JSON body, and taken
// as raw bytes when it is not JSON. A body that nests too deep is refused
// with the reader's reason and reaches no reader; every reader, for the
// body's own keys and for an absent one, answers a value, none, or an error
// text in the framework's frame naming the key.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json_body.h"
#include "vessel/invoke.h"

namespace {

template <class T>
void check(const std::expected<T, std::string>& read, const std::string& key) {
  if (read) return;
  const std::string frame = "invalid args `" + key + "` for command `fuzz`: ";
  if (read.error().compare(0, frame.size(), frame) != 0) std::abort();
}

void read_all(const vessel::Invoke& call, const std::string& key) {
  check(vessel::arg<std::string>(call, key), key);
  check(vessel::arg<std::optional<std::string>>(call, key), key);
  check(vessel::arg<std::optional<double>>(call, key), key);
  check(vessel::arg<std::uint64_t>(call, key), key);
  check(vessel::arg<std::optional<std::uint64_t>>(call, key), key);
  check(vessel::arg_raw(call, key), key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto json = vessel::parse_json_body(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json && json.error() != vessel::kNotJson) {
    if (json.error() != vessel::kTooDeep) std::abort();
    return 0;
  }
  const bool bytes = !json;
  vessel::InvokeBody body = bytes ? vessel::InvokeBody(std::vector<std::uint8_t>(data, data + size))
                                  : vessel::InvokeBody(std::move(*json));
  const vessel::Invoke call{"fuzz", std::move(body), "main", vessel::AppHandle(nullptr),
                            vessel::Reply(nullptr)};
  std::vector<std::string> keys = {"absent-key"};
  if (const auto* value = std::get_if<vessel::Json>(&call.body); value && value->is_object()) {
    for (const auto& [key, member] : value->items()) keys.push_back(key);
  }
  for (const auto& key : keys) read_all(call, key);
  return 0;
}
