// The router's memo of access decisions already made, by frame URL, command
// and labels: with the authority and the content settings fixed, a decision
// never changes. A page makes its calls from a few documents and commands,
// so a burst of calls parses each URL and matches each pattern once.
//
// The memo is bounded by entries and by bytes, and starts over when either
// bound would be passed. Long command names are never kept: a page may send
// any number of distinct huge names, and each would stay in memory.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/access/command_authority.h"

namespace kestrel {

class AccessMemo {
 public:
  static constexpr size_t kEntryLimit = 256;
  static constexpr size_t kByteLimit = 256 * 1024;
  static constexpr size_t kNameLimit = 256;  // longer command names are not kept

  // The key of one call: the four texts, each after its length, so that no
  // two different calls can share one.
  static std::string key_of(std::string_view frame_url, std::string_view command,
                            std::string_view window_label, std::string_view webview_label);

  std::optional<AccessDecision> find(const std::string& key) const;
  // Keeps `decision` under `key`, unless the command is longer than
  // kNameLimit or the entry alone would pass kByteLimit.
  void remember(std::string key, std::string_view command, const AccessDecision& decision);

  size_t size() const;
  size_t bytes() const;

 private:
  static size_t cost_of(const std::string& key, const AccessDecision& decision);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, AccessDecision> decisions_;
  size_t bytes_ = 0;
};

}  // namespace kestrel
