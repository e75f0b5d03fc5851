#pragma once
// Reconnection tokens that older versions left in clear in the store file "credentials.json"
// (the profiles' "pronoteToken", the single-account record "kavel_credentials") are moved to
// the TokenKeeper as the file is loaded, before the page can read it. The file is rewritten
// without them once the credential store has them all; when it could not take them they stay
// usable for this run, and the file loses them at the page's next write.
#include <functional>
#include <string>

#include "session/token_keeper.h"
#include "store/kv_store.h"

namespace kavel::host {

inline constexpr const char* kProfilesStoreFile = "credentials.json";

// `newId` makes the identifier of the profile built from a single-account record.
void moveStoredTokens(KvStore& store, session::TokenKeeper& tokens,
                      const std::function<std::string()>& newId);

}  // namespace kavel::host
