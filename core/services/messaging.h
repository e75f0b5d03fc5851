#pragma once
// Pronote discussions of the signed-in teacher: the list with its labels, the messages of a
// discussion, replies, recipients, and new discussions.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "services/service_session.h"

namespace kavel::services {

inline constexpr int kTabDiscussions = 131;

// Per-account discussion cache. `list` is the last list read, in reply order; `byId` keeps
// one record per discussion identifier, which survives list reads (with its messages) as
// long as the discussion stays listed. A freshly listed discussion is the same record in
// both.
struct DiscussionCache {
  std::mutex mutex;  // held by the local functions for a whole operation
  std::vector<std::shared_ptr<Json>> list;
  std::map<std::string, std::shared_ptr<Json>> byId;
};

// New negative identifiers for records the client creates (−1001, −1002, ...), one counter
// for the whole program.
long long nextNewRecordId();

// Date of a discussion from Pronote's label ("mardi 14h05", "9h30", "12/03/24", "28/12"),
// read at `now`. Throws when the label matches none of these forms.
CivilDateTime discussionDateFromLabel(const std::string& label, CivilDateTime now);

PronoteRequest discussionsRequest();
PronoteRequest discussionMessagesRequest(const Json& discussion, bool markAsRead);
PronoteRequest replyRequest(const SessionFacts& facts, const std::string& content, int button,
                            long long draftId, const std::string& replyTo);
PronoteRequest newDiscussionRequest(const SessionFacts& facts, const std::string& subject,
                                    const std::string& content, const Json& recipients);
PronoteRequest recipientsRequest(const SessionFacts& facts, int kind);

// Reply mappings.
// {folders, items}: the listed discussions of a "ListeMessagerie" data section.
Json discussionsFromReply(const Json& data, CivilDateTime now);
Json messageListFromReply(ServiceSession& session, const Json& data);
Json recipientsFromReply(const Json& data, int kind);

// Pronote client operations. `discussion` records live in the cache (shared records).
Json discussions(ServiceSession& session, DiscussionCache& cache, CivilDateTime now);
Json discussionMessages(ServiceSession& session, Json& discussion, bool markAsRead = false);
void discussionSendMessage(ServiceSession& session, DiscussionCache& cache,
                           const std::shared_ptr<Json>& discussion, const std::string& content,
                           bool includeStudentsAndParents, std::optional<std::string> replyTo,
                           CivilDateTime now);
Json newDiscussionRecipients(ServiceSession& session, int kind);
void newDiscussion(ServiceSession& session, const std::string& subject, const std::string& content,
                   const Json& recipients);

}  // namespace kavel::services
