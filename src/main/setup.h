// The setup hook: update state, sign-in start, the main window and its web
// view's policies, and the sign-out watch.
#pragma once

#include <expected>
#include <string>

#include <vessel/app.h>

namespace talvo {

struct SetupCapture {
  std::string product_title;
  std::string start_address;
};

std::expected<void, std::string> app_setup(SetupCapture capture, vessel::AppHandle app);

}  // namespace talvo
