// The draft store's list and save, today's implementation against the one it
// replaced (a frozen copy under frozen/, built only here), in the same run:
//  - listing 10,000 drafts (read the file, write the reply) within 1.3x of
//    the frozen reader's time;
//  - saving one draft into 1,000 drafts with 4 KB bodies (locked load, change,
//    atomic save with fsync) within 1.5x of writing, syncing and renaming the
//    same bytes with plain system calls;
//  - the resident memory a list adds at most 3x the file size (measured in a
//    fresh process of this program, so no freed memory of earlier runs is
//    reused).
// Prints the table and exits non-zero when a ratio is missed.
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/commands/draft_fixture.h"
#include "bench/commands/frozen/draft_list_reply.h"
#include "bench/commands/frozen/draft_store_splice.h"
#include "framework/plugins/store.h"
#include "framework/plugins/store_file.h"
#include "src/commands/draft_list_reply.h"
#include "src/commands/draft_store.h"

namespace {

namespace fs = std::filesystem;
using mirel::OfflineDraftRecord;

using bench_drafts::BenchFolder;
using bench_drafts::draft;
using bench_drafts::fill_store;

std::string read_bytes(const std::string& path) {
  auto bytes = kestrel::plugins::read_file_bytes(path);
  if (!bytes || !*bytes) std::abort();
  return std::move(**bytes);
}

// What list_offline_drafts does, by either implementation.
std::string list_now(const std::string& path) {
  const std::string bytes = read_bytes(path);
  return *mirel::draft_list_reply_from_text(bytes, kestrel::plugins::kStoreReadRoom);
}
std::string list_frozen(const std::string& path) {
  const std::string bytes = read_bytes(path);
  return *mirel::frozen::draft_list_reply_from_text(bytes);
}

// What put_draft_in_store did: the layout checked and the record spliced in.
kestrel::Status save_frozen(const kestrel::plugins::Stores& stores, OfflineDraftRecord record) {
  return stores.update_locked(mirel::kDraftStoreFile, [&](kestrel::plugins::LockedStoreFile& file) {
    auto spans = mirel::frozen::read_draft_store_spans(*file.bytes());
    if (!spans) std::abort();
    const std::string id = record.id;
    file.write_text_parts(mirel::frozen::splice_draft_store(
        *spans, {id, mirel::frozen::draft_record_store_text(std::move(record))}));
    return kestrel::Status();
  });
}

void plain_write(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    std::abort();
  }
  const std::string folder = fs::path(path).parent_path().string();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(dir);
  ::close(dir);
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Medians in milliseconds of `runs` rounds, each running every task once, in
// turn, so that both sides see the same machine.
std::vector<double> side_by_side(int runs, const std::vector<std::function<void()>>& tasks) {
  std::vector<std::vector<double>> times(tasks.size());
  for (int round = 0; round < runs; ++round) {
    for (size_t t = 0; t < tasks.size(); ++t) {
      const auto start = std::chrono::steady_clock::now();
      tasks[t]();
      times[t].push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
  }
  std::vector<double> medians;
  for (auto& t : times) medians.push_back(median(std::move(t)));
  return medians;
}

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return -1;
}

// In a fresh process: the peak resident memory one list adds, in bytes.
int measure_list_memory(const std::string& which, const std::string& path) {
  const long before = status_kib("VmRSS:");
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const std::string reply = which == "frozen" ? list_frozen(path) : list_now(path);
  const long peak = status_kib("VmHWM:");
  std::printf("%ld %zu\n", (peak - before) * 1024, reply.size());
  return 0;
}

double list_memory(const std::string& which, const std::string& path) {
  const std::string command =
      fs::read_symlink("/proc/self/exe").string() + " --list-memory " + which + " " + path;
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) std::abort();
  long bytes = -1;
  if (std::fscanf(child, "%ld", &bytes) != 1) bytes = -1;
  ::pclose(child);
  return static_cast<double>(bytes);
}

struct Check {
  std::string what;
  double ratio;
  double bound;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--list-memory")
    return measure_list_memory(argv[2], argv[3]);

  std::vector<Check> checks;
  std::printf("%-44s %12s %12s %8s %6s\n", "case", "now", "against", "ratio", "bound");
  auto report = [&](const std::string& what, double now, double against, const char* unit,
                    double bound) {
    const double ratio = now / against;
    std::printf("%-44s %10.2f%s %10.2f%s %8.2f %6.2f%s\n", what.c_str(), now, unit, against, unit,
                ratio, bound, bound > 0 && ratio > bound ? "  MISSED" : "");
    if (bound > 0) checks.push_back({what, ratio, bound});
  };

  for (const std::size_t body : {std::size_t{256}, std::size_t{4096}}) {
    BenchFolder folder("bench-side-by-side-XXXXXX");
    kestrel::plugins::Stores stores{kestrel::Result<std::string>(folder.path)};
    fill_store(stores, 10000, body);
    const std::string path = folder.path + "/offline-drafts.json";
    if (list_now(path) != list_frozen(path)) {
      std::fprintf(stderr, "the two list replies differ\n");
      return 1;
    }
    const std::string size = std::to_string(body) + " B bodies";
    const auto times =
        side_by_side(15, {[&] { (void)list_now(path); }, [&] { (void)list_frozen(path); }});
    report("list 10,000 drafts, " + size + " (vs frozen)", times[0], times[1], "ms", 1.3);
    const double file_size = static_cast<double>(fs::file_size(path));
    report("list peak resident / file size, " + size, list_memory("now", path) / file_size * 100,
           100, "% ", 3.0);
    report("  frozen list peak resident / file size", list_memory("frozen", path) / file_size * 100,
           100, "% ", 0);
  }

  {
    BenchFolder folder("bench-side-by-side-XXXXXX");
    kestrel::plugins::Stores stores{kestrel::Result<std::string>(folder.path)};
    fill_store(stores, 1000, 4096);
    const std::string path = folder.path + "/offline-drafts.json";
    BenchFolder plain_folder("bench-side-by-side-XXXXXX");
    const std::string plain_path = plain_folder.path + "/plain.json";
    int n = 0;
    auto save_now = [&] {
      if (!mirel::put_draft_in_store(stores, [&] { return draft(1000 + (n++ % 2), 4096); })) {
        std::abort();
      }
    };
    save_now();  // the first save after start reads the file whole and notes its layout
    BenchFolder frozen_folder("bench-side-by-side-XXXXXX");
    kestrel::plugins::Stores frozen_stores{kestrel::Result<std::string>(frozen_folder.path)};
    fill_store(frozen_stores, 1000, 4096);
    int m = 0;
    const std::string plain_bytes = read_bytes(path);
    const auto times =
        side_by_side(31, {save_now, [&] { plain_write(plain_path, plain_bytes); },
                          [&] {
                            if (!save_frozen(frozen_stores, draft(1000 + (m++ % 2), 4096)))
                              std::abort();
                          }});
    report("save into 1,000 x 4 KB (vs write+fsync+rename)", times[0], times[1], "ms", 1.5);
    report("  frozen save (vs write+fsync+rename)", times[2], times[1], "ms", 0);
    if (read_bytes(path) != read_bytes(frozen_folder.path + "/offline-drafts.json")) {
      std::fprintf(stderr, "the two saves wrote different files\n");
      return 1;
    }
  }

  bool missed = false;
  for (const Check& check : checks) missed = missed || check.ratio > check.bound;
  std::printf(missed ? "a ratio is missed\n" : "every ratio holds\n");
  return missed ? 1 : 0;
}
