// URL parsing and serialisation over the corpora of url_corpora.h: one of
// long queries, relative references and unusual hosts, one of short
// real-world links. The baseline copies each input into a fresh string: the
// least that producing one href costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "url_corpora.h"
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

using url_bench::Entry;

// A corpus by name, made once.
enum class Corpus { QueryHeavy, Short };

const std::vector<Entry>& corpus(Corpus which) {
  static const std::vector<Entry> query_heavy = url_bench::query_heavy_corpus(10000);
  static const std::vector<Entry> short_urls = url_bench::short_corpus(10000);
  return which == Corpus::QueryHeavy ? query_heavy : short_urls;
}

// The part of a corpus that a benchmark parses.
enum class Subset { All, AsciiHosts, InternationalHosts };

std::vector<const Entry*> entries_of(Corpus which, Subset subset) {
  std::vector<const Entry*> entries;
  for (const auto& entry : corpus(which)) {
    if (subset == Subset::All ||
        (subset == Subset::InternationalHosts) == entry.international_host) {
      entries.push_back(&entry);
    }
  }
  return entries;
}

// Per URL parsed: time, input bytes, and heap allocations since `allocations_before`.
void set_counters(benchmark::State& state, const std::vector<const Entry*>& entries,
                  std::size_t allocations_before) {
  const auto urls = static_cast<double>(state.iterations() * entries.size());
  std::size_t bytes = 0;
  for (const Entry* entry : entries) bytes += entry->input.size();
  state.counters["ns_per_url"] =
      benchmark::Counter(urls * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_url"] =
      static_cast<double>(bytes) / static_cast<double>(entries.size());
  state.counters["allocs_per_url"] =
      static_cast<double>(allocations.load() - allocations_before) / urls;
}

void BM_CopyInputBaseline(benchmark::State& state, Corpus which) {
  const std::vector<const Entry*> entries = entries_of(which, Subset::All);
  const std::size_t allocations_before = allocations.load();
  for (auto _ : state) {
    for (const Entry* entry : entries) {
      std::string copy(entry->input);
      benchmark::DoNotOptimize(copy.data());
    }
  }
  set_counters(state, entries, allocations_before);
}
BENCHMARK_CAPTURE(BM_CopyInputBaseline, query_heavy, Corpus::QueryHeavy);
BENCHMARK_CAPTURE(BM_CopyInputBaseline, short, Corpus::Short);

void BM_ParseAndHref(benchmark::State& state, Corpus which, Subset subset) {
  const auto base = vessel::url::parse(url_bench::kBase);
  const std::vector<const Entry*> entries = entries_of(which, subset);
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
  set_counters(state, entries, allocations_before);
  state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK_CAPTURE(BM_ParseAndHref, query_heavy, Corpus::QueryHeavy, Subset::All);
// Hosts that are ASCII already (relative references included), and those
// that UTS #46 maps.
BENCHMARK_CAPTURE(BM_ParseAndHref, query_heavy_ascii_hosts, Corpus::QueryHeavy, Subset::AsciiHosts);
BENCHMARK_CAPTURE(BM_ParseAndHref, query_heavy_international_hosts, Corpus::QueryHeavy,
                  Subset::InternationalHosts);
BENCHMARK_CAPTURE(BM_ParseAndHref, short, Corpus::Short, Subset::All);

}  // namespace

BENCHMARK_MAIN();
