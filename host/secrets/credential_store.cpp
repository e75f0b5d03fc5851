/*
 * Stores, reads and deletes one secret per account in the desktop keyring through libsecret's
 * blocking calls. Each operation refuses an empty account first, then uses the same schema and
 * "account" attribute, so what store writes is what lookup and clear find. Keyring errors all
 * leave through one function that throws.
 */
#include "secrets/credential_store.h"

#include <libsecret/secret.h>

#include "common/error.h"

namespace kavel::host {
namespace {

// The schema name and the attribute both take part in matching: changing either makes tokens
// already stored impossible to find.
const SecretSchema* tokenSchema() {
  // Non-secret attributes only: the token itself is the secret value.
  static const SecretSchema schema = {
      "com.kavel.app.ReconnectionToken",
      SECRET_SCHEMA_NONE,
      {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

// Copies the message before freeing the GError, which it owns, and accepts a null error.
[[noreturn]] void fail(GError* error) {
  std::string detail = error ? error->message : "erreur inconnue";
  if (error) g_error_free(error);
  throw Error("CredentialStoreError",
              "Le trousseau du système est inaccessible (" + detail +
                  "). Déverrouillez-le ou ouvrez une session de bureau, puis réessayez.");
}

void checkAccount(const std::string& account) {
  if (account.empty()) throw Error("CommandError", "argument 'account' must not be empty");
}

}  // namespace

void CredentialStore::store(const std::string& account, const std::string& secret) {
  checkAccount(account);
  GError* error = nullptr;
  const std::string label = "Kavel — jeton de reconnexion Pronote (" + account + ")";
  // An item with the same attributes is updated, so an account keeps a single token. The final
  // nullptr ends the attribute list.
  if (!secret_password_store_sync(tokenSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                  secret.c_str(), nullptr, &error, "account", account.c_str(),
                                  nullptr))
    fail(error);
}

std::optional<std::string> CredentialStore::lookup(const std::string& account) {
  checkAccount(account);
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(tokenSchema(), nullptr, &error, "account",
                                             account.c_str(), nullptr);
  // A null value means either a failure or no such item; only the error tells them apart, so it is
  // tested first.
  if (error) fail(error);
  if (!value) return std::nullopt;
  std::string out(value);
  secret_password_free(value);
  return out;
}

void CredentialStore::clear(const std::string& account) {
  checkAccount(account);
  GError* error = nullptr;
  // The return value is ignored because FALSE can also mean that nothing matched; clearing an
  // absent token is not a failure.
  secret_password_clear_sync(tokenSchema(), nullptr, &error, "account", account.c_str(), nullptr);
  if (error) fail(error);
}

}  // namespace kavel::host
