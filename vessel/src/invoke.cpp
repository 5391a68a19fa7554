// Argument readers with the framework's error texts.
#include "vessel/invoke.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include <talvo_text/text.h>

#include <talvo_text/expected.h>

using talvo::text::pass_error;

namespace vessel {

// Key `id` of command `open` gives "invalid args `id` for command `open`: " followed by the
// reason.
std::string invalid_args(const Invoke& call, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + call.command +
         "`: " + std::string(reason);
}

// The reason names the command and key again: "command open missing required key id".
std::string missing_key(const Invoke& call, std::string_view key) {
  return invalid_args(call, key,
                      "command " + call.command + " missing required key " + std::string(key));
}

namespace {

// A float the way the readers print it: its shortest round-trip digits,
// never in exponent form (zeros fill up to the point), with a decimal point.
std::string float_text(double value) {
  // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
  // the buffer has ample room.
  char buf[64];
  // Scientific form gives one digit before the point and an explicit exponent, for example 1500 as
  // "1.5e+03", which makes the digits and the scale easy to take apart.
  const auto [end, failed] =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (failed != std::errc{}) return std::to_string(value);
  const std::string_view written(buf, static_cast<std::size_t>(end - buf));
  const auto e = written.find('e');
  std::string_view mantissa = written.substr(0, e);
  std::string text;
  // The sign is set aside so that `digits` holds nothing but digits and its length can be compared
  // with `point`.
  if (mantissa.starts_with('-')) {
    text = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  const std::string_view power = written.substr(e + 1);
  // from_chars accepts a minus sign but not a plus, so a leading plus is stepped over.
  std::from_chars(power.data() + (power.starts_with('+') ? 1 : 0), power.data() + power.size(),
                  exponent);
  // "1.5e+03" has the digits "15" and exponent 3, so the point belongs after 4 digits.
  const int point = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());
  // 0.0015 is "1.5e-03": `point` is -2, so two zeros go between "0." and "15".
  if (point <= 0) {
    text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= count) {
    text += digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
  } else {
    // 12.5 is "1.25e+01": the digits "125" are split after 2, giving "12.5".
    text += digits.substr(0, static_cast<std::size_t>(point)) + "." +
            digits.substr(static_cast<std::size_t>(point));
  }
  return text;
}

// What a JSON value is, as the type-mismatch reason names it.
std::string unexpected_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // The library stores signed and unsigned integers as separate kinds. Each is read in its own
    // type, so that values above the signed range print correctly.
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + talvo::text::quoted_literal(value.get_ref<const std::string&>(),
                                                     talvo::text::LiteralFor::ErrorText);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::binary:
      return "byte array";
    default:
      return "map";
  }
}

// A null where a text belongs gives "invalid type: null, expected a string".
std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + unexpected_kind(value) + ", expected " + std::string(expected);
}

// The value under `key`: nullptr when absent, an error for a bytes body.
std::expected<const Json*, std::string> lookup(const Invoke& call, std::string_view key) {
  // The result points into the call's body, so it is valid only while the call lives and its body
  // is unchanged. Callers have to tell three cases apart: an error, a null pointer for an absent
  // key, and a value, which may itself be a JSON null.
  const auto* json = std::get_if<Json>(&call.body);
  if (!json) {
    return std::unexpected(invalid_args(call, key,
                                        "command " + call.command + " expected a value for key " +
                                            std::string(key) +
                                            " but the IPC call used a bytes payload"));
  }
  // A body such as an array or a number has no keys, so every key counts as absent: required
  // arguments report a missing key and optional ones are none.
  if (!json->is_object()) return nullptr;
  const auto found = json->find(key);
  return found == json->end() ? nullptr : &*found;
}

std::expected<std::string, std::string> read_string(const Invoke& call, std::string_view key,
                                                    const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::unexpected(invalid_args(call, key, invalid_type(value, "a string")));
}

std::expected<std::string_view, std::string> read_string_view(const Invoke& call,
                                                              std::string_view key,
                                                              const Json& value) {
  // The view refers to the text inside the call's JSON without copying it, so it must not be kept
  // longer than the call.
  if (value.is_string()) return std::string_view(value.get_ref<const std::string&>());
  return std::unexpected(invalid_args(call, key, invalid_type(value, "a string")));
}

std::expected<double, std::string> read_f64(const Invoke& call, std::string_view key,
                                            const Json& value) {
  // Integers are accepted too, so 3 reads as 3.0; integers beyond 2^53 may be rounded.
  if (value.is_number()) return value.get<double>();
  return std::unexpected(invalid_args(call, key, invalid_type(value, "f64")));
}

std::expected<std::uint64_t, std::string> read_u64(const Invoke& call, std::string_view key,
                                                   const Json& value) {
  // The unsigned test must come first, because is_number_integer is true for unsigned values as
  // well.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // The number is an integer, so the text blames its value, not its type: -1 gives "invalid value:
  // integer `-1`, expected u64". A 1.0 falls through to "invalid type: floating point `1.0`,
  // expected u64".
  if (value.is_number_integer()) {
    return std::unexpected(
        invalid_args(call, key, "invalid value: " + unexpected_kind(value) + ", expected u64"));
  }
  return std::unexpected(invalid_args(call, key, invalid_type(value, "u64")));
}

// A required number; a null is no number either.
std::expected<double, std::string> read_number(const Invoke& call, std::string_view key,
                                               const Json& value) {
  // Null gets its own wording here; other non-numbers get the type-mismatch text of read_f64.
  if (value.is_null()) return std::unexpected(invalid_args(call, key, "expected a number"));
  return read_f64(call, key, value);
}

std::expected<bool, std::string> read_flag(const Invoke& call, std::string_view key,
                                           const Json& value) {
  // Nothing is converted: 0, 1 and "true" are refused like any other non-boolean.
  if (value.is_boolean()) return value.get<bool>();
  return std::unexpected(invalid_args(call, key, "expected a boolean"));
}

// A JSON array whose every element is an unsigned number up to `max`.
template <class T, std::uint64_t max>
std::expected<std::vector<T>, std::string> read_unsigned_list(const Invoke& call,
                                                              std::string_view key,
                                                              const Json& value,
                                                              std::string_view kind) {
  // One text for every failure: it names the kind of list expected, not the element that was
  // wrong.
  const auto refused = [&] {
    return std::unexpected(invalid_args(call, key, "expected " + std::string(kind)));
  };
  if (!value.is_array()) return refused();
  std::vector<T> list;
  list.reserve(value.size());
  for (const Json& element : value) {
    // The kind is tested before the value is read, since reading a number out of a text would
    // throw. With a maximum of 255, [1, 256] is refused as a whole rather than having 256 cut down
    // to 0. An empty array gives an empty list.
    if (!element.is_number_unsigned() || element.get<std::uint64_t>() > max) return refused();
    list.push_back(static_cast<T>(element.get<std::uint64_t>()));
  }
  return list;
}

std::expected<std::vector<std::uint8_t>, std::string> read_bytes(const Invoke& call,
                                                                 std::string_view key,
                                                                 const Json& value) {
  return read_unsigned_list<std::uint8_t, 255>(call, key, value, "an array of bytes");
}

std::expected<std::vector<std::uint64_t>, std::string> read_ids(const Invoke& call,
                                                                std::string_view key,
                                                                const Json& value) {
  // The limit is the largest 64-bit value, so in effect only the kind of each element is tested.
  return read_unsigned_list<std::uint64_t, UINT64_MAX>(call, key, value,
                                                       "an array of resource ids");
}

// The readers of one kind of value, with its error texts.
template <class T>
using Read = std::expected<T, std::string> (*)(const Invoke&, std::string_view, const Json&);

// A required argument: missing is an error, anything else goes to `read`.
template <class T>
std::expected<T, std::string> required(const Invoke& call, std::string_view key, Read<T> read) {
  // A JSON null counts as present here and goes to the reader, which refuses it with its own text.
  auto value = lookup(call, key);
  if (!value) return pass_error(value);
  if (!*value) return std::unexpected(missing_key(call, key));
  return read(call, key, **value);
}

// An optional argument: absent or null is none.
template <class T>
std::expected<std::optional<T>, std::string> optional(const Invoke& call, std::string_view key,
                                                      Read<T> read) {
  auto value = lookup(call, key);
  if (!value) return pass_error(value);
  // Null is caught before the reader sees it. A value of the wrong kind is still an error and is
  // not taken as none.
  if (!*value || (*value)->is_null()) return std::nullopt;
  auto read_value = read(call, key, **value);
  if (!read_value) return pass_error(std::move(read_value));
  return std::optional<T>(std::move(*read_value));
}

// The reader of each kind, and whether the kind is optional.
template <class T>
struct ArgKind;
// Needs a `reader` member on the inner kind. Kinds built on RequiredKind have one; the list of
// texts below does not, so an optional list of texts does not compile.
template <class T>
struct ArgKind<std::optional<T>> {
  static std::expected<std::optional<T>, std::string> read(const Invoke& call,
                                                           std::string_view key) {
    return optional<T>(call, key, ArgKind<T>::reader);
  }
};
// Ties a reader to its type once: `read` serves the required argument, and `reader` hands the same
// function to the optional form, so both give the same texts for a wrong value.
template <class T, Read<T> Reader>
struct RequiredKind {
  static constexpr Read<T> reader = Reader;
  static std::expected<T, std::string> read(const Invoke& call, std::string_view key) {
    return required<T>(call, key, Reader);
  }
};
template <>
struct ArgKind<std::string> : RequiredKind<std::string, read_string> {};
template <>
struct ArgKind<std::string_view> : RequiredKind<std::string_view, read_string_view> {};
// Uses read_number rather than read_f64, so that a null argument is refused with "expected a
// number".
template <>
struct ArgKind<double> : RequiredKind<double, read_number> {};
template <>
struct ArgKind<std::uint64_t> : RequiredKind<std::uint64_t, read_u64> {};
template <>
struct ArgKind<bool> : RequiredKind<bool, read_flag> {};
template <>
struct ArgKind<std::vector<std::uint8_t>> : RequiredKind<std::vector<std::uint8_t>, read_bytes> {};
template <>
struct ArgKind<std::vector<std::uint64_t>> : RequiredKind<std::vector<std::uint64_t>, read_ids> {};
// An array of texts; absent, it is refused the same way as any other value.
template <>
struct ArgKind<std::vector<std::string>> {
  static std::expected<std::vector<std::string>, std::string> read(const Invoke& call,
                                                                   std::string_view key) {
    // Calls lookup directly instead of required, which would answer an absent key with the
    // missing-key text.
    auto value = lookup(call, key);
    if (!value) return pass_error(value);
    const Json* texts = *value;
    // The order matters: the pointer is tested before it is used, and the array test comes before
    // the elements are walked, because an object's values can be walked too. An empty array passes
    // and gives an empty list.
    if (!texts || !texts->is_array() ||
        !std::ranges::all_of(*texts, [](const Json& part) { return part.is_string(); })) {
      return std::unexpected(invalid_args(call, key, "expected an array of strings"));
    }
    return texts->get<std::vector<std::string>>();
  }
};

}  // namespace

// Leaves the cases apart that the typed readers merge: an absent key is a null pointer, while an
// explicit null is a pointer to a JSON null.
std::expected<const Json*, std::string> arg_raw(const Invoke& call, std::string_view key) {
  return lookup(call, key);
}

// The type asked for selects the ArgKind, and with it the reader, the error texts and whether the
// argument may be absent. A type without an ArgKind does not compile, as the general template has
// no definition.
template <class T>
std::expected<T, std::string> arg(const Invoke& call, std::string_view key) {
  return ArgKind<T>::read(call, key);
}

// The template's body is in this source file, so other files can link only against the types
// instantiated here. Supporting a further type takes an ArgKind above and a line in this list.
template std::expected<std::string, std::string> arg(const Invoke&, std::string_view);
template std::expected<std::string_view, std::string> arg(const Invoke&, std::string_view);
template std::expected<double, std::string> arg(const Invoke&, std::string_view);
template std::expected<std::uint64_t, std::string> arg(const Invoke&, std::string_view);
template std::expected<bool, std::string> arg(const Invoke&, std::string_view);
template std::expected<std::vector<std::uint8_t>, std::string> arg(const Invoke&, std::string_view);
template std::expected<std::vector<std::uint64_t>, std::string> arg(const Invoke&,
                                                                    std::string_view);
template std::expected<std::vector<std::string>, std::string> arg(const Invoke&, std::string_view);
// The optional forms cover single values: texts, numbers, unsigned integers and booleans.
template std::expected<std::optional<std::string>, std::string> arg(const Invoke&,
                                                                    std::string_view);
template std::expected<std::optional<double>, std::string> arg(const Invoke&, std::string_view);
template std::expected<std::optional<std::uint64_t>, std::string> arg(const Invoke&,
                                                                      std::string_view);
template std::expected<std::optional<bool>, std::string> arg(const Invoke&, std::string_view);

}  // namespace vessel
