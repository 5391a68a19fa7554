#include <gtest/gtest.h>

#include "vessel/url.h"

namespace vessel::url {
namespace {

TEST(Url, ParsesAnHttpsAddress) {
  const auto url = parse("https://App.Talvo.io/app/hvac?standalone=1#top");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://app.talvo.io/app/hvac?standalone=1#top");
}

}  // namespace
}  // namespace vessel::url
