// The key-value store plug-in ("store"): named stores of JSON values, each
// kept in one file of the application's data folder.
//
// Native callers reach the stores through the state `Stores`
// (app.state<Stores>()); pages through the plug-in's page commands, which
// refer to loaded stores by resource id.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/base/json.h"
#include "framework/base/result.h"
#include "framework/core/plugin.h"
#include "framework/plugins/store_file.h"
#include "framework/plugins/store_lock_queue.h"

namespace kestrel::plugins {

// A part of new store text: a view of text that stays as it is until the
// save (the file's current bytes, a literal), or a text of its own.
using StoreTextPart = std::variant<std::string_view, std::string>;

// The view a locked read-change-save operation gets of one store file.
class LockedStoreFile {
 public:
  LockedStoreFile(std::string path, std::optional<std::string> bytes)
      : path_(std::move(path)), bytes_(std::move(bytes)) {}

  const std::string& path() const { return path_; }
  bool exists() const { return bytes_.has_value(); }
  // The raw bytes of the file as it is now; nullopt when it does not exist.
  const std::optional<std::string>& bytes() const { return bytes_; }
  // The top-level object: {} for a missing file; a failure when the bytes do
  // not parse or do not hold an object.
  Result<Json> object() const;

  // Sets the new top-level object, saved before the lock is let go. Without
  // a call nothing is written.
  void write(Json top_level_object) {
    new_text_.reset();
    new_content_ = std::move(top_level_object);
  }
  // Sets the new content as text that is already in the store layout (what
  // format_store_json gives for a top-level object), saved as it stands:
  // for callers that build the file from parts of the old one.
  void write_text(std::string store_text);
  // The same as consecutive parts, written without joining them first.
  // `note`: what the caller knows of that text (where its parts stand), handed
  // back by note() to the next read-change-save of the file through the same
  // Stores while the file still holds exactly this text.
  void write_text_parts(std::vector<StoreTextPart> parts, std::any note = {}) {
    new_content_.reset();
    new_text_ = std::move(parts);
    new_note_ = std::move(note);
  }
  void decline() {
    new_content_.reset();
    new_text_.reset();
  }
  // The note of the last save, or nullptr when there is none or the file has
  // changed since (its size and hash are compared).
  const std::any* note() const { return note_.has_value() ? &note_ : nullptr; }
  void set_note(std::any note) { note_ = std::move(note); }
  std::any& new_note() { return new_note_; }
  const std::optional<Json>& new_content() const { return new_content_; }
  const std::optional<std::vector<StoreTextPart>>& new_text() const { return new_text_; }

 private:
  std::string path_;
  std::optional<std::string> bytes_;
  std::optional<Json> new_content_;
  std::optional<std::vector<StoreTextPart>> new_text_;
  std::any note_;
  std::any new_note_;
};

// One store loaded for the page commands: its values in memory, written to
// its file on `save`. Thread-safe.
class Store {
 public:
  // `lock_queue`: the line of this process's users of the store files'
  // locks (one of its own when none is given).
  Store(std::string path, Json defaults, Json values,
        std::chrono::milliseconds lock_wait = kDefaultStoreLockWait,
        std::shared_ptr<StoreLockQueue> lock_queue = nullptr);

  const std::string& path() const { return path_; }
  // A value that would nest the store deeper than kMaxJsonDepth is refused
  // and nothing changes.
  Status set(const std::string& key, Json value);
  std::optional<Json> get(const std::string& key) const;
  bool has(const std::string& key) const;
  bool erase(const std::string& key);  // true when the key was there
  void clear();
  void reset();  // back to the defaults
  std::vector<std::string> keys() const;
  std::vector<Json> values() const;
  std::vector<std::pair<std::string, Json>> entries() const;
  size_t length() const;
  Json snapshot() const;

  Status reload();      // reads the file again (a missing file: the defaults)
  Status save() const;  // under the store's lock, like Stores::save

 private:
  std::string path_;
  Json defaults_;
  std::shared_ptr<StoreLockQueue> lock_queue_;
  mutable std::mutex mutex_;
  Json values_;
};

// The store state: locating, loading and saving store files, and the table
// of stores loaded by pages.
class Stores {
 public:
  // `data_dir`: the application's data folder (XDG data folder + application
  // identifier), or the failure to determine it.
  explicit Stores(Result<std::string> data_dir,
                  std::chrono::milliseconds lock_wait = kDefaultStoreLockWait);

  // The file of store `name`: a file name inside the data folder. Absolute
  // names and names with a ".." component are refused; "unknown path" when
  // the data folder is not known.
  Result<std::string> path_of(std::string_view name) const;

  // The top-level object of the store file ({} when the file is missing).
  Result<Json> load(std::string_view name) const;
  // Writes `store` (an object) as the whole file, atomically, under the
  // store's lock.
  Status save(std::string_view name, const Json& store) const;

  // Locked read-change-save: takes the store's lock (in turn; a failure only
  // when its holder makes no progress for the lock wait), reads the
  // file, lets `change` look at it and set the new content, saves it, then
  // unlocks. A failure of `change` is passed on and nothing is written.
  Status update_locked(std::string_view name,
                       const std::function<Status(LockedStoreFile&)>& change) const;

  // Page stores by resource id.
  Result<uint64_t> load_resource(std::string_view name, const Json& defaults);
  std::optional<uint64_t> resource_of(std::string_view name) const;
  std::shared_ptr<Store> resource(uint64_t rid) const;

 private:
  Result<std::string> data_dir_;
  std::chrono::milliseconds lock_wait_;
  // Saves of this process wait for the file lock in the order they came.
  std::shared_ptr<StoreLockQueue> lock_queue_;
  mutable std::mutex mutex_;
  uint64_t next_rid_ = 1;
  std::map<uint64_t, std::shared_ptr<Store>> by_rid_;
  std::map<std::string, uint64_t, std::less<>> rid_by_path_;
  // By store path: the note left with the text of the last save and that
  // text's size and hash.
  struct KeptNote {
    std::size_t size = 0;
    uint64_t hash = 0;
    std::any note;
  };
  mutable std::map<std::string, KeptNote, std::less<>> notes_;
  void forget_note(const std::string& path) const;
};

class StorePlugin : public Plugin {
 public:
  explicit StorePlugin(std::chrono::milliseconds lock_wait) : lock_wait_(lock_wait) {}
  std::string_view name() const override { return "store"; }
  Status initialize(AppHandle& app, const Json& config) override;
  bool handle_command(std::string_view command, CommandCall& call) override;

 private:
  std::chrono::milliseconds lock_wait_;
  std::shared_ptr<Stores> stores_;
};

class StoreBuilder {
 public:
  StoreBuilder() = default;
  // How long a locked operation waits while the holder of the lock makes no
  // progress.
  StoreBuilder& lock_wait(std::chrono::milliseconds wait) {
    lock_wait_ = wait;
    return *this;
  }
  std::shared_ptr<StorePlugin> build() const { return std::make_shared<StorePlugin>(lock_wait_); }

 private:
  std::chrono::milliseconds lock_wait_ = kDefaultStoreLockWait;
};

}  // namespace kestrel::plugins
