// Speed of building the application context and of the per-call permission
// check.
#include <benchmark/benchmark.h>

#include "context/app_context.h"

namespace {

kestrel::CallOrigin remote(std::string_view page) {
  return kestrel::CallOrigin::make_remote(*kestrel::url::parse(page));
}

void BM_BuildAppContext(benchmark::State& state) {
  for (auto _ : state) {
    kestrel::AppContext context = mirel::build_app_context(mirel::embedded_asset_table());
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_BuildAppContext)->Unit(benchmark::kMillisecond);

const kestrel::CommandAuthority& authority() {
  static const kestrel::AppContext context =
      mirel::build_app_context(mirel::embedded_asset_table());
  return context.authority;
}

// A bridge command from the service origin's start page: granted.
void BM_ResolveGranted(benchmark::State& state) {
  const kestrel::CallOrigin origin = remote("https://mirelhub.com/en/login");
  for (auto _ : state) {
    auto grants = authority().resolve("save_offline_draft", "main", "main", origin);
    benchmark::DoNotOptimize(grants);
  }
}
BENCHMARK(BM_ResolveGranted);

// The same from the local content: the authority's own cost, no URL pattern.
void BM_ResolveGrantedLocal(benchmark::State& state) {
  const kestrel::CallOrigin origin = kestrel::CallOrigin::make_local();
  for (auto _ : state) {
    auto grants = authority().resolve("save_offline_draft", "main", "main", origin);
    benchmark::DoNotOptimize(grants);
  }
}
BENCHMARK(BM_ResolveGrantedLocal);

// One match of the service origin's compiled pattern, for comparison.
void BM_ServicePatternTest(benchmark::State& state) {
  const kestrel::CallOrigin origin = remote("https://mirelhub.com/en/login");
  const auto& pattern = *authority().granted().at("save_offline_draft")[1].context.pattern;
  for (auto _ : state) {
    bool matched = pattern.test(*origin.url);
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK(BM_ServicePatternTest);

// The event command with three runs, from a subdomain: three entries.
void BM_ResolveGrantedThreeRuns(benchmark::State& state) {
  const kestrel::CallOrigin origin = remote("https://mail.mirelhub.com/inbox?folder=1#top");
  for (auto _ : state) {
    auto grants = authority().resolve("plugin:event|emit", "main", "main", origin);
    benchmark::DoNotOptimize(grants);
  }
}
BENCHMARK(BM_ResolveGrantedThreeRuns);

// A granted command from a foreign page: every remote pattern is tried.
void BM_ResolveRefused(benchmark::State& state) {
  const kestrel::CallOrigin origin = remote("https://example.com/phish");
  for (auto _ : state) {
    auto grants = authority().resolve("save_offline_draft", "main", "main", origin);
    benchmark::DoNotOptimize(grants);
  }
}
BENCHMARK(BM_ResolveRefused);

// The full decision, refused, with the refusal text.
void BM_CheckRefused(benchmark::State& state) {
  const kestrel::CallOrigin origin = remote("https://example.com/phish");
  for (auto _ : state) {
    auto decision = authority().check("plugin:window|set_title", "main", "main", origin);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_CheckRefused);

}  // namespace

BENCHMARK_MAIN();
