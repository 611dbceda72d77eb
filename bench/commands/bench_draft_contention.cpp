// Eight threads in each of two processes saving drafts into one store at
// once, as two running instances with busy pages would: every save must
// succeed; reported are the saves' latencies (median, p99, worst).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/commands/draft_fixture.h"
#include "framework/plugins/store.h"
#include "src/commands/draft_store.h"

namespace {

// Two processes of eight threads at 25 saves each make 400 saves per iteration, the count checked
// against both the latencies gathered and the records stored.
constexpr int kThreads = 8;
constexpr int kSavesEach = 25;

struct Saves {
  std::vector<double> latencies_ms;
  int failures = 0;
};

// This process's share: kThreads threads, each saving kSavesEach drafts of
// its own into the store in `folder`.
Saves save_from_threads(const std::string& folder, const std::string& name) {
  const kestrel::plugins::Stores stores{kestrel::Result<std::string>(folder)};
  // Each thread writes only its own slot in `each`, so the threads share no counters and need no
  // lock; the slots are merged after every join.
  std::vector<Saves> each(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kSavesEach; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto saved = mirel::put_draft_in_store(stores, [&] {
          auto record = bench_drafts::draft(t * 1000 + i, 1024);
          // Ids draft-(t*1000+i) differ within a process because i stays below 1000, and the name
          // prefix keeps the two processes apart, so every save adds a new record.
          record.id = name + "-" + record.id;
          record.payload.id = record.id;
          return record;
        });
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        each[t].latencies_ms.push_back(took.count());
        if (!saved) ++each[t].failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  Saves all;
  for (const Saves& saves : each) {
    all.latencies_ms.insert(all.latencies_ms.end(), saves.latencies_ms.begin(),
                            saves.latencies_ms.end());
    all.failures += saves.failures;
  }
  return all;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

void BM_DraftSaves8Threads2Processes(benchmark::State& state) {
  Saves all;
  for (auto _ : state) {
    state.PauseTiming();
    bench_drafts::BenchFolder folder("bench-draft-contention-XXXXXX");
    int go[2], results[2];
    if (::pipe(go) != 0 || ::pipe(results) != 0) return state.SkipWithError("pipe failed");
    // The second process is forked before this one starts any thread.
    const pid_t child = ::fork();
    if (child < 0) return state.SkipWithError("fork failed");
    // The child waits for the start byte, runs its share, writes the failure count and then each
    // latency as text, and leaves by _exit so its copy of the folder is not removed by a
    // destructor.
    if (child == 0) {
      char byte;
      ::close(go[1]);
      if (::read(go[0], &byte, 1) != 1) ::_exit(2);
      const Saves saves = save_from_threads(folder.path, "second");
      std::string text = std::to_string(saves.failures);
      for (double ms : saves.latencies_ms) text += " " + std::to_string(ms);
      (void)!::write(results[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(go[0]);
    ::close(results[1]);
    // Timed: the start signal, this process's saves and the wait for the child's report, so an
    // iteration lasts until both processes are done.
    state.ResumeTiming();
    (void)!::write(go[1], "g", 1);
    ::close(go[1]);
    Saves saves = save_from_threads(folder.path, "first");
    std::string text;
    char buffer[65536];
    // End of file comes only when the child exits, because this process closed its own write end
    // of `results`.
    for (ssize_t n; (n = ::read(results[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(results[0]);
    ::waitpid(child, nullptr, 0);
    state.PauseTiming();

    std::size_t used = 0;
    // The failure count comes first and `used` marks its end: "0 12.345000 9.870000" gives 0 with
    // used 1, then stod skips each blank and reads 12.345 and 9.87.
    saves.failures += std::stoi(text, &used);
    for (std::size_t at = used; at < text.size();) {
      std::size_t n = 0;
      saves.latencies_ms.push_back(std::stod(text.substr(at), &n));
      at += n;
    }
    if (saves.latencies_ms.size() != 2u * kThreads * kSavesEach) saves.failures += 1;
    auto stored = mirel::read_draft_store(
        kestrel::plugins::Stores{kestrel::Result<std::string>(folder.path)});
    // A save that reported success but whose record is missing leaves the store short of 400
    // records.
    if (!stored || stored->size() != 2u * kThreads * kSavesEach) saves.failures += 1;
    all.failures += saves.failures;
    all.latencies_ms.insert(all.latencies_ms.end(), saves.latencies_ms.begin(),
                            saves.latencies_ms.end());
    state.ResumeTiming();
  }
  if (all.failures != 0) state.SkipWithError("a save failed or a draft was lost");
  if (all.latencies_ms.empty()) return;
  state.counters["saves"] = static_cast<double>(all.latencies_ms.size());
  state.counters["failures"] = all.failures;
  state.counters["median_ms"] = percentile(all.latencies_ms, 0.5);
  state.counters["p99_ms"] = percentile(all.latencies_ms, 0.99);
  state.counters["worst_ms"] = percentile(all.latencies_ms, 1.0);
}

BENCHMARK(BM_DraftSaves8Threads2Processes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
