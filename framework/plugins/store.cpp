// Store files by name, loaded page stores, and the locked read-change-save.
#include "framework/plugins/store.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrel::plugins {
namespace {

// A hash of a byte stream given in pieces, eight bytes a step; the same for
// any cut of the same bytes into pieces.
class TextHash {
 public:
  // Bytes left over from the last piece are topped up toward a full word first. Whole words are
  // then mixed straight from the text, and the tail waits in pending_. Adding "abc" then "defghij"
  // mixes "abcdefgh" once and keeps "ij", just as adding "abcdefghij" at once does.
  void add(std::string_view text) {
    size_t i = 0;
    while (pending_bytes_ != 0 && pending_bytes_ < 8 && i < text.size()) take(text[i++]);
    if (pending_bytes_ == 8) flush();
    for (; i + 8 <= text.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      mix(word);
    }
    for (; i < text.size(); ++i) take(text[i]);
  }
  uint64_t value() {
    // The count of pending bytes goes into the top byte of the last word, so "ab" and "ab\0" leave
    // different words. Calling value() changes hash_, so each hash is read once.
    mix(pending_ ^ (uint64_t{pending_bytes_} << 56));
    return hash_;
  }

 private:
  void take(char c) {
    // Bytes fill the word from its low end: the k-th pending byte lands in bits 8k to 8k+7.
    pending_ |= uint64_t{static_cast<uint8_t>(c)} << (8 * pending_bytes_);
    if (++pending_bytes_ == 8) flush();
  }
  void flush() {
    mix(pending_);
    pending_ = 0;
    pending_bytes_ = 0;
  }
  void mix(uint64_t word) {
    hash_ = (hash_ ^ word) * 0x9E3779B97F4A7C15ULL;
    hash_ ^= hash_ >> 29;
  }
  uint64_t hash_ = 0xCBF29CE484222325ULL;
  uint64_t pending_ = 0;
  unsigned pending_bytes_ = 0;
};

// A store name given by a page: one or more plain path components below the
// data folder; never absolute, never "..".
Status check_store_name(std::string_view name) {
  if (name.empty()) return fail("the store path is empty");
  if (name.front() == '/') {
    return fail("the store path " + std::string(name) +
                " is absolute; give a file name inside the application's data folder");
  }
  if (name.find('\0') != std::string_view::npos) return fail("the store path holds a NUL byte");
  // Each part between slashes is tested. "a/../b" and ".." fail, while "a//b" and "./a" pass this
  // check. The loop stops after the part that has no slash behind it.
  size_t start = 0;
  while (start <= name.size()) {
    const size_t slash = name.find('/', start);
    const std::string_view part = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") {
      return fail("the store path " + std::string(name) +
                  " leaves the application's data folder (\"..\" is not allowed)");
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // A trailing slash makes the last part empty and names a folder rather than a file.
  if (name.back() == '/') return fail("the store path " + std::string(name) + " names a folder");
  return {};
}

// Whether `path` is `root` or lies below it (both resolved).
bool is_within(std::string_view path, std::string_view root) {
  // The character after the root must be a slash. With root "/data", "/data/x" lies within but
  // "/database" does not, and a root of "/" holds every path starting with it.
  if (!path.starts_with(root)) return false;
  return path.size() == root.size() || root == "/" || path[root.size()] == '/';
}

std::optional<std::string> real_path_of(const std::string& path) {
  // realpath with a null buffer returns memory the caller frees, and it fails for a path that does
  // not exist.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string text(resolved);
  std::free(resolved);
  return text;
}

// The folders of a checked store name, as they are on disk: a symbolic link
// among them must not lead out of the data folder. Folders not made yet are
// made as plain folders by the save.
Status check_resolved_folders(const std::string& data_dir, std::string_view name) {
  const size_t last_slash = name.rfind('/');
  // A name without a slash sits straight in the data folder and has no folder to check.
  if (last_slash == std::string_view::npos) return {};
  std::optional<std::string> root;
  std::string prefix = data_dir;
  size_t start = 0;
  // For "x/y/file" the walk checks data_dir/x and then data_dir/x/y; the last part, the file
  // itself, is not resolved here.
  while (start < last_slash) {
    const size_t slash = name.find('/', start);
    prefix.push_back('/');
    prefix.append(name.substr(start, slash - start));
    start = slash + 1;
    struct stat st {};
    if (::lstat(prefix.c_str(), &st) != 0) break;  // the rest is made anew
    if (!S_ISLNK(st.st_mode)) continue;
    // The data folder is resolved once, only when the first symbolic link is met. The link's
    // target must then lie within it, and a link or data folder that cannot be resolved fails too.
    if (!root) root = real_path_of(data_dir);
    const auto target = real_path_of(prefix);
    if (!root || !target || !is_within(*target, *root)) {
      return fail("the store path " + std::string(name) +
                  " leaves the application's data folder (through a symbolic link)");
    }
  }
  return {};
}

Result<Json> object_of_bytes(const std::optional<std::string>& bytes, const std::string& path) {
  // No file (no bytes) reads as an empty object; a parse failure carries the file's path.
  if (!bytes) return Json::object();
  auto parsed = parse_store_json(*bytes);
  if (!parsed) return fail(parsed.error() + ": " + path);
  if (!parsed->is_object()) return fail("the store file does not hold a JSON object: " + path);
  return std::move(parsed).value();
}

Result<Json> load_object(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return fail(std::move(bytes).error());
  return object_of_bytes(*bytes, path);
}

// Saves take the store's lock too, so that a save never lands in the middle
// of another user's locked read-change-save.
Status save_object(const std::string& path, const Json& store, StoreLockQueue& lock_queue) {
  // Depth is checked and the text formatted before the lock is taken, so the lock is held only for
  // the write.
  if (Status depth = check_store_depth(store); !depth) return depth;
  std::string bytes = format_store_json(store);
  auto lock = lock_queue.acquire(path);
  if (!lock) return fail(std::move(lock).error());
  // Stale temporaries of this path are cleared while the lock is held, with the lock's acquisition
  // time as reference.
  remove_stale_temporaries(path, lock->acquired_at());
  return write_file_atomically(path, bytes);
}

}  // namespace

// Parses the bytes read under the lock, not the file now on disk; a missing file gives an empty
// object.
Result<Json> LockedStoreFile::object() const { return object_of_bytes(bytes_, path_); }

// One text becomes a single part for write_text_parts.
void LockedStoreFile::write_text(std::string store_text) {
  std::vector<StoreTextPart> parts;
  parts.emplace_back(std::move(store_text));
  write_text_parts(std::move(parts));
}

// --- Store ---

Store::Store(std::string path, Json defaults, Json values, std::chrono::milliseconds lock_wait,
             std::shared_ptr<StoreLockQueue> lock_queue)
    : path_(std::move(path)),
      defaults_(std::move(defaults)),
      lock_queue_(lock_queue ? std::move(lock_queue) : std::make_shared<StoreLockQueue>(lock_wait)),
      values_(std::move(values)) {}

Status Store::set(const std::string& key, Json value) {
  // Held one level down, in the store's object.
  if (json_value_too_deep(value, kMaxJsonDepth - 1)) return fail(std::string(kJsonTooDeepText));
  std::lock_guard lock(mutex_);
  values_[key] = std::move(value);
  return {};
}

std::optional<Json> Store::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

bool Store::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return values_.contains(key);
}

bool Store::erase(const std::string& key) {
  std::lock_guard lock(mutex_);
  return values_.erase(key) > 0;
}

void Store::clear() {
  std::lock_guard lock(mutex_);
  // Clears to an empty object, whereas reset() restores the defaults given at construction.
  values_ = Json::object();
}

void Store::reset() {
  std::lock_guard lock(mutex_);
  values_ = defaults_;
}

std::vector<std::string> Store::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [key, value] : values_.items()) out.push_back(key);
  return out;
}

std::vector<Json> Store::values() const {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (const auto& value : values_) out.push_back(value);
  return out;
}

std::vector<std::pair<std::string, Json>> Store::entries() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, Json>> out;
  for (const auto& [key, value] : values_.items()) out.emplace_back(key, value);
  return out;
}

size_t Store::length() const {
  std::lock_guard lock(mutex_);
  return values_.size();
}

Json Store::snapshot() const {
  std::lock_guard lock(mutex_);
  return values_;
}

Status Store::reload() {
  // The file is read and parsed without the store's mutex, and only the swap is under it. A
  // missing file gives the defaults, while a read or parse failure keeps the current values.
  auto bytes = read_file_bytes(path_);
  if (!bytes) return fail(std::move(bytes).error());
  Json fresh = defaults_;
  if (*bytes) {
    auto loaded = object_of_bytes(*bytes, path_);
    if (!loaded) return fail(std::move(loaded).error());
    fresh = std::move(loaded).value();
  }
  std::lock_guard lock(mutex_);
  values_ = std::move(fresh);
  return {};
}

// The snapshot is taken under the store's mutex and written outside it, under the lock queue's
// per-path lock.
Status Store::save() const { return save_object(path_, snapshot(), *lock_queue_); }

// --- Stores ---

Stores::Stores(Result<std::string> data_dir, std::chrono::milliseconds lock_wait)
    : data_dir_(std::move(data_dir)),
      lock_wait_(lock_wait),
      lock_queue_(std::make_shared<StoreLockQueue>(lock_wait)) {}

Result<std::string> Stores::path_of(std::string_view name) const {
  // The name is checked before the data folder, so a bad name fails with its own text even when
  // the folder is unknown.
  if (Status checked = check_store_name(name); !checked) return fail(std::move(checked).error());
  if (!data_dir_ || data_dir_->empty()) return fail("unknown path");
  std::string path = *data_dir_;
  if (path.back() != '/') path += '/';
  // The folder walk gets the data folder without its trailing slash; "/data/" and "/data" both
  // give "/data/<name>".
  if (Status resolved = check_resolved_folders(path.substr(0, path.size() - 1), name); !resolved) {
    return fail(std::move(resolved).error());
  }
  path.append(name);
  return path;
}

Result<Json> Stores::load(std::string_view name) const {
  auto path = path_of(name);
  if (!path) return fail(std::move(path).error());
  return load_object(*path);
}

Status Stores::save(std::string_view name, const Json& store) const {
  auto path = path_of(name);
  if (!path) return fail(std::move(path).error());
  if (!store.is_object()) return fail("a store is a JSON object");
  return save_object(*path, store, *lock_queue_);
}

void Stores::forget_note(const std::string& path) const {
  std::lock_guard<std::mutex> guard(mutex_);
  notes_.erase(path);
}

Status Stores::update_locked(std::string_view name,
                             const std::function<Status(LockedStoreFile&)>& change) const {
  auto path = path_of(name);
  if (!path) return fail(std::move(path).error());
  // The per-path lock is held until the return, so reading, changing and writing form one step
  // against other saves through the same queue.
  auto lock = lock_queue_->acquire(*path);
  if (!lock) return fail(std::move(lock).error());
  // Read under the lock: what another writer saved before is what we change.
  auto bytes = read_file_bytes(*path);
  if (!bytes) return fail(std::move(bytes).error());
  LockedStoreFile file(*path, std::move(bytes).value());
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // A note kept from the last write returns to the file only when the bytes on disk have the
    // same length and hash as those written. A file that another writer changed in the meantime
    // therefore loses its note.
    if (auto kept = notes_.find(*path); kept != notes_.end()) {
      if (file.bytes() && file.bytes()->size() == kept->second.size) {
        TextHash hash;
        hash.add(*file.bytes());
        if (hash.value() == kept->second.hash) file.set_note(kept->second.note);
      }
    }
  }
  // A failing change writes nothing, and its status is returned as it is.
  if (Status changed = change(file); !changed) return changed;
  if (file.new_text() || file.new_content()) remove_stale_temporaries(*path, lock->acquired_at());
  // The lock is held already.
  if (file.new_text()) {
    std::vector<std::string_view> parts;
    parts.reserve(file.new_text()->size());
    const bool noted = file.new_note().has_value();
    KeptNote kept;
    TextHash hash;
    for (const StoreTextPart& part : *file.new_text()) {
      parts.push_back(std::visit([](const auto& text) { return std::string_view(text); }, part));
      // The size counts every part; the hash is built only when a note is to be kept.
      kept.size += parts.back().size();
      if (noted) hash.add(parts.back());
    }
    // The old note is dropped before writing, so a failed write leaves no note for text it never
    // wrote.
    forget_note(*path);
    Status written = write_file_atomically(*path, parts);
    // Only a successful write with a note records size, hash and note for the next update_locked.
    if (written && noted) {
      kept.hash = hash.value();
      kept.note = std::move(file.new_note());
      std::lock_guard<std::mutex> guard(mutex_);
      notes_.insert_or_assign(*path, std::move(kept));
    }
    return written;
  }
  if (!file.new_content()) return {};
  // Writing content drops any note as well; content that is not an object, or is too deep, fails
  // after the note is gone.
  forget_note(*path);
  if (!file.new_content()->is_object()) return fail("a store is a JSON object");
  if (Status depth = check_store_depth(*file.new_content()); !depth) return depth;
  // The lock is held already.
  return write_file_atomically(*path, format_store_json(*file.new_content()));
}

Result<uint64_t> Stores::load_resource(std::string_view name, const Json& defaults) {
  auto path = path_of(name);
  if (!path) return fail(std::move(path).error());
  // A store already loaded gives its rid without the file being read again.
  if (auto rid = resource_of(name)) return *rid;
  auto bytes = read_file_bytes(*path);
  if (!bytes) return fail(std::move(bytes).error());
  // A missing file starts the store from its defaults.
  Json values = defaults;
  if (*bytes) {
    auto loaded = object_of_bytes(*bytes, *path);
    if (!loaded) return fail(std::move(loaded).error());
    values = std::move(loaded).value();
  }
  std::lock_guard lock(mutex_);
  // Another task may have loaded the same store meanwhile; keep the first.
  if (auto it = rid_by_path_.find(*path); it != rid_by_path_.end()) return it->second;
  const uint64_t rid = next_rid_++;
  // Each store shares the lock queue of Stores, so its save() and Stores::save or update_locked on
  // the same path wait for one another.
  by_rid_[rid] =
      std::make_shared<Store>(*path, defaults, std::move(values), lock_wait_, lock_queue_);
  rid_by_path_[*path] = rid;
  return rid;
}

std::optional<uint64_t> Stores::resource_of(std::string_view name) const {
  auto path = path_of(name);
  if (!path) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = rid_by_path_.find(*path);
  if (it == rid_by_path_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<Store> Stores::resource(uint64_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = by_rid_.find(rid);
  // An unknown rid gives a null pointer.
  return it == by_rid_.end() ? nullptr : it->second;
}

}  // namespace kestrel::plugins
