// URL parsing and serialisation over a corpus of real-world shapes: long
// queries, international hosts, IPv4 and IPv6, relative references against a
// base, dot segments and percent-encoding. The baseline copies each input into
// a fresh string: the least that producing one href costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "vessel/url.h"

// Heap allocations of the process, counted to show what a parse allocates.
// (GCC takes the replaced operators for the built-in ones and warns about free.)
std::atomic<std::size_t> allocations{0};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace {

struct Entry {
  std::string input;
  bool relative;
  bool international_host;  // written with non-ASCII, so mapped through UTS #46
};

std::vector<Entry> make_corpus(std::size_t count) {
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
      international_host = std::ranges::any_of(host, [](char c) { return c & 0x80; });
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

const std::vector<Entry>& corpus() {
  static const std::vector<Entry> entries = make_corpus(10000);
  return entries;
}

// The part of the corpus that a benchmark parses.
enum class Subset { All, AsciiHosts, InternationalHosts };

std::vector<const Entry*> entries_of(Subset subset) {
  std::vector<const Entry*> entries;
  for (const auto& entry : corpus()) {
    if (subset == Subset::All ||
        (subset == Subset::InternationalHosts) == entry.international_host) {
      entries.push_back(&entry);
    }
  }
  return entries;
}

// Per URL parsed: time, and heap allocations since `allocations_before`.
void set_counters(benchmark::State& state, std::size_t urls_per_iteration,
                  std::size_t allocations_before) {
  const auto urls = static_cast<double>(state.iterations() * urls_per_iteration);
  state.counters["ns_per_url"] =
      benchmark::Counter(urls * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_url"] =
      static_cast<double>(allocations.load() - allocations_before) / urls;
}

void BM_CopyInputBaseline(benchmark::State& state) {
  corpus();
  const std::size_t allocations_before = allocations.load();
  for (auto _ : state) {
    for (const auto& entry : corpus()) {
      std::string copy(entry.input);
      benchmark::DoNotOptimize(copy.data());
    }
  }
  set_counters(state, corpus().size(), allocations_before);
}
BENCHMARK(BM_CopyInputBaseline);

void BM_ParseAndHref(benchmark::State& state, Subset subset) {
  const auto base = vessel::url::parse("https://app.talvo.io/app/hvac/zones/1?standalone=1");
  const std::vector<const Entry*> entries = entries_of(subset);
  const std::size_t allocations_before = allocations.load();
  std::size_t failures = 0;
  for (auto _ : state) {
    for (const Entry* entry : entries) {
      const auto url = vessel::url::parse(entry->input, entry->relative ? &*base : nullptr);
      if (url) {
        benchmark::DoNotOptimize(url->href().data());
      } else {
        ++failures;
      }
    }
  }
  set_counters(state, entries.size(), allocations_before);
  state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK_CAPTURE(BM_ParseAndHref, all, Subset::All);
// Hosts that are ASCII already (relative references included), and those
// that UTS #46 maps.
BENCHMARK_CAPTURE(BM_ParseAndHref, ascii_hosts, Subset::AsciiHosts);
BENCHMARK_CAPTURE(BM_ParseAndHref, international_hosts, Subset::InternationalHosts);

}  // namespace

BENCHMARK_MAIN();
