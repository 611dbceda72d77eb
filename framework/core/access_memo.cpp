/*
 * Implements the bounded access memo. key_of builds a length-prefixed key for one call. find and
 * remember read and insert under a single mutex. remember charges each entry a byte cost, and when
 * either bound would be passed it wipes the whole map instead of evicting single entries.
 */
#include "framework/core/access_memo.h"

#include <cstdint>

namespace kestrel {

std::string AccessMemo::key_of(std::string_view frame_url, std::string_view command,
                               std::string_view window_label, std::string_view webview_label) {
  std::string key;
  key.reserve(frame_url.size() + command.size() + window_label.size() + webview_label.size() +
              4 * sizeof(uint32_t));
  // Each part is preceded by its length as 4 raw bytes in native byte order. For example,
  // ("ab","c") and ("a","bc") get prefixes 2 then 1 against 1 then 2, so their keys differ.
  for (std::string_view part : {frame_url, command, window_label, webview_label}) {
    const auto size = static_cast<uint32_t>(part.size());
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(part);
  }
  return key;
}

std::optional<AccessDecision> AccessMemo::find(const std::string& key) const {
  std::lock_guard lock(mutex_);
  // Returns a copy of the stored decision, so the caller holds nothing once the lock is released.
  if (const auto it = decisions_.find(key); it != decisions_.end()) return it->second;
  return std::nullopt;
}

size_t AccessMemo::cost_of(const std::string& key, const AccessDecision& decision) {
  // The texts the entry holds, and its fixed parts.
  return key.size() + decision.refusal.size() + sizeof(AccessDecision) +
         decision.grants.size() * sizeof(CommandGrant);
}

void AccessMemo::remember(std::string key, std::string_view command,
                          const AccessDecision& decision) {
  // Both rejections happen before the lock is taken; cost_of touches only its arguments.
  if (command.size() > kNameLimit) return;
  const size_t cost = cost_of(key, decision);
  if (cost > kByteLimit) return;
  std::lock_guard lock(mutex_);
  // An existing entry is kept as it is, so its cost is never counted twice.
  if (decisions_.contains(key)) return;
  // With 256 entries stored, the next new key clears all of them and the memo restarts with that
  // one entry.
  if (decisions_.size() >= kEntryLimit || bytes_ + cost > kByteLimit) {
    decisions_.clear();
    bytes_ = 0;
  }
  decisions_.emplace(std::move(key), decision);
  bytes_ += cost;
}

size_t AccessMemo::size() const {
  std::lock_guard lock(mutex_);
  return decisions_.size();
}

size_t AccessMemo::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace kestrel
