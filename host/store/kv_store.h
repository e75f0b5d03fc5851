#pragma once
// The key-value store behind the store commands: one JSON object per file in the
// application's data folder ("credentials.json"). Plain C++ (no GTK) so it is testable alone.
//  - Saves are atomic: temporary file in the same folder, flushed, renamed over the old one,
//    folder flushed. A crash at any point leaves the old or the new full content.
//  - A file that cannot be read or parsed is renamed aside (<name>.corrupt-<UTC time>) and
//    reported once; it is never overwritten.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/command_table.h"
#include "common/json.h"

namespace kavel::host {

// Writes `content` to `file` atomically (mode 0600). Throws Error{"StoreError"}.
void atomicWriteFile(const std::filesystem::path& file, const std::string& content);

class KvStore {
 public:
  explicit KvStore(std::filesystem::path file) : file_(std::move(file)) {}

  struct LoadReport {
    bool existed = false;
    std::optional<std::string> setAsideAs;  // file name the unreadable file was moved to
  };
  // Replaces the in-memory content with the file's. Throws Error{"StoreError"} only when an
  // unreadable file could not be moved aside (the store then refuses to save).
  LoadReport load();
  void save() const;

  std::optional<Json> get(const std::string& key) const;
  void set(const std::string& key, Json value) { data_[key] = std::move(value); }
  bool has(const std::string& key) const { return data_.contains(key); }
  bool remove(const std::string& key) { return data_.erase(key) != 0; }
  void clear() { data_ = Json::object(); }
  const Json& data() const { return data_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  Json data_ = Json::object();
  bool refuseSave_ = false;
};

// The stores of one data folder by file name, for the commands (thread-safe).
class StoreRegistry {
 public:
  explicit StoreRegistry(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Runs fn(store, firstLoadReport) under the store's lock, loading it on first use. The
  // report of a set-aside file is handed out once (to the first store_load/reload after it).
  template <typename F>
  auto with(const std::string& name, F fn) {
    Entry& e = entry(name);
    std::lock_guard lock(e.mutex);
    if (!e.loaded) {
      e.pending = e.store.load();
      e.loaded = true;
      afterLoad(name, e.store);
    }
    return fn(e);
  }

  // Runs right after each load of a file from disk, before any command sees its content
  // (under the store's lock). Set before the commands run.
  using LoadHook = std::function<void(const std::string& name, KvStore& store)>;
  void onLoad(LoadHook hook) { onLoad_ = std::move(hook); }
  void afterLoad(const std::string& name, KvStore& store) {
    if (onLoad_) onLoad_(name, store);
  }

  struct Entry {
    explicit Entry(std::filesystem::path p) : store(std::move(p)) {}
    std::mutex mutex;
    KvStore store;
    bool loaded = false;
    KvStore::LoadReport pending;
  };
  bool isLoaded(const std::string& name);

 private:
  Entry& entry(const std::string& name);
  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Entry>> entries_;
  LoadHook onLoad_;
};

// Only a plain file name: letters, digits, '.', '_' and '-', not starting with '.'.
// Throws Error{"StoreError"} otherwise.
void checkStoreFileName(const std::string& name);

// store_load, store_get_store, store_get, store_set, store_has, store_delete, store_clear,
// store_reset, store_keys, store_values, store_entries, store_length, store_reload, store_save;
// arguments {path, key, value}.
void registerStoreCommands(CommandTable& table, StoreRegistry& registry);

}  // namespace kavel::host
