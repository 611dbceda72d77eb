// The draft-store fixture of the command benchmarks: a folder on the
// build's disk and a store filled with drafts of a given body size.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/plugins/store.h"
#include "src/commands/draft_store.h"

namespace bench_drafts {

using mirel::OfflineDraftRecord;

struct BenchFolder {
  explicit BenchFolder(const char* name) {
    // Next to the build, on a real disk (not a memory file system), so the
    // fsync cost is the user's.
    std::string pattern = (std::filesystem::current_path() / name).string();
    path = mkdtemp(pattern.data());
  }
  ~BenchFolder() { std::filesystem::remove_all(path); }
  std::string path;
};

inline OfflineDraftRecord draft(int i, std::size_t body_size) {
  OfflineDraftRecord record;
  record.id = "draft-" + std::to_string(i);
  record.saved_at = "2024-05-06T07:08:09.123456+00:00";
  record.payload.id = record.id;
  record.payload.from = "me@example.com";
  record.payload.to = {"you@example.com", "them@example.com"};
  record.payload.subject = "Subject of draft " + std::to_string(i);
  std::string body = "<p>";
  while (body.size() + 4 < body_size) body += "Lorem ipsum dolor sit amet, \"quoted\" é.\n";
  body += "</p>";
  record.payload.html_body = std::move(body);
  record.payload.thread_id = "thread-" + std::to_string(i % 50);
  record.payload.saved_at = record.saved_at;
  return record;
}

inline void fill_store(const kestrel::plugins::Stores& stores, int count, std::size_t body_size) {
  std::vector<OfflineDraftRecord> records;
  for (int i = 0; i < count; ++i) records.push_back(draft(i, body_size));
  if (!mirel::write_draft_store(stores, records)) std::abort();
}

}  // namespace bench_drafts
