#pragma once
// Report card ("bulletin") of one student for one period, and the PDF of the period.
#include <optional>
#include <string>

#include "common/json.h"
#include "services/service_session.h"

namespace kavel::services {

inline constexpr int kTabGradebookPage = 13;

PronoteRequest reportCardRequest(const Period& period, const Json* studentRef,
                                 const Json* classRef);
PronoteRequest reportCardPdfRequest(const Period& period);
// The "PageBulletins" data section as a report card record without `url`; fails with
// PageUnavailableError when the section is empty or carries `message`.
Json reportCardFromReply(const Json& data);
// Server address + "/" + the reply's url escaped as a URL.
std::string reportCardPdfUrl(const std::string& serverUrl, const Json& data);

Json gradebook(ServiceSession& session, const Period& period, const Json* studentRef,
               const Json* classRef);
std::string gradebookPDF(ServiceSession& session, const Period& period);

}  // namespace kavel::services
