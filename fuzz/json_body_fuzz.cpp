// Any bytes as a call body: the body parser and nlohmann's own reading,
// held to the same depth limit, agree on whether it is JSON, on whether it
// was refused for its depth and, when accepted, on its value and its text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json_body.h"

namespace {

using Json = nlohmann::json;

// nlohmann's reader that stops at the first level past the limit.
class DepthLimited : public nlohmann::json_sax<Json> {
 public:
  bool too_deep = false;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool open() {
    if (depth_ == vessel::kMaxJsonDepth) {
      too_deep = true;
      return false;
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = vessel::parse_json_body(text);
  DepthLimited limited;
  const bool accepted = Json::sax_parse(text.begin(), text.end(), &limited);
  if (parsed.has_value() != accepted) std::abort();
  if (!parsed) {
    const bool too_deep = parsed.error() == vessel::kTooDeep;
    if (!too_deep && parsed.error() != vessel::kNotJson) std::abort();
    if (too_deep != limited.too_deep) std::abort();
    return 0;
  }
  const auto expected = Json::parse(text.begin(), text.end(), nullptr, false);
  if (*parsed != expected || parsed->dump() != expected.dump()) std::abort();
  return 0;
}
