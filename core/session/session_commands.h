#pragma once
// Native commands of the session manager (login, double authentication, registry) and, with a
// TokenKeeper, of the profiles' reconnection tokens, which never leave the native side:
//   reconnect_profile {profileId, pronoteUrl, username, deviceUUID} -> login outcome
//     (the token is read from the keeper; "NO_TOKEN" when there is none; the new one is kept)
//   session_adopt_default {profileId} -> {hasToken} (the sign-in's token is kept for it)
//   token_presence {profileIds} -> {present: [ids with a token]}
//   token_forget {profileId}
// Results of the token commands carry "notice" (French) the first time the credential store
// turned out to be unusable.
#include "bridge/command_table.h"
#include "session/native_auth.h"
#include "session/token_keeper.h"

namespace kavel::session {

void registerSessionCommands(CommandTable& table, SessionManager& manager,
                             TokenKeeper* tokens = nullptr);

// Transport of one new session: a fresh cookie jar over a connection kept for the session.
http::Fetcher makeSessionFetcher();

}  // namespace kavel::session
