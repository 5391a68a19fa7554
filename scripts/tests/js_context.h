// A bare JavaScriptCore context for running the shell's scripts in tests.
#pragma once

#include <jsc/jsc.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <talvo_text/gobject_ptr.h>

namespace talvo::testing {

class JsContext {
 public:
  JsContext();

  // Runs `code` as a classic script. Its completion value as a string (every
  // byte kept, NULs too), or the uncaught exception's text. Promise jobs have
  // run by the time it returns.
  std::expected<std::string, std::string> evaluate(std::string_view code);

  JSCContext* get() const { return context_.get(); }

 private:
  text::GObjectPtr<JSCContext> context_;
};

}  // namespace talvo::testing
