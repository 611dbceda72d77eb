// Cost of compiling grant patterns at start-up and of checking one page URL
// per bridge call; also globs over labels.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/url/glob.h"
#include "framework/url/url_pattern.h"

namespace {

using kestrel::url::compile_grant_pattern;

// The pattern is compiled afresh in each iteration, so the time covers building it from text;
// DoNotOptimize keeps the unused result from being removed.
void BM_CompileGrantPattern(benchmark::State& state) {
  for (auto _ : state) {
    auto p = compile_grant_pattern("https://*.mirelhub.com/**");
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_CompileGrantPattern);

void BM_TestPageUrl(benchmark::State& state) {
  // Pattern and URL are built once outside the loop, so only the test against a URL with path,
  // query and fragment is timed.
  auto pattern = compile_grant_pattern("https://mirelhub.com/**");
  auto url = kestrel::url::parse("https://mirelhub.com/mail/inbox/1234?view=thread&q=x#msg-9");
  for (auto _ : state) benchmark::DoNotOptimize(pattern->test(*url));
}
BENCHMARK(BM_TestPageUrl);

void BM_TestRefusedUrl(benchmark::State& state) {
  auto pattern = compile_grant_pattern("https://*.mirelhub.com/**");
  // The host begins with the same label as the pattern's domain but ends in another domain, so
  // this times the test on a host that is not under the pattern's wildcard.
  auto url = kestrel::url::parse("https://mirelhub.evil.example/mail/inbox");
  for (auto _ : state) benchmark::DoNotOptimize(pattern->test(*url));
}
BENCHMARK(BM_TestRefusedUrl);

void BM_TestLongPath(benchmark::State& state) {
  auto pattern = compile_grant_pattern("https://mirelhub.com/**");
  // The path is range(0) copies of 'a': 1024 bytes for Arg(1 << 10) and 10485760 bytes for Arg(10
  // << 20).
  auto url = kestrel::url::parse("https://mirelhub.com/" +
                                 std::string(static_cast<size_t>(state.range(0)), 'a'));
  for (auto _ : state) benchmark::DoNotOptimize(pattern->test(*url));
  // Counts only the generated path bytes, not the scheme and host, so the reported throughput is
  // path bytes per second.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TestLongPath)->Arg(1 << 10)->Arg(10 << 20);

void BM_GlobLabel(benchmark::State& state) {
  auto glob = kestrel::url::Glob::compile("main");
  // Compiles the label once and times matching it against identical text.
  for (auto _ : state) benchmark::DoNotOptimize(glob->matches("main"));
}
BENCHMARK(BM_GlobLabel);

}  // namespace

BENCHMARK_MAIN();
