// Argument readers with the framework's error texts.
#include "vessel/invoke.h"

#include <charconv>
#include <cstdio>

namespace vessel {

std::string invalid_args(const Invoke& call, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + call.command +
         "`: " + std::string(reason);
}

std::string missing_key(const Invoke& call, std::string_view key) {
  return invalid_args(call, key,
                      "command " + call.command + " missing required key " + std::string(key));
}

namespace {

// A text as a quoted, escaped literal, the way the readers quote a string.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", byte);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// A float the way the readers print it: shortest round trip, never in
// exponent form, and with a decimal point.
std::string float_text(double value) {
  char buf[400];  // the longest, the smallest subnormal, takes 327
  const auto [end, failed] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (failed != std::errc{}) return std::to_string(value);
  std::string text(buf, end);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// What a JSON value is, as the type-mismatch reason names it.
std::string unexpected_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + quoted_text(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::binary:
      return "byte array";
    default:
      return "map";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + unexpected_kind(value) + ", expected " + std::string(expected);
}

// The value under `key`: nullptr when absent, an error for a bytes body.
std::expected<const Json*, std::string> lookup(const Invoke& call, std::string_view key) {
  const auto* json = std::get_if<Json>(&call.body);
  if (!json) {
    return std::unexpected(invalid_args(call, key,
                                        "command " + call.command + " expected a value for key " +
                                            std::string(key) +
                                            " but the IPC call used a bytes payload"));
  }
  if (!json->is_object()) return nullptr;
  const auto found = json->find(key);
  return found == json->end() ? nullptr : &*found;
}

std::expected<std::string, std::string> read_string(const Invoke& call, std::string_view key,
                                                    const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::unexpected(invalid_args(call, key, invalid_type(value, "a string")));
}

std::expected<double, std::string> read_f64(const Invoke& call, std::string_view key,
                                            const Json& value) {
  if (value.is_number()) return value.get<double>();
  return std::unexpected(invalid_args(call, key, invalid_type(value, "f64")));
}

std::expected<std::uint64_t, std::string> read_u64(const Invoke& call, std::string_view key,
                                                   const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    return std::unexpected(
        invalid_args(call, key, "invalid value: " + unexpected_kind(value) + ", expected u64"));
  }
  return std::unexpected(invalid_args(call, key, invalid_type(value, "u64")));
}

// The readers of one kind of value, with its error texts.
template <class T>
using Read = std::expected<T, std::string> (*)(const Invoke&, std::string_view, const Json&);

// A required argument: missing is an error, anything else goes to `read`.
template <class T>
std::expected<T, std::string> required(const Invoke& call, std::string_view key, Read<T> read) {
  auto value = lookup(call, key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(missing_key(call, key));
  return read(call, key, **value);
}

// An optional argument: absent or null is none.
template <class T>
std::expected<std::optional<T>, std::string> optional(const Invoke& call, std::string_view key,
                                                      Read<T> read) {
  auto value = lookup(call, key);
  if (!value) return std::unexpected(value.error());
  if (!*value || (*value)->is_null()) return std::nullopt;
  return read(call, key, **value);
}

}  // namespace

std::expected<const Json*, std::string> arg_raw(const Invoke& call, std::string_view key) {
  return lookup(call, key);
}

std::expected<std::string, std::string> arg_string(const Invoke& call, std::string_view key) {
  return required<std::string>(call, key, read_string);
}

std::expected<std::optional<std::string>, std::string> arg_opt_string(const Invoke& call,
                                                                      std::string_view key) {
  return optional<std::string>(call, key, read_string);
}

std::expected<std::optional<double>, std::string> arg_opt_f64(const Invoke& call,
                                                              std::string_view key) {
  return optional<double>(call, key, read_f64);
}

std::expected<std::uint64_t, std::string> arg_u64(const Invoke& call, std::string_view key) {
  return required<std::uint64_t>(call, key, read_u64);
}

std::expected<std::optional<std::uint64_t>, std::string> arg_opt_u64(const Invoke& call,
                                                                     std::string_view key) {
  return optional<std::uint64_t>(call, key, read_u64);
}

}  // namespace vessel
