#include "page_stand_ins.h"

#include <glib.h>
#include <vessel/url.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include <embedded/page_stand_ins.h>

namespace talvo::testing {
namespace {

std::optional<std::string> string_argument(GPtrArray* args, guint index) {
  if (index >= args->len) return std::nullopt;
  auto* value = static_cast<JSCValue*>(g_ptr_array_index(args, index));
  if (!jsc_value_is_string(value)) return std::nullopt;
  g_autofree char* text = jsc_value_to_string(value);
  return std::string(text);
}

// __parseUrl(input, base): the URL's getters as JSON text, or null when it does not parse.
JSCValue* parse_url(GPtrArray* args, gpointer) {
  JSCContext* context = jsc_context_get_current();
  const auto input = string_argument(args, 0);
  const auto base_text = string_argument(args, 1);
  std::optional<vessel::url::Url> base;
  if (base_text) {
    base = vessel::url::parse(*base_text);
    if (!base) return jsc_value_new_null(context);
  }
  const auto url = vessel::url::parse(input.value_or(""), base ? &*base : nullptr);
  if (!url) return jsc_value_new_null(context);
  const std::string_view href = url->href();
  const auto query = url->query();
  const auto fragment = url->fragment();
  const std::string fragment_part = fragment ? "#" + std::string(*fragment) : "";
  const std::size_t query_length = query ? query->size() + 1 : 0;
  const nlohmann::json parts = {
      {"href", href},
      {"origin", url->origin()},
      {"protocol", url->protocol()},
      {"host", url->host()},
      {"hostname", url->hostname()},
      {"port", url->port()},
      {"pathname", url->pathname()},
      {"search", url->search()},
      {"hash", fragment_part},
      {"withoutQuery", href.substr(0, href.size() - fragment_part.size() - query_length)},
  };
  return jsc_value_new_string(context, parts.dump().c_str());
}

// __formEncode(text): the application/x-www-form-urlencoded byte serialisation.
JSCValue* form_encode(GPtrArray* args, gpointer) {
  const std::string encoded = vessel::url::percent_encode(
      string_argument(args, 0).value_or(""), vessel::url::EncodeSet::FormUrlencoded, true);
  return jsc_value_new_string(jsc_context_get_current(), encoded.c_str());
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// __formDecode(text): '+' as space, percent-decoded bytes, read as UTF-8 with replacement.
JSCValue* form_decode(GPtrArray* args, gpointer) {
  const std::string text = string_argument(args, 0).value_or("");
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      bytes += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
               hex_digit(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  g_autofree char* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  return jsc_value_new_string(jsc_context_get_current(), valid);
}

void add_function(JsContext& js, const char* name, GCallback callback) {
  g_autoptr(JSCValue) function =
      jsc_value_new_function_variadic(js.get(), name, callback, nullptr, nullptr, JSC_TYPE_VALUE);
  jsc_context_set_value(js.get(), name, function);
}

}  // namespace

std::expected<void, std::string> install_page_stand_ins(JsContext& js) {
  add_function(js, "__parseUrl", G_CALLBACK(parse_url));
  add_function(js, "__formEncode", G_CALLBACK(form_encode));
  add_function(js, "__formDecode", G_CALLBACK(form_decode));
  const auto installed = js.evaluate(page_stand_ins);
  if (!installed) return std::unexpected(installed.error());
  return {};
}

}  // namespace talvo::testing
