// Times the URL parser on every input of urltestdata.json (with its base).
// The "per_input" counter is the time per parsed input; run with
// --benchmark_repetitions to get the median.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/json.h"
#include "framework/url/url.h"

namespace {

struct Input {
  std::string text;
  std::optional<kestrel::url::Url> base;
};

std::vector<Input> load_inputs() {
  std::vector<Input> inputs;
  std::ifstream in(std::filesystem::path(MIREL_WPT_DIR) / "urltestdata.json");
  if (!in) return inputs;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The data holds UTF-16 surrogate escapes ("\uD800"), which do not read as
  // UTF-8; for timing it is enough to turn every one into U+FFFD.
  for (size_t i = text.find("\\u"); i != std::string::npos; i = text.find("\\u", i + 2)) {
    if (i + 6 <= text.size() && (text[i + 2] == 'D' || text[i + 2] == 'd') &&
        std::string_view("89ABCDEFabcdef").find(text[i + 3]) != std::string_view::npos) {
      text.replace(i + 2, 4, "FFFD");
    }
  }
  kestrel::Json cases = kestrel::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (cases.is_discarded()) return inputs;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;
    Input input{c.at("input").get<std::string>(), std::nullopt};
    if (c.contains("base") && c.at("base").is_string()) {
      auto base = kestrel::url::parse(c.at("base").get<std::string>());
      if (!base) continue;
      input.base = *base;
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

void BM_ParseUrlTestData(benchmark::State& state) {
  static const std::vector<Input> inputs = load_inputs();
  if (inputs.empty()) {
    state.SkipWithError("urltestdata.json not found");
    return;
  }
  for (auto _ : state) {
    for (const Input& input : inputs) {
      auto url = kestrel::url::parse(input.text, input.base ? &*input.base : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
  state.counters["per_input"] = benchmark::Counter(
      static_cast<double>(inputs.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["inputs"] = static_cast<double>(inputs.size());
}
BENCHMARK(BM_ParseUrlTestData)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
