/*
 * Keeps each teacher's labels and the discussions they are put on in an SQLite file. Public
 * operations validate their texts, take the mutex that guards the single connection, then check
 * through requireLabel that the label belongs to the teacher before changing it. Outside the store
 * a label is known as "kavel:" and its row number; labelId and rowIdOf convert between the two.
 * mergeInto joins the stored labels to a discussions reply, first as folders, then on each
 * labelled discussion.
 */
#include "label_store.h"

#include <sqlite3.h>

#include <map>
#include <regex>

namespace kavel::web {
namespace {

constexpr const char* kIdPrefix = "kavel:";
constexpr size_t kMaxNameLength = 60;

Error labelError(const std::string& message) { return Error("LabelError", message); }
Error storageError() {
  return Error("StorageError", "Les étiquettes n'ont pas pu être lues ou enregistrées.");
}

// One prepared statement with bound texts and integers; finalized on scope exit.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    // On failure SQLite leaves the statement null, so nothing is lost although the destructor does
    // not run after a throwing constructor.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) throw storageError();
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement& bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary may be bound, as
    // create() does with the default color. Bind indexes start at 1, while the columns read below
    // start at 0.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
      throw storageError();
    return *this;
  }
  Statement& bind(int index, long long value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) throw storageError();
    return *this;
  }
  // True while a row is available.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw storageError();
  }
  long long integer(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string text(int column) {
    // The text is asked for before its byte count, since the call may convert the value and change
    // its length. An SQL NULL gives an empty text.
    const auto* p = sqlite3_column_text(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::string labelId(long long rowId) { return kIdPrefix + std::to_string(rowId); }

std::optional<long long> rowIdOf(const std::string& id) {
  const std::string prefix = kIdPrefix;
  // At most 18 digits are accepted: a long long holds every 18-digit number, so stoll below cannot
  // overflow. "kavel:12" gives 12, while "kavel:" and "12" give nullopt.
  if (id.rfind(prefix, 0) != 0 || id.size() == prefix.size() || id.size() > prefix.size() + 18)
    return std::nullopt;
  for (size_t i = prefix.size(); i < id.size(); ++i)
    if (id[i] < '0' || id[i] > '9') return std::nullopt;
  return std::stoll(id.substr(prefix.size()));
}

size_t codePoints(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// Trims first, then measures, so outer spaces do not count. The limit is in code points, not
// bytes: 60 letters "é" take 120 bytes and pass.
std::string cleanLabelName(const std::string& name) {
  const auto first = name.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) throw labelError("Le nom de l'étiquette est vide.");
  const auto last = name.find_last_not_of(" \t\r\n");
  std::string trimmed = name.substr(first, last - first + 1);
  if (codePoints(trimmed) > kMaxNameLength)
    throw labelError("Le nom de l'étiquette est trop long (60 caractères au plus).");
  return trimmed;
}

std::string cleanLabelColor(const std::string& color) {
  static const std::regex hex("^#[0-9A-Fa-f]{6}$");
  if (!std::regex_match(color, hex))
    throw labelError("Couleur d'étiquette invalide (attendu : #RRVVBB).");
  return color;
}

LabelStore::LabelStore(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw Error("StorageError", "Impossible d'ouvrir le fichier des étiquettes " + path);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA foreign_keys = ON");
  exec(
      "CREATE TABLE IF NOT EXISTS labels (id INTEGER PRIMARY KEY AUTOINCREMENT, teacher TEXT NOT "
      "NULL, name TEXT NOT NULL, color TEXT NOT NULL)");
  exec(
      "CREATE TABLE IF NOT EXISTS discussion_labels (label_id INTEGER NOT NULL REFERENCES "
      "labels(id) ON DELETE CASCADE, discussion TEXT NOT NULL, PRIMARY KEY (label_id, "
      "discussion))");
  exec("CREATE INDEX IF NOT EXISTS labels_by_teacher ON labels (teacher)");
}

LabelStore::~LabelStore() { sqlite3_close(db_); }

void LabelStore::exec(const char* sql) {
  Statement s(db_, sql);
  while (s.step()) {
  }
}

Json LabelStore::list(const std::string& teacher) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT id, name, color FROM labels WHERE teacher = ?1 ORDER BY id");
  s.bind(1, teacher);
  Json out = Json::array();
  while (s.step())
    out.push_back(Json{{"id", labelId(s.integer(0))},
                       {"name", s.text(1)},
                       {"kind", kLabelKind},
                       {"color", s.text(2)}});
  return out;
}

long long LabelStore::requireLabel(const std::string& teacher, const std::string& id) {
  auto rowId = rowIdOf(id);
  if (rowId) {
    Statement s(db_, "SELECT id FROM labels WHERE id = ?1 AND teacher = ?2");
    s.bind(1, *rowId).bind(2, teacher);
    if (s.step()) return *rowId;
  }
  throw labelError("Étiquette introuvable.");
}

void LabelStore::create(const std::string& teacher, const std::string& name) {
  const std::string clean = cleanLabelName(name);
  std::lock_guard lock(mutex_);
  Statement same(db_, "SELECT 1 FROM labels WHERE teacher = ?1 AND name = ?2");
  same.bind(1, teacher).bind(2, clean);
  if (same.step()) throw labelError("Une étiquette porte déjà ce nom.");
  Statement s(db_, "INSERT INTO labels (teacher, name, color) VALUES (?1, ?2, ?3)");
  s.bind(1, teacher).bind(2, clean).bind(3, std::string(kDefaultLabelColor));
  s.step();
}

void LabelStore::remove(const std::string& teacher, const std::string& labelId) {
  std::lock_guard lock(mutex_);
  const long long id = requireLabel(teacher, labelId);
  Statement s(db_, "DELETE FROM labels WHERE id = ?1 AND teacher = ?2");
  s.bind(1, id).bind(2, teacher);
  s.step();
}

void LabelStore::rename(const std::string& teacher, const std::string& labelId,
                        const std::string& name) {
  const std::string clean = cleanLabelName(name);
  std::lock_guard lock(mutex_);
  const long long id = requireLabel(teacher, labelId);
  Statement same(db_, "SELECT 1 FROM labels WHERE teacher = ?1 AND name = ?2 AND id <> ?3");
  same.bind(1, teacher).bind(2, clean).bind(3, id);
  if (same.step()) throw labelError("Une étiquette porte déjà ce nom.");
  Statement s(db_, "UPDATE labels SET name = ?1 WHERE id = ?2 AND teacher = ?3");
  s.bind(1, clean).bind(2, id).bind(3, teacher);
  s.step();
}

void LabelStore::recolor(const std::string& teacher, const std::string& labelId,
                         const std::string& color) {
  const std::string clean = cleanLabelColor(color);
  std::lock_guard lock(mutex_);
  const long long id = requireLabel(teacher, labelId);
  Statement s(db_, "UPDATE labels SET color = ?1 WHERE id = ?2 AND teacher = ?3");
  s.bind(1, clean).bind(2, id).bind(3, teacher);
  s.step();
}

void LabelStore::assign(const std::string& teacher, const std::string& discussion,
                        const std::vector<std::string>& add,
                        const std::vector<std::string>& remove) {
  if (discussion.empty()) throw labelError("Discussion introuvable.");
  std::lock_guard lock(mutex_);
  exec("BEGIN");
  try {
    for (const auto& labelId : add) {
      Statement s(db_,
                  "INSERT OR IGNORE INTO discussion_labels (label_id, discussion) VALUES (?1, ?2)");
      s.bind(1, requireLabel(teacher, labelId)).bind(2, discussion);
      s.step();
    }
    for (const auto& labelId : remove) {
      Statement s(db_, "DELETE FROM discussion_labels WHERE label_id = ?1 AND discussion = ?2");
      s.bind(1, requireLabel(teacher, labelId)).bind(2, discussion);
      s.step();
    }
    exec("COMMIT");
  } catch (...) {
    exec("ROLLBACK");
    throw;
  }
}

void LabelStore::mergeInto(const std::string& teacher, Json& reply) {
  const Json labels = list(teacher);
  if (!reply.is_object()) return;
  Json& folders = reply["folders"];
  if (!folders.is_array()) folders = Json::array();
  for (const Json& label : labels) folders.push_back(label);

  std::map<std::string, std::vector<std::string>> byDiscussion;  // discussion -> label ids
  {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "SELECT d.discussion, d.label_id FROM discussion_labels d JOIN labels l ON l.id = "
                "d.label_id WHERE l.teacher = ?1 ORDER BY d.label_id");
    s.bind(1, teacher);
    while (s.step()) byDiscussion[s.text(0)].push_back(labelId(s.integer(1)));
  }
  Json& items = reply["items"];
  if (!items.is_array()) return;
  for (Json& item : items) {
    if (!item.is_object()) continue;
    auto found = byDiscussion.find(item.value("participantsMessageID", std::string()));
    if (found == byDiscussion.end()) continue;
    Json& own = item["folders"];
    if (!own.is_array()) own = Json::array();
    for (const std::string& id : found->second)
      for (const Json& label : labels)
        if (label["id"] == id) own.push_back(label);
  }
}

}  // namespace kavel::web
