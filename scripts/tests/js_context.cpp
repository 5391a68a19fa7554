#include "js_context.h"

namespace talvo::testing {

JsContext::JsContext() : context_(text::adopt(jsc_context_new())) {}

std::expected<std::string, std::string> JsContext::evaluate(std::string_view code) {
  g_autoptr(JSCValue) value =
      jsc_context_evaluate(context_.get(), code.data(), static_cast<gssize>(code.size()));
  if (JSCException* exception = jsc_context_get_exception(context_.get())) {
    g_autofree char* text = jsc_exception_to_string(exception);
    std::string error = text != nullptr ? text : "exception";
    jsc_context_clear_exception(context_.get());
    return std::unexpected(error);
  }
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return std::string(data != nullptr ? data : "", size);
}

}  // namespace talvo::testing
