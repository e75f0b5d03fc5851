/*
 * Keeps named stores of JSON data, one file each, and offers them as commands. A save writes a
 * temporary file beside the live one and renames it over, so the live name holds either the old
 * content or all of the new. A load takes a missing file as an empty store and renames an
 * unreadable one out of the way; if that rename fails, saving is refused until a later load
 * succeeds. Commands that use a store's data reach its entry through registry.with.
 */
#include "store/kv_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/diagnostics.h"
#include "common/utc_stamp.h"

namespace kavel::host {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void storeError(const std::string& message) { throw Error("StoreError", message); }

std::string errnoText() { return std::strerror(errno); }

// write may take only part of the data: of 10 bytes it may take 4, and the next round starts at
// byte 4 with 6 left. An interrupting signal is retried; on false, errno still tells why.
bool writeAll(int fd, const std::string& content) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Syncing the folder is what makes a rename in it durable. Failures are ignored, because the file
// already has its new name by then.
void fsyncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void atomicWriteFile(const fs::path& file, const std::string& content) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const std::string name = file.filename().string();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) storeError("cannot save " + name + ": cannot create its folder: " + ec.message());
  // In the same folder, so that the rename stays on one file system. mkstemp puts the real name
  // into tmpl, and load() recognises leftovers by the ".tmp-" part.
  std::string tmpl = (folder / (name + ".tmp-XXXXXX")).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) storeError("cannot save " + name + ": " + errnoText());
  // Takes the reason as text, so errno is read before close and unlink can change it.
  auto fail = [&](const std::string& why) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    storeError("cannot save " + name + ": " + why);
  };
  if (::fchmod(fd, 0600) != 0) fail(errnoText());
  if (!writeAll(fd, content)) fail(errnoText());
  // Synced before the rename; otherwise a crash could leave the live name on a file whose content
  // never reached the disk.
  if (::fsync(fd) != 0) fail(errnoText());
  if (::close(fd) != 0) {
    ::unlink(tmpl.c_str());
    storeError("cannot save " + name + ": " + errnoText());
  }
  if (::rename(tmpl.c_str(), file.c_str()) != 0) {
    std::string why = errnoText();
    ::unlink(tmpl.c_str());
    storeError("cannot save " + name + ": " + why);
  }
  fsyncFolder(folder);
}

// Each outcome replaces data_, so changes not yet saved are lost.
KvStore::LoadReport KvStore::load() {
  LoadReport report;
  const std::string name = file_.filename().string();
  const fs::path folder = file_.parent_path();
  // Temporary files left by a save that was interrupted: never the live file.
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.rfind(name + ".tmp-", 0) == 0) fs::remove(it->path(), ec);
  }
  ec.clear();

  // Only a clear no counts as missing. If the check itself fails, the code goes on to read the
  // file and treats a failure there as damage.
  if (!fs::exists(file_, ec) && !ec) {
    data_ = Json::object();
    refuseSave_ = false;
    return report;
  }
  report.existed = true;
  std::string problem;
  Json parsed;
  {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in || in.bad()) {
      problem = "it cannot be read";
    } else {
      try {
        // An empty file fails here too, and is set aside like other invalid JSON.
        parsed = Json::parse(text.str());
        if (!parsed.is_object()) problem = "it does not hold a JSON object";
      } catch (const std::exception&) {
        problem = "it is not valid JSON";
      }
    }
  }
  if (problem.empty()) {
    data_ = std::move(parsed);
    refuseSave_ = false;
    return report;
  }

  // Keep the damaged file for inspection; start empty.
  std::string base = name + ".corrupt-" + utcStampNow();
  fs::path target = folder / base;
  // rename would replace an existing file, so a taken name gets a number: base, then base-1,
  // base-2 and so on.
  for (int i = 1; fs::exists(target, ec); ++i) target = folder / (base + "-" + std::to_string(i));
  if (::rename(file_.c_str(), target.c_str()) != 0) {
    // Blocks save(), which would otherwise replace the only copy of the data.
    refuseSave_ = true;
    data_ = Json::object();
    storeError("store file " + name + " is unreadable (" + problem +
               ") and could not be set aside: " + errnoText());
  }
  fsyncFolder(folder);
  data_ = Json::object();
  refuseSave_ = false;
  report.setAsideAs = target.filename().string();
  diag("[Store] " + name + " was unreadable (" + problem + "); it was set aside as " +
       *report.setAsideAs + " and the store starts empty");
  return report;
}

void KvStore::save() const {
  if (refuseSave_)
    storeError("store file " + file_.filename().string() +
               " is unreadable and was not set aside; not overwriting it");
  // Text that is not valid UTF-8 is written with replacement characters; with the default handler
  // dump would throw and nothing would be saved.
  atomicWriteFile(file_, data_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

std::optional<Json> KvStore::get(const std::string& key) const {
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return *it;
}

void checkStoreFileName(const std::string& name) {
  // Slashes and a leading dot are refused, so a name cannot lead out of the folder:
  // credentials.json passes, while ../a.json, a/b and .hidden fail.
  bool ok = !name.empty() && name.size() <= 128 && name.front() != '.';
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '_' || c == '-'))
      ok = false;
  if (!ok) storeError("store path must be a plain file name such as credentials.json");
}

StoreRegistry::Entry& StoreRegistry::entry(const std::string& name) {
  checkStoreFileName(name);
  std::lock_guard lock(mutex_);
  // The entry is allocated separately, so the returned reference stays valid when the map grows.
  auto& slot = entries_[name];
  if (!slot) slot = std::make_unique<Entry>(folder_ / name);
  return *slot;
}

bool StoreRegistry::isLoaded(const std::string& name) {
  checkStoreFileName(name);
  std::lock_guard lock(mutex_);
  // Uses find rather than entries_[name], because asking about a store must not create it.
  auto it = entries_.find(name);
  return it != entries_.end() && it->second->loaded;
}

// The commands keep a reference to registry, so it must outlive their use.
void registerStoreCommands(CommandTable& table, StoreRegistry& registry) {
  using Entry = StoreRegistry::Entry;
  auto report = [](Entry& e, const std::string& name) {
    Json r = Json::object();
    r["path"] = name;
    r["length"] = e.store.data().size();
    r["setAside"] = e.pending.setAsideAs ? Json(*e.pending.setAsideAs) : Json(nullptr);
    // A set-aside name is reported once; the next report gives null unless another load has set
    // one.
    e.pending.setAsideAs.reset();
    return r;
  };
  auto simple = [&table, &registry](const char* command, auto fn) {
    table.add(command, [&registry, fn](const Json& args) -> Json {
      const std::string name = requireString(args, "path");
      return registry.with(name, [&](Entry& e) -> Json { return fn(e, args); });
    });
  };
  table.add("store_load", [&registry, report](const Json& args) -> Json {
    const std::string name = requireString(args, "path");
    return registry.with(name, [&](Entry& e) { return report(e, name); });
  });
  table.add("store_get_store", [&registry](const Json& args) -> Json {
    const std::string name = requireString(args, "path");
    Json r = Json::object();
    r["path"] = name;
    r["loaded"] = registry.isLoaded(name);
    return r;
  });
  table.add("store_reload", [&registry, report](const Json& args) -> Json {
    const std::string name = requireString(args, "path");
    return registry.with(name, [&](Entry& e) {
      auto fresh = e.store.load();
      registry.afterLoad(name, e.store);
      // Copied only when this load set a file aside, so an earlier name not yet reported is kept.
      if (fresh.setAsideAs) e.pending = fresh;
      return report(e, name);
    });
  });
  simple("store_get", [](Entry& e, const Json& args) -> Json {
    // A missing key and a stored null both come back as null.
    return e.store.get(requireString(args, "key")).value_or(Json(nullptr));
  });
  simple("store_set", [](Entry& e, const Json& args) -> Json {
    const std::string key = requireString(args, "key");
    // An explicit null is a value to store; only leaving the argument out is an error.
    if (!args.contains("value")) throw Error("CommandError", "argument 'value' is required");
    e.store.set(key, args["value"]);
    return nullptr;
  });
  simple("store_has", [](Entry& e, const Json& args) -> Json {
    return e.store.has(requireString(args, "key"));
  });
  simple("store_delete", [](Entry& e, const Json& args) -> Json {
    return e.store.remove(requireString(args, "key"));
  });
  simple("store_clear", [](Entry& e, const Json&) -> Json {
    e.store.clear();
    return nullptr;
  });
  // No defaults are declared, so resetting empties the store like clear.
  simple("store_reset", [](Entry& e, const Json&) -> Json {
    e.store.clear();
    return nullptr;
  });
  simple("store_keys", [](Entry& e, const Json&) -> Json {
    Json out = Json::array();
    for (auto& [k, v] : e.store.data().items()) out.push_back(k);
    return out;
  });
  simple("store_values", [](Entry& e, const Json&) -> Json {
    Json out = Json::array();
    for (auto& [k, v] : e.store.data().items()) out.push_back(v);
    return out;
  });
  simple("store_entries", [](Entry& e, const Json&) -> Json {
    Json out = Json::array();
    // Each entry is a pair: {"a": 1} gives [["a", 1]].
    for (auto& [k, v] : e.store.data().items()) out.push_back(Json::array({k, v}));
    return out;
  });
  simple("store_length", [](Entry& e, const Json&) -> Json { return e.store.data().size(); });
  simple("store_save", [](Entry& e, const Json&) -> Json {
    e.store.save();
    return nullptr;
  });
}

}  // namespace kavel::host
