#include "secrets/token_migration.h"

#include "common/diagnostics.h"

namespace kavel::host {
namespace {

constexpr const char* kProfilesKey = "kavel_profiles";
constexpr const char* kLegacyKey = "kavel_credentials";

// Store values are JSON texts written by the page; a structured value is read as it is.
std::optional<Json> parsed(const Json& value) {
  if (!value.is_string()) return value;
  try {
    return Json::parse(value.get<std::string>());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string text(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// The page's migration of the single-account record, done here first so that its token never
// reaches the page: a one-profile list replacing any list, then the record goes.
bool migrateLegacyRecord(KvStore& store, const std::function<std::string()>& newId) {
  auto legacy = store.get(kLegacyKey);
  if (!legacy) return false;
  store.remove(kLegacyKey);
  auto record = parsed(*legacy);
  if (!record || !record->is_object()) return true;
  std::string name = text(*record, "establishment");
  if (name.empty()) name = text(*record, "userName");
  if (name.empty()) name = "Mon établissement";
  Json profile = {{"id", newId()},
                  {"name", name},
                  {"pronoteUrl", text(*record, "pronoteUrl")},
                  {"username", text(*record, "username")},
                  {"pronoteToken", text(*record, "pronoteToken")},
                  {"deviceUUID", text(*record, "deviceUUID")},
                  {"userName", text(*record, "userName")},
                  {"establishment", text(*record, "establishment")}};
  store.set(kProfilesKey, Json(Json::array({profile}).dump()));
  return true;
}

}  // namespace

void moveStoredTokens(KvStore& store, session::TokenKeeper& tokens,
                      const std::function<std::string()>& newId) {
  bool changed = migrateLegacyRecord(store, newId);
  bool allKept = true;
  if (auto value = store.get(kProfilesKey)) {
    auto list = parsed(*value);
    bool moved = false;
    if (list && list->is_array()) {
      for (Json& profile : *list) {
        if (!profile.is_object()) continue;
        const std::string token = text(profile, "pronoteToken");
        const std::string id = text(profile, "id");
        if (token.empty()) continue;
        if (!id.empty()) allKept = tokens.keep(id, token) && allKept;
        profile["pronoteToken"] = "";
        moved = true;
      }
    }
    if (moved) {
      store.set(kProfilesKey, value->is_string() ? Json(list->dump()) : *list);
      changed = true;
    }
  }
  if (!changed || !allKept) return;
  try {
    store.save();
  } catch (const Error& e) {
    // The page's next write saves the file without the tokens.
    diag(std::string("[Store] ") + kProfilesStoreFile +
         " not rewritten after moving its tokens: " + e.what());
  }
}

}  // namespace kavel::host
