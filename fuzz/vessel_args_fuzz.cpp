// A call body from the page: JSON when it parses, raw bytes otherwise. Each
// reader, for the body's own keys and for an absent one, answers a value,
// none, or an error text in the framework's frame naming the key.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vessel/invoke.h"

namespace {

template <class T>
void check(const std::expected<T, std::string>& read, const std::string& key) {
  if (read) return;
  const std::string frame = "invalid args `" + key + "` for command `fuzz`: ";
  if (read.error().compare(0, frame.size(), frame) != 0) std::abort();
}

void read_all(const vessel::Invoke& call, const std::string& key) {
  check(vessel::arg_string(call, key), key);
  check(vessel::arg_opt_string(call, key), key);
  check(vessel::arg_opt_f64(call, key), key);
  check(vessel::arg_u64(call, key), key);
  check(vessel::arg_opt_u64(call, key), key);
  check(vessel::arg_raw(call, key), key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vessel::Json json = vessel::Json::parse(data, data + size, nullptr, false);
  const bool bytes = json.is_discarded();
  vessel::InvokeBody body = bytes ? vessel::InvokeBody(std::vector<std::uint8_t>(data, data + size))
                                  : vessel::InvokeBody(json);
  const vessel::Invoke call{"fuzz", std::move(body), "main", vessel::AppHandle(nullptr),
                            vessel::Reply(nullptr)};
  std::vector<std::string> keys = {"absent-key"};
  if (!bytes && json.is_object()) {
    for (const auto& [key, value] : json.items()) keys.push_back(key);
  }
  for (const auto& key : keys) read_all(call, key);
  return 0;
}
