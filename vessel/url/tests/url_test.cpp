// The parts of the URL API that the WPT data does not reach: the record's own
// members, percent-encoding, and hostile input.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vessel/url.h"

namespace vessel::url {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

TEST(UrlRecord, MembersTellNullFromEmpty) {
  struct Case {
    std::string input;
    HostKind host_kind;
    std::optional<std::uint16_t> port;
    bool opaque_path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
  };
  const Case cases[] = {
      {"https://u:p@App.Talvo.io:8443/a?#", HostKind::Domain, 8443, false, "", ""},
      {"https://app.talvo.io:443/", HostKind::Domain, std::nullopt, false, std::nullopt,
       std::nullopt},
      {"http://0x7f.1/?q=1", HostKind::Ipv4, std::nullopt, false, "q=1", std::nullopt},
      {"ws://[0:0::1]:80/#f", HostKind::Ipv6, std::nullopt, false, std::nullopt, "f"},
      {"sc://Host:1/", HostKind::Opaque, 1, false, std::nullopt, std::nullopt},
      {"file:///C|/x", HostKind::Empty, std::nullopt, false, std::nullopt, std::nullopt},
      {"mailto:someone@example.com?subject=hi", HostKind::None, std::nullopt, true, "subject=hi",
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->host_kind(), c.host_kind) << c.input;
    EXPECT_EQ(url->has_host(), c.host_kind != HostKind::None) << c.input;
    EXPECT_EQ(url->port_number(), c.port) << c.input;
    EXPECT_EQ(url->has_opaque_path(), c.opaque_path) << c.input;
    EXPECT_EQ(url->query(), c.query) << c.input;
    EXPECT_EQ(url->fragment(), c.fragment) << c.input;
  }
  const auto url = parse("https://u:p@App.Talvo.io:8443/a?#");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_TRUE(url->is_special());
  EXPECT_EQ(url->hostname(), "app.talvo.io");
  EXPECT_EQ(url->origin(), "https://app.talvo.io:8443");
  EXPECT_EQ(url->search(), "");
  EXPECT_EQ(url->hash(), "");
}

TEST(UrlHost, InternationalHostsCompareInTheirAsciiForm) {
  const auto unicode = parse("https://B\xC3\xBC\x63her.Example/");
  const auto ascii = parse("https://xn--bcher-kva.example/path");
  ASSERT_TRUE(unicode && ascii);
  EXPECT_EQ(unicode->hostname(), ascii->hostname());
  EXPECT_EQ(unicode->origin(), "https://xn--bcher-kva.example");
}

// Every width of a decimal octet (one to three digits) in every position,
// from each IPv4 notation the parser reads.
TEST(UrlHost, Ipv4AddressesSerializeAsFourDecimalOctets) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"http://0/", "0.0.0.0"},
      {"http://4294967295/", "255.255.255.255"},
      {"http://9.10.99.100/", "9.10.99.100"},
      {"http://0x0a.0x63.0x64.0xff/", "10.99.100.255"},
      {"http://0310.0.07.012/", "200.0.7.10"},
      {"http://1.2.65535/", "1.2.255.255"},
      {"http://16909060/", "1.2.3.4"},
      {"http://255.0x1.0.99/?q#f", "255.1.0.99"},
  };
  for (const auto& [input, host] : cases) {
    const auto url = parse(input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->host_kind(), HostKind::Ipv4) << input;
    EXPECT_EQ(url->hostname(), host) << input;
    EXPECT_EQ(url->origin(), "http://" + std::string(host)) << input;
  }
}

// The parser keeps scratch buffers per thread; threads parsing at once must
// not see one another's.
TEST(UrlThreads, ParsesOnManyThreadsAtOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"HTTPS://App.Talvo.io:443/a/../b?q#f", "https://app.talvo.io/b?q#f"},
      {"http://B\xC3\xBC\x63her.example/%2e/x", "http://xn--bcher-kva.example/x"},
      {"file:///C|/d/../e", "file:///C:/e"},
      {"sc://u:p@h:1/p?q#f", "sc://u:p@h:1/p?q#f"},
  };
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const auto& [input, href] = cases[(i + t) % std::size(cases)];
        const auto url = parse(input);
        if (!url || url->href() != href) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(UrlPercentEncode, SetsAndFormSerializer) {
  const std::string text = "a b&c=d/\xC3\xA9~*'";
  EXPECT_EQ(percent_encode(text, EncodeSet::C0Control), text.substr(0, 8) + "%C3%A9~*'");
  EXPECT_EQ(percent_encode(text, EncodeSet::Path), "a%20b&c=d/%C3%A9~*'");
  EXPECT_EQ(percent_encode(text, EncodeSet::SpecialQuery), "a%20b&c=d/%C3%A9~*%27");
  EXPECT_EQ(percent_encode(text, EncodeSet::Component), "a%20b%26c%3Dd%2F%C3%A9~*'");
  EXPECT_EQ(percent_encode(text, EncodeSet::FormUrlencoded, true), "a+b%26c%3Dd%2F%C3%A9%7E*%27");
  const std::pair<std::string_view, std::string_view> tuples[] = {{"name", "J\xC3\xBCrgen R"},
                                                                  {"a&b", ""}};
  EXPECT_EQ(form_urlencoded_serialize(tuples), "name=J%C3%BCrgen+R&a%26b=");
}

TEST(UrlBadInput, InvalidUtf8IsDecodedWithReplacementCharacters) {
  // Each invalid sequence becomes one U+FFFD, as the Encoding Standard decodes it.
  const std::pair<std::string, std::string> cases[] = {
      {"http://h/\xFF", "http://h/%EF%BF%BD"},
      {"http://h/\xC3", "http://h/%EF%BF%BD"},
      {"http://h/\xC3(", "http://h/%EF%BF%BD("},
      {"http://h/\xED\xA0\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // a surrogate
      {"http://h/\xF0\x9F\x98", "http://h/%EF%BF%BD"},                    // cut short
      {"http://h/\xC0\xAF", "http://h/%EF%BF%BD%EF%BF%BD"},               // overlong
      {"http://h/?\xF4\x90\x80\x80#\x80",
       "http://h/?%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD#%EF%BF%BD"},
      {"sc:\xFE\xE2\x82\xAC", "sc:%EF%BF%BD%E2%82%AC"},
  };
  for (const auto& [input, href] : cases) {
    const auto url = parse(input);
    ASSERT_TRUE(url) << href;
    EXPECT_EQ(url->href(), href);
  }
  // In a host, U+FFFD is not allowed, whether it came raw or percent-encoded.
  EXPECT_FALSE(parse("http://\xFF/"));
  EXPECT_FALSE(parse("http://a%FFb/"));
  EXPECT_FALSE(parse("http://\xEF\xBF\xBD/"));
}

TEST(UrlBadInput, NulBytes) {
  EXPECT_EQ(parse("\0http://h/\0"s)->href(), "http://h/");  // C0 controls are trimmed
  EXPECT_EQ(parse("http://h/a\0b?c\0#d\0e"s)->href(), "http://h/a%00b?c%00#d%00e");
  EXPECT_FALSE(parse("http://h\0st/"s));  // a forbidden host code point
  EXPECT_FALSE(parse("sc://h\0st/"s));
  EXPECT_FALSE(parse("\0\0\0"s));
}

TEST(UrlBadInput, OneMebibyteInputs) {
  const std::size_t size = 1 << 20;
  const auto long_path = parse("http://h/" + std::string(size, 'a'));
  ASSERT_TRUE(long_path);
  EXPECT_EQ(long_path->pathname().size(), size + 1);
  const auto encoded = parse("sc:" + std::string(size, '\x01') + "x");
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->href().size(), 3 + 3 * size + 1);
  const auto slashes = parse("file:" + std::string(size, '/'));
  ASSERT_TRUE(slashes);
  EXPECT_TRUE(parse("http://" + std::string(size, 'a') + "/"));  // no DNS length check
  // Non-ASCII hosts of that size go through IDNA: a value or failure, no crash.
  std::string wide_host;
  for (std::size_t i = 0; i < size / 2; ++i) wide_host += "\xC3\xA9";
  const auto idn = parse("http://" + wide_host + "/");
  if (idn) {
    EXPECT_TRUE(idn->hostname().starts_with("xn--"));
  }
  EXPECT_FALSE(parse("http://[" + std::string(size, ':') + "]/"));
  EXPECT_FALSE(parse("http://1." + std::string(size, '1') + "/"));
  EXPECT_TRUE(parse(std::string(size, '?'), &*long_path));
}

TEST(UrlBadInput, ThousandsOfDotSegments) {
  std::string up;
  std::string here;
  std::string mixed;
  for (int i = 0; i < 5000; ++i) {
    up += "../";
    here += "./";
    mixed += i % 2 == 0 ? "%2e%2E/" : "a/.%2e/";
  }
  EXPECT_EQ(parse("http://h/a/b/" + up + "x")->href(), "http://h/x");
  EXPECT_EQ(parse("http://h/a/" + here + "x")->href(), "http://h/a/x");
  EXPECT_EQ(parse("http://h/" + mixed + "x")->href(), "http://h/x");
  EXPECT_EQ(parse("file:///C:/" + up)->href(), "file:///C:/");
  const auto base = parse("http://h/a/b/c");
  EXPECT_EQ(parse(up + "y", &*base)->href(), "http://h/y");
}

// Any byte string gives a value or failure, and what is serialised parses
// again to the same serialisation.
TEST(UrlBadInput, RandomInputsReparseToTheirOwnHref) {
  static constexpr std::string_view kPieces[] = {"http:",
                                                 "https:",
                                                 "file:",
                                                 "sc:",
                                                 "blob:",
                                                 "//",
                                                 "/",
                                                 "\\",
                                                 "@",
                                                 ":",
                                                 "[",
                                                 "]",
                                                 "?",
                                                 "#",
                                                 ".",
                                                 "..",
                                                 "%2e",
                                                 "%",
                                                 "%41",
                                                 "0x",
                                                 "1",
                                                 "255",
                                                 "::",
                                                 "a",
                                                 "B",
                                                 "xn--",
                                                 "\xC3\xA9",
                                                 "\xFF",
                                                 "\xE2\x80\x8D",
                                                 " ",
                                                 "\t",
                                                 "\0"sv,
                                                 "|",
                                                 "C:",
                                                 "localhost",
                                                 "%00",
                                                 "^",
                                                 "'"};
  std::mt19937 random(20261231);
  const auto base = parse("http://user:pw@example.org:8080/a/b/c?q#f");
  for (int i = 0; i < 20000; ++i) {
    std::string input;
    const int length = static_cast<int>(random() % 12);
    for (int j = 0; j < length; ++j) input += kPieces[random() % std::size(kPieces)];
    for (const Url* against : {static_cast<const Url*>(nullptr), &*base}) {
      const auto url = parse(input, against);
      if (!url) continue;
      const auto again = parse(url->href());
      ASSERT_TRUE(again) << url->href();
      EXPECT_EQ(again->href(), url->href()) << input;
    }
  }
}

}  // namespace
}  // namespace vessel::url
