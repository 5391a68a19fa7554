/*
 * Builds the whole prefixed line first, so that one fwrite call carries it.
 */
#include "signin_log.h"

#include <cstdio>
#include <string>

namespace talvo::signin {

void signin_log(std::string_view message) {
  const std::string line = "[talvo-signin] " + std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace talvo::signin
