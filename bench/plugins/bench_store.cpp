// Saving a 1 MB store against writing the same bytes with plain system calls
// (write, fsync, rename, fsync of the folder).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/plugins/store.h"

namespace {

using kestrel::Json;

// About 1 MB of drafts: mixed strings, lists and nulls, as the draft store holds.
Json one_megabyte_store() {
  // 1000 drafts whose strings hold quotation marks, a tab, newlines and non-ASCII characters, so
  // formatting must escape and pass UTF-8 through, not only copy plain bytes.
  Json drafts = Json::array();
  for (int i = 0; static_cast<size_t>(i) < 1000; ++i) {
    drafts.push_back(
        Json{{"id", "draft-" + std::to_string(i)},
             {"payload",
              {{"bcc", nullptr},
               {"cc", Json::array({"cc" + std::to_string(i) + "@example.com"})},
               {"from", "me@example.com"},
               {"html_body", "<p>Hello \"world\" — " + std::string(300, 'x') + "</p>\n"},
               {"id", "draft-" + std::to_string(i)},
               {"in_reply_to_email_id", nullptr},
               {"saved_at", "2025-01-02T03:04:05Z"},
               {"subject", "Subject ünïcödé " + std::to_string(i)},
               {"text_body", "Hello\tworld\n" + std::string(100, 'y')},
               {"thread_id", nullptr},
               {"to", Json::array({"a@example.com", "b@example.com"})}}},
             {"saved_at", "2025-01-02T03:04:05Z"}});
  }
  return Json{{"drafts", drafts}};
}

std::string bench_folder() {
  // KESTREL_BENCH_DIR chooses the file system being measured, since the cost of fsync depends on
  // it; without it the system temporary directory is used.
  const char* dir = std::getenv("KESTREL_BENCH_DIR");
  std::string base = dir ? dir : std::filesystem::temp_directory_path().string();
  std::string folder = base + "/kestrel-bench-store";
  // create_directories does not fail when the folder already exists, so every benchmark can call
  // this.
  std::filesystem::create_directories(folder);
  return folder;
}

void BM_StoreSave(benchmark::State& state) {
  const std::string folder = bench_folder();
  kestrel::plugins::Stores stores(folder);
  const Json store = one_megabyte_store();
  // The formatted size is reported as a counter so the timings can be read per byte; it is
  // computed once, outside the timed loop.
  state.counters["bytes"] = static_cast<double>(kestrel::plugins::format_store_json(store).size());
  for (auto _ : state) {
    if (!stores.save("bench.json", store)) state.SkipWithError("save failed");
  }
}

void BM_PlainWriteFsyncRename(benchmark::State& state) {
  const std::string folder = bench_folder();
  const std::string bytes = kestrel::plugins::format_store_json(one_megabyte_store());
  const std::string path = folder + "/plain.json";
  const std::string temp = folder + "/plain.json.tmp";
  for (auto _ : state) {
    // The same temporary name is truncated and filled again on each pass, then renamed over
    // plain.json.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The first failing step, a short write included, stops the loop with an error.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
      state.SkipWithError("plain write failed");
      break;
    }
    // The folder is synced after the rename so the new directory entry reaches the disk, as in the
    // atomic write's last step; the results of these calls are not checked.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
  }
}

// The save's file work alone: the atomic write of the formatted bytes
// (temporary file, fsync, rename, fsync of the folder), no lock.
void BM_WriteAtomicallyOnly(benchmark::State& state) {
  const std::string folder = bench_folder();
  const std::string bytes = kestrel::plugins::format_store_json(one_megabyte_store());
  for (auto _ : state) {
    // Each pass builds the path string again and writes the same bytes over the file from the
    // previous pass.
    if (!kestrel::plugins::write_file_atomically(folder + "/atomic.json", bytes)) {
      state.SkipWithError("atomic write failed");
    }
  }
}

void BM_FormatOnly(benchmark::State& state) {
  const Json store = one_megabyte_store();
  // DoNotOptimize keeps the formatted string from being dropped as unused.
  for (auto _ : state) benchmark::DoNotOptimize(kestrel::plugins::format_store_json(store));
}

// Five repetitions each; only the aggregates across them are reported.
BENCHMARK(BM_StoreSave)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainWriteFsyncRename)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteAtomicallyOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FormatOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
