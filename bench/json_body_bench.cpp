// Parsing a large call body, as the updater's chunk calls bring them: one
// 1.4 MB base64 string in an object, and a body of many small members. The
// baselines are nlohmann::json::parse on the same bytes and a plain copy of
// them, the least that reading the body costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_body.h"

namespace {

const std::vector<std::uint8_t>& chunk_body() {
  static const std::vector<std::uint8_t> body = [] {
    constexpr std::string_view kBase64 =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(1);
    std::string text = "{\"data\":\"";
    for (int i = 0; i < 1'398'104; ++i) text += kBase64[random() % kBase64.size()];
    text += "\"}";
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }();
  return body;
}

const std::vector<std::uint8_t>& records_body() {
  static const std::vector<std::uint8_t> body = [] {
    std::string text = "{\"records\":[";
    for (int i = 0; i < 20'000; ++i) {
      if (i) text += ',';
      text += "{\"id\":" + std::to_string(i) + ",\"zone\":\"Zone " + std::to_string(i % 40) +
              " \\u00b0C\",\"setpoint\":21.5,\"on\":true,\"tags\":[\"hvac\",null]}";
    }
    text += "]}";
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }();
  return body;
}

std::string_view as_text(const std::vector<std::uint8_t>& body) {
  return {reinterpret_cast<const char*>(body.data()), body.size()};
}

void run_copy(benchmark::State& state, const std::vector<std::uint8_t>& body) {
  for (auto _ : state) {
    std::vector<std::uint8_t> copy = body;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void run_nlohmann(benchmark::State& state, const std::vector<std::uint8_t>& body) {
  for (auto _ : state) {
    auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void run_body_parser(benchmark::State& state, const std::vector<std::uint8_t>& body) {
  for (auto _ : state) {
    auto json = vessel::parse_json_body(as_text(body));
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_ChunkCopy(benchmark::State& state) {
  run_copy(state, chunk_body());
}
void BM_ChunkNlohmann(benchmark::State& state) {
  run_nlohmann(state, chunk_body());
}
void BM_ChunkBodyParser(benchmark::State& state) {
  run_body_parser(state, chunk_body());
}
void BM_RecordsCopy(benchmark::State& state) {
  run_copy(state, records_body());
}
void BM_RecordsNlohmann(benchmark::State& state) {
  run_nlohmann(state, records_body());
}
void BM_RecordsBodyParser(benchmark::State& state) {
  run_body_parser(state, records_body());
}

}  // namespace

BENCHMARK(BM_ChunkCopy);
BENCHMARK(BM_ChunkNlohmann);
BENCHMARK(BM_ChunkBodyParser);
BENCHMARK(BM_RecordsCopy);
BENCHMARK(BM_RecordsNlohmann);
BENCHMARK(BM_RecordsBodyParser);

BENCHMARK_MAIN();
