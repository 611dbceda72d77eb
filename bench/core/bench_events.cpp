// Native event delivery: one emission reaching 100 application listeners.
#include <benchmark/benchmark.h>

#include "context/default_capability.h"
#include "framework/core/builder.h"
#include "framework/testing/memory_backend.h"

namespace {

// A context with only an identifier and the command authority for the service domain; every other
// part is left empty or absent.
kestrel::AppContext bench_context() {
  kestrel::AppConfig config;
  config.app_identifier = "com.mirelhub.bench";
  return kestrel::AppContext{std::move(config),
                             {},
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             mirel::build_command_authority("mirelhub.com"),
                             {},
                             std::nullopt};
}

void BM_EmitTo100NativeListeners(benchmark::State& state) {
  auto backend = std::make_shared<kestrel::testing::MemoryBackend>();
  auto app = kestrel::Builder(backend).build(bench_context());
  // Building can fail; the benchmark then reports the error text and returns before any timed
  // loop.
  if (!app) {
    state.SkipWithError(app.error().c_str());
    return;
  }
  const kestrel::AppHandle handle = app->handle();
  uint64_t received = 0;
  for (int i = 0; i < 100; ++i) {
    handle.listen("mirel-desktop-navigate",
                  [&received](const kestrel::Event& e) { received += e.payload_json.size(); });
  }
  // A listener on another event name, so the registry holds one listener that the emissions below
  // must not reach.
  handle.listen("unrelated", [](const kestrel::Event&) {});
  const kestrel::Json payload = {{"threadId", "abc"}};
  for (auto _ : state) {
    handle.emit("mirel-desktop-navigate", payload);
  }
  benchmark::DoNotOptimize(received);
  // Each emit counts as 100 items, one per listener, so the reported rate is deliveries per
  // second.
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_EmitTo100NativeListeners);

}  // namespace
