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

// Schemes are lowercased and told special or not eight bytes at a time:
// lengths around that, every special scheme in either case, and names that
// differ from one by a byte or a length.
TEST(UrlScheme, SpecialSchemesAndTheirDefaultPortsInEitherCase) {
  struct Case {
    std::string_view input;
    std::string_view href;
    bool special;
  };
  static constexpr Case kCases[] = {
      {"HTTP://h:80/", "http://h/", true},
      {"hTtPs://h:443/", "https://h/", true},
      {"WS://h:80", "ws://h/", true},
      {"Wss://h:443", "wss://h/", true},
      {"FTP://h:21/", "ftp://h/", true},
      {"FILE://h/p", "file://h/p", true},
      {"https://h:80/", "https://h:80/", true},
      {"http://h:443/", "http://h:443/", true},
      {"HTTPX://h:80/", "httpx://h:80/", false},
      {"htt://h:80/", "htt://h:80/", false},
      {"ftps://h:21/", "ftps://h:21/", false},
      {"fil://h/p", "fil://h/p", false},
      {"w://h", "w://h", false},
      {"A:b", "a:b", false},
      {"HTTPSHTT://h/", "httpshtt://h/", false},
      {"HTTPSHTTP://h/", "httpshttp://h/", false},
      {"Z0+-.AbCdEfGhIjK:x", "z0+-.abcdefghijk:x", false},
  };
  for (const Case& c : kCases) {
    const auto url = parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->href(), c.href) << c.input;
    EXPECT_EQ(url->is_special(), c.special) << c.input;
  }
  // A base's scheme taken by a relative reference stays special.
  const auto base = parse("WSS://h:443/a/b");
  ASSERT_TRUE(base);
  const auto relative = parse("../c?q", &*base);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->href(), "wss://h/c?q");
  EXPECT_TRUE(relative->is_special());
}

// Path, query and fragment are copied in runs of plain bytes found a block at
// a time: a byte to encode before, at and after a block's edge and the
// input's end, with plain bytes on either side.
TEST(UrlPlainRuns, EncodedBytesAroundBlockEdges) {
  struct Part {
    std::string_view prefix;  // the URL up to the part
    char byte;                // a byte that the part encodes
    std::string_view encoded;
  };
  static constexpr Part kParts[] = {
      {"http://h/", '{', "%7B"}, {"http://h/?", '"', "%22"}, {"http://h/?", '\'', "%27"},
      {"sc:/?", '<', "%3C"},     {"http://h/#", '`', "%60"}, {"sc:", '\x7F', "%7F"},
      {"http://h/", '\xC3', ""},
  };
  for (const Part& part : kParts) {
    for (const std::size_t before : {0, 1, 5, 6, 7, 15, 16, 17, 31, 32, 33}) {
      for (const std::size_t after : {0, 1, 15, 16, 17, 40}) {
        const std::string head = std::string(part.prefix) + std::string(before, 'a');
        const std::string tail = std::string(after, 'b');
        // A lone lead byte is invalid: it is decoded as U+FFFD first.
        const std::string encoded = part.encoded.empty() ? "%EF%BF%BD" : std::string(part.encoded);
        const auto url = parse(head + part.byte + tail);
        ASSERT_TRUE(url) << head << part.byte << tail;
        EXPECT_EQ(url->href(), head + encoded + tail) << before << " " << after;
      }
    }
  }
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

// Everything a Url tells, to compare two of them.
std::string describe(const std::optional<Url>& url) {
  if (!url) return "failure";
  std::string text(url->href());
  for (const std::string& field :
       {url->protocol(), std::string(url->username()), std::string(url->password()), url->host(),
        std::string(url->hostname()), url->port(), url->pathname(), url->search(), url->hash(),
        url->origin(), std::to_string(static_cast<int>(url->host_kind())),
        std::to_string(url->port_number().value_or(0)), std::string(url->query().value_or("-")),
        std::string(url->fragment().value_or("-"))}) {
    text += '|';
    text += field;
  }
  return text;
}

// Absolute http(s) URLs that need no change but lower case, a default port
// and an empty path are read in one pass, apart from the state machine; a
// leading space (which the parser trims) always takes the state machine, so
// both must agree on every input. The cases are the common shape and its
// near misses.
TEST(UrlCommonShape, OnePassAndStateMachineGiveTheSameUrl) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://www.example.com", "https://www.example.com/"},
      {"https://WWW.Example.COM/A/b?Q#F", "https://www.example.com/A/b?Q#F"},
      {"http://example.com:80/x", "http://example.com/x"},
      {"https://example.com:443?q", "https://example.com/?q"},
      {"wss://example.com:443#f", "wss://example.com/#f"},
      {"ws://example.com:8080", "ws://example.com:8080/"},
      {"ftp://files.example.org:21/pub/", "ftp://files.example.org/pub/"},
      {"https://example.com:08443/", "https://example.com:8443/"},
      {"https://example.com:/x", "https://example.com/x"},
      {"https://a_b-c.example.com./p", "https://a_b-c.example.com./p"},
      {"https://example.com/.well-known/x", "https://example.com/.well-known/x"},
      {"https://example.com/a/./b/../c/%2e%2E/d", "https://example.com/a/d"},
      {"https://example.com/a%2Fb/%7Euser", "https://example.com/a%2Fb/%7Euser"},
      {"https://example.com/a b/\xC3\xA9", "https://example.com/a%20b/%C3%A9"},
      {"https://example.com/a\\b", "https://example.com/a/b"},
      {"https://example.com/{x}^`|", "https://example.com/%7Bx%7D%5E%60|"},
      {"https://example.com/?a'b^{c}#d`e", "https://example.com/?a%27b^{c}#d%60e"},
      {"https://example.com/p#f?not-a-query#x", "https://example.com/p#f?not-a-query#x"},
      {"https://example.com/p?q?r#f", "https://example.com/p?q?r#f"},
      {"https://user:pa%20ss@example.com/", "https://user:pa%20ss@example.com/"},
      {"https://192.168.0.1:8080/", "https://192.168.0.1:8080/"},
      {"https://example.0x10/", "failure"},
      {"https://1.2.3.4./", "https://1.2.3.4/"},
      {"https://example.123abc/", "https://example.123abc/"},
      {"https://[::1]:443/", "https://[::1]/"},
      {"https://b\xC3\xBC\x63her.example/", "https://xn--bcher-kva.example/"},
      {"https://ex%41mple.com/", "https://example.com/"},
      {"https://example.com:65535/", "https://example.com:65535/"},
      {"https://example.com:65536/", "failure"},
      {"https://example.com:123456/", "failure"},
      {"https://example.com:1a/", "failure"},
      {"https://exa mple.com/", "failure"},
      {"https://example.com/a\tb\nc", "https://example.com/abc"},
      {"https://example.com/trailing ", "https://example.com/trailing"},
      {"HTTPS://example.com/", "https://example.com/"},
      {"HtTp://Example.com:80/a?b#c", "http://example.com/a?b#c"},
      {"WSS://example.com:443/x", "wss://example.com/x"},
      {"FTP://files.example.org/pub/", "ftp://files.example.org/pub/"},
      {"HTTPX://example.com/", "httpx://example.com/"},
      {"https://www.9gag.example/x", "https://www.9gag.example/x"},
      {"https://9gag.example/x", "https://9gag.example/x"},
      {"https://example.1/x", "failure"},
      {"https://.example.com/x", "https://.example.com/x"},
      {"https://ab.cd/ef", "https://ab.cd/ef"},
      {"https://ab.cd/efg", "https://ab.cd/efg"},
      {"https://ab.cd/e'g", "https://ab.cd/e'g"},
      {"https://ab.cd:1/", "https://ab.cd:1/"},
      {"https://ab.cd/..", "https://ab.cd/"},
      {"https://example.com/p?", "https://example.com/p?"},
      {"https://example.com/p#", "https://example.com/p#"},
      {"https://example.com/p?#", "https://example.com/p?#"},
      {"https://example.com/p?a=%#41", "https://example.com/p?a=%#41"},
      {"https://example.com/p?q=\xC3\xA9#\xC3\xA9", "https://example.com/p?q=%C3%A9#%C3%A9"},
      {"https://example.com/p?a'b", "https://example.com/p?a%27b"},
      {"sc://example.com/p?a'b", "sc://example.com/p?a'b"},
      {"https:example.com/", "https://example.com/"},
      {"https:///example.com/", "https://example.com/"},
      {"https://", "failure"},
  };
  for (const auto& [input, href] : cases) {
    const auto url = parse(input);
    EXPECT_EQ(url ? std::string(url->href()) : "failure", href) << input;
    EXPECT_EQ(describe(url), describe(parse(" " + input))) << input;
  }
}

// The same agreement over many inputs made of the common shape's parts and
// the near misses of each.
TEST(UrlCommonShape, RandomNearCommonInputsAgreeWithTheStateMachine) {
  static constexpr std::string_view kSchemes[] = {"https://", "http://", "ws://",  "wss://",
                                                  "ftp://",   "HTTP://", "WsS://", "file://",
                                                  "sc://",    "SC://"};
  static constexpr std::string_view kHosts[] = {"www.example.com",
                                                "WWW.EXAMPLE.COM",
                                                "a-b_c.example",
                                                "example.com.",
                                                "1.2.3.4",
                                                "a.b.0x1f",
                                                "a.09",
                                                "9gag.example",
                                                "a.1b.example",
                                                "xn--nxasmq6b.com",
                                                "a%41b.com",
                                                "m\xC3\xBCnchen.de",
                                                "[::1]",
                                                "u:p@h.example",
                                                "",
                                                "a..b",
                                                "localhost"};
  static constexpr std::string_view kPorts[] = {
      "", "", ":", ":0", ":80", ":443", ":21", ":8080", ":08080", ":65535", ":65536", ":1234567"};
  static constexpr std::string_view kSegments[] = {
      "a",        "index.html", ".",   "..",  "%2e", "%2E%2e", ".well-known", "%7Eu", "a b",
      "\xC3\xA9", "a\\b",       "x^y", "{z}", "",    "a|b",    "C:",          "%",    "a\tb"};
  static constexpr std::string_view kQueries[] = {"",     "",     "?",    "?a=b", "?a'b",
                                                  "?a^b", "?a b", "?a#b", "?\x7F"};
  static constexpr std::string_view kFragments[] = {"",     "",     "#",  "#f",
                                                    "#a b", "#f?x", "#`", "#a#b"};
  std::mt19937 random(46);
  auto pick = [&random](const auto& list) { return list[random() % std::size(list)]; };
  int mismatches = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string input(pick(kSchemes));
    input += pick(kHosts);
    input += pick(kPorts);
    for (int segments = static_cast<int>(random() % 4); segments > 0; --segments) {
      input += '/';
      input += pick(kSegments);
    }
    input += pick(kQueries);
    input += pick(kFragments);
    if (describe(parse(input)) != describe(parse(" " + input)) && ++mismatches <= 10) {
      ADD_FAILURE() << input;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Inputs shorter than a block are scanned for tabs, newlines and non-ASCII
// bytes in two overlapping halves: each such byte is found at every place
// of every length, and removed or mended (input is decoded before tabs and
// newlines go, so one inside a UTF-8 sequence leaves both halves invalid).
TEST(UrlBadInput, ShortInputsHaveEveryUnusualByteFound) {
  const std::pair<std::string_view, std::string_view> bytes[] = {
      {"\t", ""},
      {"\n", ""},
      {"\r", ""},
      {"\xC3\xA9", "%C3%A9"},
      {"\xFF", "%EF%BF%BD"},
      {"\t\xC3\xA9", "%C3%A9"},
      {"\xC3\n\xA9", "%EF%BF%BD%EF%BF%BD"},
      {"\n\xFF", "%EF%BF%BD"}};
  const std::string filler = "s:abcdefghijklm";
  for (std::size_t size = 2; size < filler.size(); ++size) {
    for (std::size_t at = 2; at <= size; ++at) {
      for (const auto& [byte, written] : bytes) {
        const std::string input =
            filler.substr(0, at) + std::string(byte) + filler.substr(at, size - at);
        const std::string href =
            filler.substr(0, at) + std::string(written) + filler.substr(at, size - at);
        const auto url = parse(input);
        ASSERT_TRUE(url) << input;
        EXPECT_EQ(url->href(), href) << input;
      }
    }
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
  // Only the bytes from the first non-ASCII one to the last are checked:
  // valid and invalid sequences at each end of that span, with ASCII runs
  // shorter and longer than a block, and blocks' edges, on either side.
  const std::pair<std::string_view, std::string_view> kSequences[] = {{"\xC3\xA9", "%C3%A9"},
                                                                      {"\xC3", "%EF%BF%BD"},
                                                                      {"\xA9", "%EF%BF%BD"},
                                                                      {"\xE2\x82\xAC", "%E2%82%AC"},
                                                                      {"\xE2\x82", "%EF%BF%BD"}};
  for (const std::size_t before : {0, 1, 6, 7, 15, 16, 17, 40}) {
    for (const std::size_t after : {0, 1, 15, 16, 17, 40}) {
      for (const auto& [first, first_href] : kSequences) {
        for (const auto& [last, last_href] : kSequences) {
          const std::string ascii_before(before, 'a');
          const std::string ascii_after(after, 'b');
          const std::string input =
              "sc:" + ascii_before + std::string(first) + "-" + std::string(last) + ascii_after;
          const auto url = parse(input);
          ASSERT_TRUE(url);
          EXPECT_EQ(url->href(), "sc:" + ascii_before + std::string(first_href) + "-" +
                                     std::string(last_href) + ascii_after)
              << before << " " << after;
        }
      }
    }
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
