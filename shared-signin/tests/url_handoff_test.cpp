/*
 * Pins down how the sign-in handoff address is put together: an address is cut down to a path on
 * the server's own origin, text is percent-encoded byte by byte, and ticket and path are joined
 * into the session address. Tables fix chosen inputs and their results, and a random run then
 * checks the first two steps against general rules. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <string_view>

#include <shared_signin/url/handoff_url.h>

namespace talvo::signin {
namespace {

struct TextCase {
  std::string_view input;
  std::string_view expected;
};

TEST(PercentEncodeComponent, KeepsUnreservedAndEncodesEveryOtherByte) {
  // The case with a NUL byte gives its length, because a view made from a plain literal would end
  // at the first NUL.
  const TextCase cases[] = {
      {"", ""},
      {"~._-", "~._-"},
      {"AZaz09", "AZaz09"},
      {" ", "%20"},
      {"\xC3\xA9", "%C3%A9"},  // é
      {"/app/hvac?standalone=1", "%2Fapp%2Fhvac%3Fstandalone%3D1"},
      {"a&b=c+d%e", "a%26b%3Dc%2Bd%25e"},
      {std::string_view("\x00\x7F\xFF", 3), "%00%7F%FF"},
      {"\xE2\x82\xAC", "%E2%82%AC"},  // €, three bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode_component(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(NormalizeNextPath, KeepsThePathOnTheServersOrigin) {
  const TextCase cases[] = {
      {"https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13",
       "/app/hvac?standalone=1&sv=1.0.0.13"},
      {"https://h.example", "/"},
      {"https://h.example?x=1", "/?x=1"},
      {"https://h.example#top", "/#top"},
      {"https://h.example//other/x", "/other/x"},
      {"https://h.example////x", "/x"},
      {"  //other  ", "/other"},
      {"\t\n https://h.example/p \r", "/p"},
      // U+00A0 and U+3000 are white space too.
      {"\xC2\xA0/p\xE3\x80\x80", "/p"},
      {"/p?u=http://h.example/x", "/x"},
      {"", "/"},
      {"   ", "/"},
      {"/", "/"},
      {"//", "/"},
      {"?q", "/?q"},
      {"#f", "/#f"},
      // Text before the first '/', '?' or '#' is taken as a host.
      {"app/hvac", "/hvac"},
      {"app", "/"},
      {"https://h.example?next=//evil", "/?next=//evil"},
      {"https://h.example/a b/\xC3\xA9", "/a b/\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_next_path(c.input), c.expected) << "input: " << c.input;
  }
}

// Any bytes at all: addresses come from the command line.
TEST(HandoffUrlRules, HoldForArbitraryBytes) {
  // Separators, white space (U+00A0, U+3000), a stray byte and NUL, mixed
  // with random bytes.
  static constexpr char kPieces[] =
      "/?#:. \t\xC2\xA0\xE3\x80\x80"
      "a%\xFF";
  // sizeof counts the closing NUL, so the 15 written bytes give 16 choices. The literal is split
  // before the letter a because a hex escape takes in every hex digit after it.
  const std::string_view pieces(kPieces, sizeof kPieces);  // with the NUL
  const auto is_unreserved = [](char c) {
    // isalnum is undefined for a negative char, hence the cast.
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~").contains(c);
  };
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 random(20261231);
  for (int round = 0; round < 20000; ++round) {
    std::string input(random() % 24, '\0');
    for (char& c : input) {
      c = random() % 4 == 0 ? static_cast<char>(random() % 256) : pieces[random() % pieces.size()];
    }
    const std::string path = normalize_next_path(input);
    ASSERT_TRUE(path.starts_with('/')) << ::testing::PrintToString(input);
    // A browser reads a leading // as the start of a host name, so such a path would leave the
    // origin.
    ASSERT_FALSE(path.starts_with("//")) << ::testing::PrintToString(input);

    const std::string encoded = percent_encode_component(input);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      if (encoded[i] != '%') {
        ASSERT_TRUE(is_unreserved(encoded[i])) << encoded;
        decoded += encoded[i];
        continue;
      }
      // An escape at i fills i to i + 2: %2F at i = 0 needs a size of at least 3.
      ASSERT_LE(i + 3, encoded.size()) << encoded;
      const std::string hex = encoded.substr(i + 1, 2);
      ASSERT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << encoded;
      decoded += static_cast<char>(std::stoi(hex, nullptr, 16));
      // Skips the two digits; the loop's own step skips the percent sign.
      i += 2;
    }
    ASSERT_EQ(decoded, input);
  }
}

TEST(SessionHandoffUrl, CarriesTheTicketAndTheEncodedReturnPath) {
  // The path's own & and = come out as %26 and %3D, so sv stays inside next instead of becoming a
  // parameter of the session address.
  EXPECT_EQ(session_handoff_url("tkt_0123456789abcdef", "/app/hvac?standalone=1&sv=1.0.0.13"),
            "https://app.talvo.io/api/sso/session?ticket=tkt_0123456789abcdef"
            "&next=%2Fapp%2Fhvac%3Fstandalone%3D1%26sv%3D1.0.0.13");
  // The return path of the built-in panel address.
  EXPECT_EQ(session_handoff_url("t", normalize_next_path(settings::PANEL_URL)),
            "https://app.talvo.io/api/sso/session?ticket=t"
            "&next=%2Fapp%2Fhvac%3Fstandalone%3D1%26sv%3D1.0.0.13");
  EXPECT_EQ(session_handoff_url("a+b/c=", "/"),
            "https://app.talvo.io/api/sso/session?ticket=a%2Bb%2Fc%3D&next=%2F");
  EXPECT_EQ(session_handoff_url("", ""), "https://app.talvo.io/api/sso/session?ticket=&next=");
}

}  // namespace
}  // namespace talvo::signin
