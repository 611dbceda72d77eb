// The draft store at the sizes users reach: saving one draft into a store of
// 1,000 drafts with 4 KB html bodies (load, change, atomic save with fsync,
// under the file lock; against the plain system calls that write the same
// bytes), and listing 10,000 drafts (load and the compact
// reply text). The list also reports its peak heap use against the file size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "bench/commands/draft_fixture.h"
#include "framework/plugins/store.h"
#include "framework/plugins/store_file.h"
#include "src/commands/draft_list_reply.h"
#include "src/commands/draft_store.h"
#include "src/commands/draft_store_splice.h"

// Heap accounting for the peak-memory counter, switched on only for one
// untimed run so that it costs the timed runs nothing.
namespace {
std::atomic<bool> counting{false};
std::atomic<int64_t> heap_now{0};
std::atomic<int64_t> heap_peak{0};

void* counted_alloc(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (counting.load(std::memory_order_relaxed)) {
    const auto bytes = static_cast<int64_t>(malloc_usable_size(p));
    const int64_t now = heap_now.fetch_add(bytes) + bytes;
    int64_t peak = heap_peak.load();
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
    }
  }
  return p;
}
void counted_free(void* p) {
  if (p == nullptr) return;
  if (counting.load(std::memory_order_relaxed)) {
    heap_now.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
  }
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace {

namespace fs = std::filesystem;
using mirel::OfflineDraftRecord;

using bench_drafts::BenchFolder;
using bench_drafts::draft;
using bench_drafts::fill_store;

void BM_SaveIntoStoreOf1000(benchmark::State& state) {
  BenchFolder folder("bench-drafts-XXXXXX");
  kestrel::plugins::Stores stores{kestrel::Result<std::string>(folder.path)};
  fill_store(stores, 1000, 4096);
  int n = 0;
  for (auto _ : state) {
    // What save_offline_draft does: one locked load-change-save.
    auto saved = mirel::put_draft_in_store(stores, [&] { return draft(1000 + (n++ % 2), 4096); });
    if (!saved) state.SkipWithError(saved.error().c_str());
  }
  state.counters["file_bytes"] =
      static_cast<double>(fs::file_size(folder.path + "/offline-drafts.json"));
}
BENCHMARK(BM_SaveIntoStoreOf1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same change through the general whole-list path (every record read and
// written again), which files not in our own layout take.
void BM_SaveIntoStoreOf1000WholeList(benchmark::State& state) {
  BenchFolder folder("bench-drafts-XXXXXX");
  kestrel::plugins::Stores stores{kestrel::Result<std::string>(folder.path)};
  fill_store(stores, 1000, 4096);
  int n = 0;
  for (auto _ : state) {
    OfflineDraftRecord record = draft(1000 + (n++ % 2), 4096);
    auto saved = mirel::update_draft_store(stores, [&](std::vector<OfflineDraftRecord>& list) {
      mirel::put_draft(list, std::move(record));
      return kestrel::Status();
    });
    if (!saved) state.SkipWithError(saved.error().c_str());
  }
}
BENCHMARK(BM_SaveIntoStoreOf1000WholeList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The save's own work without the file system: the records found by the
// layout noted when the file was written, and the new text put together.
void BM_SpliceStoreOf1000(benchmark::State& state) {
  BenchFolder folder("bench-drafts-XXXXXX");
  kestrel::plugins::Stores stores{kestrel::Result<std::string>(folder.path)};
  fill_store(stores, 1000, 4096);
  const std::string bytes =
      **kestrel::plugins::read_file_bytes(folder.path + "/offline-drafts.json");
  const std::string record = mirel::draft_record_store_text(draft(1000, 4096));
  const mirel::DraftStoreLayout layout =
      mirel::write_draft_store_text(mirel::read_draft_store_content(bytes)).layout;
  for (auto _ : state) {
    const mirel::DraftStoreSpans spans = mirel::spans_of_layout(bytes, layout);
    mirel::DraftStoreLayout new_layout;
    auto parts = mirel::splice_draft_store(spans, {"draft-1000", record}, &new_layout);
    benchmark::DoNotOptimize(parts);
  }
}
BENCHMARK(BM_SpliceStoreOf1000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The floor of the save: the same file's bytes written with plain system
// calls (write, fsync, rename, fsync of the folder), nothing read or built.
void BM_SyncOnlyStoreOf1000(benchmark::State& state) {
  BenchFolder folder("bench-drafts-XXXXXX");
  kestrel::plugins::Stores stores{kestrel::Result<std::string>(folder.path)};
  fill_store(stores, 1000, 4096);
  const std::string path = folder.path + "/offline-drafts.json";
  const std::string bytes = **kestrel::plugins::read_file_bytes(path);
  const std::string temp = path + ".tmp";
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
      state.SkipWithError("plain write failed");
      break;
    }
    const int dir = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_SyncOnlyStoreOf1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void list_drafts(benchmark::State& state, std::size_t body_size) {
  BenchFolder folder("bench-drafts-XXXXXX");
  kestrel::plugins::Stores stores{kestrel::Result<std::string>(folder.path)};
  fill_store(stores, 10000, body_size);
  const double file_size = static_cast<double>(fs::file_size(folder.path + "/offline-drafts.json"));
  // What list_offline_drafts does: read the file, write the reply from it.
  auto list = [&] {
    auto bytes = kestrel::plugins::read_file_bytes(*stores.path_of(mirel::kDraftStoreFile));
    if (!bytes || !*bytes) std::abort();
    return *mirel::draft_list_reply_from_text(**bytes, kestrel::plugins::kStoreReadRoom);
  };
  for (auto _ : state) {
    std::string reply = list();
    benchmark::DoNotOptimize(reply);
  }
  heap_now = 0;
  heap_peak = 0;
  counting = true;
  const std::size_t reply_size = list().size();
  counting = false;
  const auto peak = static_cast<double>(heap_peak.load());
  state.counters["file_bytes"] = file_size;
  state.counters["reply_bytes"] = static_cast<double>(reply_size);
  state.counters["peak_heap_bytes"] = peak;
  state.counters["peak_per_file_byte"] = peak / file_size;
}

void BM_List10000SmallDrafts(benchmark::State& state) { list_drafts(state, 256); }
void BM_List10000Drafts4KB(benchmark::State& state) { list_drafts(state, 4096); }
BENCHMARK(BM_List10000SmallDrafts)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_List10000Drafts4KB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
