// The URL corpora of the benchmarks, generated from fixed seeds so that every
// run parses the same inputs.
//
// query_heavy_corpus(): long queries, international hosts, IPv4 and IPv6,
// relative references against a base, dot segments and percent-encoding.
//
// short_corpus(): the shapes of real-world link lists: many hosts of
// popular-site shapes (a name, sometimes two, under a common top-level or
// second-level domain; "www." or another sub-domain on most), mostly https,
// short paths of words, slugs and ids, few queries and fragments, some ports,
// upper-case letters now and then, and a few IPv4, IDN and non-special URLs.
// About 46 bytes a URL.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace url_bench {

struct Entry {
  std::string input;
  bool relative;            // parsed against kBase
  bool international_host;  // written with non-ASCII, so mapped through UTS #46
};

inline constexpr std::string_view kBase = "https://app.talvo.io/app/hvac/zones/1?standalone=1";

inline bool has_non_ascii(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return (c & 0x80) != 0; });
}

inline std::vector<Entry> query_heavy_corpus(std::size_t count) {
  static constexpr const char* kHosts[] = {"app.talvo.io",
                                           "hub.talvo.io",
                                           "www.Example.com",
                                           "cdn.static.example.net",
                                           "b\xC3\xBC\x63her.example",
                                           "m\xC3\xBCnchen.de",
                                           "\xE4\xBE\x8B\xE3\x81\x88.jp",
                                           "xn--nxasmq6b.example",
                                           "192.168.1.20",
                                           "10.0.0.1",
                                           "[2001:db8::1]",
                                           "[fe80::1ff:fe23:4567:890a]",
                                           "localhost",
                                           "api.v2.service.internal"};
  static constexpr const char* kSchemes[] = {"https://", "http://", "wss://", "HTTPS://"};
  static constexpr const char* kSegments[] = {
      "app",         "hvac", "zones",      "..", ".",       "%2e%2E",     "floor%201",
      "caf\xC3\xA9", "a b",  "index.html", "v1", "sensors", "temperature"};
  static constexpr const char* kRelatives[] = {
      "../up/",    "./here", "//other.example/p", "?only=q", "#frag", "sub/dir/",
      "/abs/path", "..",     "a/../../b",         "%7Euser/"};
  std::mt19937 random(190);
  auto pick = [&random](const auto& list) { return list[random() % std::size(list)]; };
  std::vector<Entry> corpus;
  corpus.reserve(count);
  while (corpus.size() < count) {
    std::string url;
    const bool relative = random() % 4 == 0;
    bool international_host = false;
    if (relative) {
      for (int i = 1 + static_cast<int>(random() % 3); i > 0; --i) url += pick(kRelatives);
    } else {
      url = pick(kSchemes);
      if (random() % 10 == 0) url += "user:pa%20ss@";
      const std::string_view host = pick(kHosts);
      international_host = has_non_ascii(host);
      url += host;
      if (random() % 5 == 0) url += ":" + std::to_string(1024 + random() % 60000);
    }
    for (int i = static_cast<int>(random() % 6); i > 0; --i) {
      url += '/';
      url += pick(kSegments);
    }
    if (random() % 2 == 0) {
      url += "?standalone=1&sv=1.0.0.13";
      // Some queries are long, as tracking and state parameters make them.
      for (int i = random() % 3 == 0 ? 20 : 2; i > 0; --i) {
        url += "&k" + std::to_string(random() % 100) + "=v%20" + std::to_string(random());
      }
    }
    if (random() % 4 == 0) url += "#section-" + std::to_string(random() % 50);
    corpus.push_back({std::move(url), relative, international_host});
  }
  return corpus;
}

inline std::vector<Entry> short_corpus(std::size_t count) {
  static constexpr const char* kWords[] = {
      "news",  "shop",   "cloud", "data",  "music", "video", "photo", "game", "travel", "food",
      "home",  "sport",  "tech",  "mail",  "maps",  "wiki",  "book",  "film", "auto",   "bank",
      "city",  "health", "store", "radio", "press", "daily", "world", "net",  "app",    "web",
      "star",  "blue",   "green", "fast",  "smart", "open",  "live",  "info", "pay",    "learn",
      "pixel", "forum",  "space", "code",  "hub",   "box",   "zone",  "dev",  "chat",   "social"};
  static constexpr const char* kTlds[] = {
      ".com", ".com", ".com", ".com", ".org", ".net",  ".de",     ".co.uk", ".io",
      ".jp",  ".fr",  ".ru",  ".it",  ".nl",  ".pl",   ".com.br", ".es",    ".ca",
      ".edu", ".gov", ".tv",  ".co",  ".me",  ".info", ".com.au", ".in"};
  static constexpr const char* kSubdomains[] = {"www.",  "www.",  "www.",  "www.",    "m.",
                                                "en.",   "api.",  "cdn.",  "static.", "blog.",
                                                "mail.", "docs.", "news.", "img."};
  static constexpr const char* kSegments[] = {
      "wiki",     "news",       "article",  "watch",    "p",        "en",       "products",
      "search",   "user",       "about",    "contact",  "blog",     "tags",     "2024",
      "05",       "index.html", "static",   "js",       "css",      "images",   "login",
      "help",     "docs",       "api",      "v1",       "main.css", "feed",     "category",
      "articles", "download",   "releases", "settings", "politics", "business", "support"};
  static constexpr const char* kSlugs[] = {
      "how-to-fix-a-slow-laptop", "Main_Page",   "best-of-2024",       "release-notes",
      "getting-started",          "faq",         "United_States",      "privacy-policy",
      "weekend-weather-forecast", "summer-sale", "top-10-city-breaks", "terms-of-service"};
  static constexpr const char* kQueryKeys[] = {"id", "q", "v", "page", "ref", "lang", "s"};
  static constexpr const char* kInternationalHosts[] = {
      "m\xC3\xBCnchen.de", "b\xC3\xBC\x63her.example", "\xE4\xBE\x8B\xE3\x81\x88.jp",
      "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84"};
  static constexpr const char* kOthers[] = {
      "mailto:info@example.com",     "file:///home/user/notes.txt", "ftp://ftp.example.org/pub/",
      "javascript:void(0)",          "data:text/plain,hello",       "tel:+15551234567",
      "git://git.example.org/r.git", "ws://chat.example.net/socket"};
  std::mt19937 random(4510);
  auto pick = [&random](const auto& list) { return list[random() % std::size(list)]; };
  auto chance = [&random](unsigned percent) { return random() % 100 < percent; };
  auto id = [&random](unsigned digits) {
    std::string text;
    for (unsigned i = 0; i < digits; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  std::vector<Entry> corpus;
  corpus.reserve(count);
  while (corpus.size() < count) {
    if (chance(3)) {
      corpus.push_back({pick(kOthers), false, false});
      continue;
    }
    std::string url = chance(80) ? "https://" : "http://";
    bool international_host = false;
    if (chance(1)) {
      url += std::to_string(1 + random() % 223) + "." + std::to_string(random() % 256) + "." +
             std::to_string(random() % 256) + "." + std::to_string(1 + random() % 254);
    } else if (chance(1)) {
      url += pick(kInternationalHosts);
      international_host = true;
    } else {
      if (chance(85)) url += pick(kSubdomains);
      url += pick(kWords);
      if (chance(60)) {
        if (chance(30)) url += '-';
        url += pick(kWords);
      }
      url += pick(kTlds);
      if (chance(2)) std::transform(url.begin(), url.end(), url.begin(), ::toupper);
    }
    if (chance(3)) {
      url += ':';
      url += std::to_string(chance(20) ? 443 : 1024 + random() % 9000);
    }
    const unsigned shape = random() % 20;
    if (shape == 0) {
      // The site's root, written without a path now and then.
      if (chance(50)) url += '/';
    } else if (shape < 9) {
      url += '/';
      url += pick(kSegments);
      if (chance(85)) {
        url += '/';
        url += pick(kSegments);
      }
      url += '/';
      url += pick(kSlugs);
    } else if (shape < 15) {
      url += '/';
      url += pick(kSegments);
      url += '/';
      url += pick(kSegments);
      url += '/';
      url += id(5 + random() % 5);
      if (chance(30)) url += ".html";
    } else {
      url += '/';
      url += pick(kSegments);
      url += '/';
      url += pick(kSegments);
      url += '/';
      url += pick(kSegments);
      if (chance(5)) url += "/caf%C3%A9";
      if (chance(15)) url += '/';
    }
    if (chance(10)) {
      url += '?';
      url += pick(kQueryKeys);
      url += '=';
      url += id(3 + random() % 6);
    }
    if (chance(3)) {
      url += '#';
      url += pick(kSlugs);
    }
    corpus.push_back({std::move(url), false, international_host});
  }
  return corpus;
}

}  // namespace url_bench
