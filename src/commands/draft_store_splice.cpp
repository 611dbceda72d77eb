#include "src/commands/draft_store_splice.h"

#include <variant>

#include "framework/plugins/store_file.h"

namespace mirel {

using kestrel::Json;

// Where the drafts array's elements stand in the file.
constexpr int kRecordLevel = 2;

WrittenDraftStore write_draft_store_text(DraftStoreContent&& content) {
  // The other members in the store layout around a placeholder that stands
  // where the drafts go: a top-level member is the only line with two blanks
  // before a quotation mark.
  constexpr std::string_view kPlaceholder = "\n  \"drafts\": null";
  Json top = std::move(content.others);
  if (!top.is_object()) top = Json::object();
  top[std::string(kDraftsKey)] = nullptr;
  const std::string frame = kestrel::plugins::format_store_json(top);
  const size_t at = frame.find(kPlaceholder) + kPlaceholder.size() - 4;

  WrittenDraftStore written;
  std::string& text = written.text;
  text.reserve(frame.size() + content.records.size() * 4096);
  text.append(frame, 0, at);
  written.layout.drafts_begin = at;
  text.push_back('[');
  for (OfflineDraftRecord& record : content.records) {
    text.append(written.layout.records.empty() ? "\n    " : ",\n    ");
    const size_t begin = text.size();
    std::string id = record.id;
    kestrel::plugins::append_store_json(text, into_draft_record_value(std::move(record)),
                                        kRecordLevel);
    written.layout.records.push_back({begin, text.size(), std::move(id)});
  }
  text.append(written.layout.records.empty() ? "]" : "\n  ]");
  written.layout.drafts_end = text.size();
  text.append(frame, at + 4);
  return written;
}

DraftStoreSpans spans_of_layout(std::string_view file, const DraftStoreLayout& layout) {
  DraftStoreSpans spans;
  spans.file = file;
  spans.before = file.substr(0, layout.drafts_begin);
  spans.after = file.substr(layout.drafts_end);
  spans.records.reserve(layout.records.size());
  for (const auto& record : layout.records) {
    spans.records.push_back({file.substr(record.begin, record.end - record.begin), record.id});
  }
  return spans;
}

std::optional<DraftStoreSpans> read_draft_store_spans(std::string_view file) {
  DraftStoreContent content = read_draft_store_content(file);
  if (!content.read_whole) return std::nullopt;
  WrittenDraftStore written = write_draft_store_text(std::move(content));
  if (written.text != file) return std::nullopt;
  return spans_of_layout(file, written.layout);
}

std::string draft_record_store_text(OfflineDraftRecord&& record) {
  std::string text;
  kestrel::plugins::append_store_json(text, into_draft_record_value(std::move(record)),
                                      kRecordLevel);
  return text;
}

std::vector<kestrel::plugins::StoreTextPart> splice_draft_store(const DraftStoreSpans& spans,
                                                                DraftListEdit&& edit,
                                                                DraftStoreLayout* layout) {
  std::vector<kestrel::plugins::StoreTextPart> parts;
  size_t size = 0;
  // A view that starts where the last one ends joins it, so that runs of
  // kept records (with the old bytes between them) are one view.
  auto add = [&](kestrel::plugins::StoreTextPart part) {
    const std::string_view text =
        std::visit([](const auto& t) { return std::string_view(t); }, part);
    size += text.size();
    auto* last = parts.empty() ? nullptr : std::get_if<std::string_view>(&parts.back());
    if (last != nullptr && part.index() == 0 && last->data() + last->size() == text.data()) {
      *last = std::string_view(last->data(), last->size() + text.size());
    } else if (!text.empty()) {
      parts.push_back(std::move(part));
    }
  };
  DraftStoreLayout written{spans.before.size(), 0, {}};
  const std::string_view file = spans.file;
  add(file.substr(0, spans.before.size() + 1));  // up to the "["
  // Where the old text written last ends (the "[", or an old record), if it
  // was old text: an old record right after it takes the old bytes between.
  const char* old_end = file.data() + spans.before.size() + 1;
  auto put = [&](kestrel::plugins::StoreTextPart text, std::string_view id, const char* begin) {
    const std::ptrdiff_t separator = written.records.empty() ? 5 : 6;  // "\n    ", ",\n    "
    if (old_end != nullptr && begin != nullptr && begin - old_end == separator) {
      add(std::string_view(old_end, static_cast<size_t>(separator)));
    } else {
      add(std::string_view(written.records.empty() ? "\n    " : ",\n    "));
    }
    const size_t start = size;
    add(std::move(text));
    written.records.push_back({start, size, std::string(id)});
    old_end = nullptr;
  };
  bool placed = false;
  for (const auto& record : spans.records) {
    const bool same = record.id == edit.id;
    if (same && edit.put_text && !placed) {
      put(std::move(*edit.put_text), edit.id, nullptr);  // in place of the first with its id
      placed = true;
    } else if (!same || edit.put_text) {  // later records with the id stay when putting
      put(record.text, record.id, record.text.data());
      old_end = record.text.data() + record.text.size();
    }
  }
  if (edit.put_text && !placed) put(std::move(*edit.put_text), edit.id, nullptr);
  const char* const array_end = file.data() + file.size() - spans.after.size();
  if (old_end != nullptr && array_end - old_end == 4) {
    add(std::string_view(old_end, file.data() + file.size() - old_end));  // "\n  ]" and the rest
  } else {
    add(std::string_view(written.records.empty() ? "]" : "\n  ]"));
    add(spans.after);
  }
  written.drafts_end = size - spans.after.size();
  if (layout != nullptr) *layout = std::move(written);
  return parts;
}

std::string joined_store_text(const std::vector<kestrel::plugins::StoreTextPart>& parts) {
  std::string text;
  for (const auto& part : parts) {
    std::visit([&](const auto& piece) { text.append(piece); }, part);
  }
  return text;
}

}  // namespace mirel
