// The grant check that every page command passes, against the shell's full
// permission set; the bare key lookup in the grant table is the baseline.
#include <string>

#include <benchmark/benchmark.h>
#include <talvo_config/permission_set.h>
#include <talvo_settings/build_settings.h>

namespace {

const vessel::PermissionState& state() {
  static const vessel::PermissionState built = *talvo::build_permission_state();
  return built;
}

void check(benchmark::State& run, std::string key, vessel::CallSource source) {
  const vessel::PermissionState& permissions = state();
  for (auto _ : run) benchmark::DoNotOptimize(permissions.check(key, source));
}

const std::string kPanelOrigin(talvo::settings::kPanelOrigin);

void BM_KeyLookupBaseline(benchmark::State& run) {
  const vessel::GrantTable& grants = state().grants;
  const std::string key = "talvo_window_ctl";
  for (auto _ : run) benchmark::DoNotOptimize(grants.find(key));
}
BENCHMARK(BM_KeyLookupBaseline);

void BM_AdmittedMainOnPanelOrigin(benchmark::State& run) {
  check(run, "talvo_window_ctl", {false, kPanelOrigin, "main", "main"});
}
BENCHMARK(BM_AdmittedMainOnPanelOrigin);

void BM_AdmittedSubDomainFullAddress(benchmark::State& run) {
  check(run, "plugin:window|inner_size",
        {false, "https://x." + std::string(talvo::settings::kMakerDomain) + "/app/hvac?x=1",
         "talvo-battle-1", "talvo-battle-1"});
}
BENCHMARK(BM_AdmittedSubDomainFullAddress);

void BM_RefusedUngrantedWindow(benchmark::State& run) {
  check(run, "talvo_window_ctl", {false, kPanelOrigin, "talvo-game", "talvo-game"});
}
BENCHMARK(BM_RefusedUngrantedWindow);

void BM_RefusedMakerDomainItself(benchmark::State& run) {
  check(run, "talvo_window_ctl",
        {false, "https://" + std::string(talvo::settings::kMakerDomain), "main", "main"});
}
BENCHMARK(BM_RefusedMakerDomainItself);

void BM_RefusedUnknownKey(benchmark::State& run) {
  check(run, "plugin:window|set_size", {false, kPanelOrigin, "main", "main"});
}
BENCHMARK(BM_RefusedUnknownKey);

}  // namespace

BENCHMARK_MAIN();
