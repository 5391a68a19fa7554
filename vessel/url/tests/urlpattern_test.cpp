#include "vessel/urlpattern.h"

#include <gtest/gtest.h>

TEST(UrlPatternGrant, Placeholder) {
  auto pattern = vessel::url::UrlPattern::compile("https://app.talvo.io");
  ASSERT_TRUE(pattern.has_value()) << pattern.error();
  EXPECT_TRUE(pattern->test("https://app.talvo.io"));
}
