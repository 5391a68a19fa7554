// The updater's base64 work over 1 MiB chunks as the page sends them: the
// check that the chunk's call waits for (on the main thread), and the decoding
// that the writer does; against a copy of the same input as the baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "updater.h"

namespace {

std::string encoded_chunk(std::size_t bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(7);
  std::string text(bytes, 'A');
  for (char& c : text) c = kAlphabet[random() % 64];
  return text;
}

void BM_Decode(benchmark::State& state) {
  const std::string chunk = encoded_chunk(1 << 20);
  std::vector<std::uint8_t> bytes;  // reused, as the writer does
  for (auto _ : state) {
    benchmark::DoNotOptimize(talvo::decode_update_base64(chunk, bytes));
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
}

void BM_CheckAndCount(benchmark::State& state) {
  const std::string chunk = encoded_chunk(1 << 20);
  for (auto _ : state) {
    auto size = talvo::update_base64_size(chunk);
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
}

void BM_CopyBaseline(benchmark::State& state) {
  const std::string chunk = encoded_chunk(1 << 20);
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes(chunk.size());
    std::memcpy(bytes.data(), chunk.data(), chunk.size());
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
}

BENCHMARK(BM_Decode);
BENCHMARK(BM_CheckAndCount);
BENCHMARK(BM_CopyBaseline);

}  // namespace

BENCHMARK_MAIN();
