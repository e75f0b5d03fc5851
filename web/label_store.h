#pragma once
// The companion's own discussion labels ("étiquettes", with a colour), per teacher, in one
// small SQLite file. Pronote's labels have no colour and stay Pronote's; these live only here.
// Every statement is prepared with bound parameters.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"

struct sqlite3;

namespace kavel::web {

inline constexpr const char* kDefaultLabelColor = "#3498DB";
inline constexpr int kLabelKind = 0;

class LabelStore {
 public:
  // Opens (creating when needed) the file at `path` (":memory:" for a private database);
  // throws Error("StorageError") when it cannot.
  explicit LabelStore(const std::string& path);
  ~LabelStore();
  LabelStore(const LabelStore&) = delete;
  LabelStore& operator=(const LabelStore&) = delete;

  // [{id, name, kind, color}] of the teacher, in creation order.
  Json list(const std::string& teacher);
  // Each failure is an Error whose message is French: "LabelError" for what the teacher asked
  // (empty name, unknown label...), "StorageError" when the file fails.
  void create(const std::string& teacher, const std::string& name);
  void remove(const std::string& teacher, const std::string& labelId);
  void rename(const std::string& teacher, const std::string& labelId, const std::string& name);
  void recolor(const std::string& teacher, const std::string& labelId, const std::string& color);
  // Puts (or takes off) labels on one discussion.
  void assign(const std::string& teacher, const std::string& discussion,
              const std::vector<std::string>& add, const std::vector<std::string>& remove);
  // The labels of the discussion list: `reply.folders` gets the teacher's labels after
  // Pronote's, and each discussion's `folders` its assigned ones.
  void mergeInto(const std::string& teacher, Json& reply);

 private:
  long long requireLabel(const std::string& teacher, const std::string& labelId);
  void exec(const char* sql);
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

// The name as stored: trimmed; throws LabelError when empty or longer than 60 characters.
std::string cleanLabelName(const std::string& name);
// "#RRGGBB" only; throws LabelError otherwise.
std::string cleanLabelColor(const std::string& color);

}  // namespace kavel::web
