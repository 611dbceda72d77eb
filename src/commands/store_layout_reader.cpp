#include "src/commands/store_layout_reader.h"

#include <string>
#include <vector>

#include "src/commands/draft_store.h"
#include "src/commands/store_salvage_reader.h"
#include "src/commands/store_text_reader.h"

namespace mirel {
namespace {

using kestrel::Json;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);  // a CR LF line end
    lines.push_back(line);
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// A line that starts a top-level member: two blanks, then the key.
bool starts_member(std::string_view line) {
  return line.size() > 2 && line.starts_with("  ") && line[2] != ' ' && line[2] != ']' &&
         line[2] != '}';
}

// The first line of the drafts member: its letters, with quotation marks,
// the colon and blanks left out, are drafts[ (or drafts[] when empty).
bool starts_drafts(std::string_view line) {
  std::string letters;
  for (char c : line) {
    if (c != '"' && c != ':' && c != ' ' && c != ',') letters.push_back(c);
  }
  return letters == std::string(kDraftsKey) + "[" || letters == std::string(kDraftsKey) + "[]";
}

// A part read on its own: whole, or what the salvage reader keeps.
std::optional<Json> read_part(std::string_view text) {
  if (auto whole = read_store_text(text)) return whole;
  return salvage_store_text(text);
}

// The records of the drafts member's lines, each from its "    {" line to
// its "    }" line (or to where the next one starts).
Json records_of(const std::vector<std::string_view>& lines, size_t first, size_t end) {
  Json records = Json::array();
  std::string record;
  bool open = false;
  auto close = [&] {
    if (auto value = read_part(record)) records.push_back(std::move(*value));
    record.clear();
    open = false;
  };
  for (size_t i = first; i < end; ++i) {
    const std::string_view line = lines[i];
    if (line == "    {") {
      if (open) close();
      open = true;
    }
    if (!open) continue;
    record.append(line).push_back('\n');
    if (line == "    }" || line == "    },") {
      if (line.back() == ',') record.resize(record.size() - 2);
      close();
    }
  }
  if (open) close();
  return records;
}

// The members of one other top-level member's lines, read as an object of
// its own.
std::optional<Json> members_of(const std::vector<std::string_view>& lines, size_t first,
                               size_t end) {
  std::string text = "{\n";
  for (size_t i = first; i < end; ++i) {
    // The file's closing brace (or what damage made of it) ends the last.
    if (i + 1 == lines.size() && (lines[i] == "}" || lines[i] == "]")) break;
    text.append(lines[i]).push_back('\n');
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) {
    text.pop_back();
  }
  if (!text.empty() && text.back() == ',') text.pop_back();
  text.append("\n}");
  auto value = read_part(text);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Json> read_store_layout_parts(std::string_view text) {
  const std::vector<std::string_view> lines = lines_of(without_byte_order_mark(text));
  std::vector<size_t> starts;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (starts_member(lines[i])) starts.push_back(i);
  }
  if (starts.empty()) return std::nullopt;
  Json store = Json::object();
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t first = starts[k];
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : lines.size();
    if (starts_drafts(lines[first])) {
      store[std::string(kDraftsKey)] = records_of(lines, first + 1, end);  // the later counts
      continue;
    }
    if (auto members = members_of(lines, first, end)) {
      for (auto& [key, value] : members->items()) store[key] = std::move(value);
    }
  }
  return store;
}

}  // namespace mirel
