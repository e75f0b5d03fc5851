#pragma once
// The teacher's classes and groups, the services of a class, its students, the periods of
// the school year, and how screens designate one of them by name.
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "services/service_session.h"

namespace kavel::services {

// ---- Pronote requests and reply mappings ----
PronoteRequest navigationRequest(int tab, int previousTab = 16);
PronoteRequest classesBootstrapRequest();
PronoteRequest teacherClassesRequest(const Json& resource, const Period& period);
PronoteRequest teacherServicesRequest(const SessionFacts& facts, const Json& classRef,
                                      const Period& period);
PronoteRequest classStudentsRequest(const Json& classRef, const Period& period);

// Reply data sections -> records.
Json classesFromReply(const Json& data);   // [{id, name, kind}]
Json servicesFromReply(const Json& data);  // [{id, name, subject, teacher}]
Json studentsFromReply(const Json& data);  // [{id, name, kind}]

// ---- Pronote client operations ----
Json teacherClassesBootstrap(ServiceSession& session);  // "Navigation" failure ignored
Json teacherClasses(ServiceSession& session, const Json& resource, const Period& period);
Json teacherServices(ServiceSession& session, const Json& classRef, const Period& period);
Json classStudents(ServiceSession& session, const Json& classRef, const Period& period);

// ---- Designation rules ----
// Index of the best match of `name` among the labels `L` of `list` (lower case): equal,
// then label contains name, then name contains label, then equal without white space.
std::optional<size_t> findEntityByName(const Json& list, const std::string& name);
// Index of the entity whose `N` is `id`.
std::optional<size_t> findClassById(const Json& list, const std::string& id);
// The named period (ignoring case), else the current one, else the last ended, else the
// first; nullopt when there are none.
std::optional<Period> resolvePeriod(const std::vector<Period>& periods,
                                    const std::optional<std::string>& name, CivilDateTime now);
// {N, G, L} made of a record's id, kind and name.
Json entityRef(const std::string& id, long long kind, const std::string& name);
// Period summaries {name, start, end}, instants in ISO 8601 UTC (machine's zone applied to
// the school's civil times, so the page reads back the same wall-clock time).
Json periodSummaries(const std::vector<Period>& periods);

}  // namespace kavel::services
