// The hand-off's return path, from the start address as the URL parser reads it.
#include <gtest/gtest.h>

#include <string>

#include <shared_signin/url/handoff_url.h>

#include "return_path.h"

namespace talvo::signin {
namespace {

TEST(HandoffReturnPath, ThePathAsParsedNeverNamesAnotherHost) {
  struct Case {
    const char* start_address;
    const char* return_path;
  };
  const Case cases[] = {
      {"https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13",
       "/app/hvac?standalone=1&sv=1.0.0.13"},
      // '\' is '/' in a special scheme: the browser would follow //evil.test.
      {"https://app.talvo.io/\\evil.test/landing", "/evil.test/landing"},
      {"https://app.talvo.io\\\\evil.test/landing", "/evil.test/landing"},
      {"https://app.talvo.io/\\/\\evil.test", "/evil.test"},
      {"https://app.talvo.io//evil.test/landing?x=1", "/evil.test/landing?x=1"},
      {"https://app.talvo.io/.//evil.test", "/evil.test"},
      {"  https://app.talvo.io/\\evil.test  ", "/evil.test"},
      // Encoded slashes stay encoded: one path segment on the panel's host.
      {"https://app.talvo.io/%2F%2Fevil.test", "/%2F%2Fevil.test"},
      {"https://app.talvo.io/%5Cevil.test", "/%5Cevil.test"},
      {"https://app.talvo.io/%5C%5Cevil.test", "/%5C%5Cevil.test"},
      // The query and the fragment are kept as they stand, "://" and all.
      {"https://app.talvo.io/p?u=http://evil.test/x", "/p?u=http://evil.test/x"},
      {"https://app.talvo.io/p?next=//evil.test#//x", "/p?next=//evil.test#//x"},
      {"https://app.talvo.io/p?a=\\b", "/p?a=\\b"},
      {"https://app.talvo.io", "/"},
      {"https://app.talvo.io?x=1", "/?x=1"},
      {"https://app.talvo.io#top", "/#top"},
      {"https://user:pw@app.talvo.io:8443/x", "/x"},
      // What the parser tidies is tidied: dot segments, spaces, letters.
      {"https://app.talvo.io/a/../b/./c", "/b/c"},
      {"https://app.talvo.io/caf\xC3\xA9 x", "/caf%C3%A9%20x"},
      // Not an address: the text rule on the text as typed.
      {"app/hvac", "/hvac"},
      {"//evil.test", "/evil.test"},
      {"", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handoff_return_path(c.start_address), c.return_path) << c.start_address;
  }
}

TEST(HandoffReturnPath, TheHandoffAddressCarriesItEncoded) {
  EXPECT_EQ(
      session_handoff_url("t", handoff_return_path("https://app.talvo.io/\\evil.test/landing")),
      std::string(signin_base) + "/api/sso/session?ticket=t&next=%2Fevil.test%2Flanding");
}

}  // namespace
}  // namespace talvo::signin
