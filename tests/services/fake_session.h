#pragma once
// A scripted Pronote session: replies per function name (in order, the last one repeating),
// failures as kavel::Error, and a log of every request sent.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "common/error.h"
#include "services/service_session.h"

namespace kavel::services::testing {

class FakeSession : public ServiceSession {
 public:
  SessionFacts factsValue;
  std::vector<PronoteRequest> sent;

  // Queues the data section of the next reply to `function`.
  FakeSession& reply(const std::string& function, Json data) {
    return queue(function, Step{std::move(data), std::nullopt, Json(), false});
  }
  FakeSession& fail(const std::string& function, const std::string& kind = "ServerSideError") {
    return queue(function, Step{Json(), Error(kind, "scripted failure"), Json(), false});
  }

  PronoteReply send(const PronoteRequest& request) override {
    sent.push_back(request);
    auto it = script_.find(request.function);
    if (it == script_.end() || it->second.empty())
      throw Error("ServerSideError", "no scripted reply for " + request.function);
    Step step = it->second.front();
    if (it->second.size() > 1) {
      it->second.pop_front();
    } else {
      it->second.front().used = true;  // repeats until something else is queued
    }
    if (step.failure) throw *step.failure;
    return PronoteReply{step.data, step.opened.is_null() ? Json{{"data", step.data}} : step.opened};
  }
  Json decodeAttachment(const Json& entry) override {
    return Json{{"kind", entry.value("G", 0)},
                {"name", entry.value("L", "")},
                {"url", "https://school.test/file/" + entry.value("N", "")},
                {"id", entry.value("N", "")}};
  }
  const SessionFacts& facts() const override { return factsValue; }
  // Files served by address; any other address answers 404.
  std::map<std::string, FileReply> files;
  std::vector<std::string> fetched;
  FileReply fetchFile(const std::string& url) override {
    fetched.push_back(url);
    auto it = files.find(url);
    return it == files.end() ? FileReply{404, "text/plain", "not found"} : it->second;
  }

  std::vector<std::string> functions() const {
    std::vector<std::string> out;
    for (const auto& r : sent) out.push_back(r.function);
    return out;
  }
  size_t count(const std::string& function) const {
    size_t n = 0;
    for (const auto& r : sent) n += r.function == function;
    return n;
  }

 private:
  struct Step {
    Json data;
    std::optional<Error> failure;
    Json opened;
    bool used = false;
  };
  FakeSession& queue(const std::string& function, Step step) {
    auto& steps = script_[function];
    if (steps.size() == 1 && steps.front().used) steps.clear();
    steps.push_back(std::move(step));
    return *this;
  }
  std::map<std::string, std::deque<Step>> script_;
};

// The fictional school's calendar: year starting Monday 1 September 2025, 20 blocks a day
// (08:00 + 30 minutes per block), three terms.
inline SessionFacts schoolFacts() {
  SessionFacts f;
  f.firstMonday = civil(2025, 9, 1);
  f.blocksPerDay = 20;
  for (int b = 0; b < 20; ++b) {
    int minutes = 8 * 60 + 30 * (b + 1);
    f.endings.push_back(std::to_string(minutes / 60) + "h" + (minutes % 60 ? "30" : "00"));
  }
  f.periods = {{"T1", 2, "Trimestre 1", civil(2025, 9, 1), civil(2025, 11, 30, 23, 59)},
               {"T2", 2, "Trimestre 2", civil(2025, 12, 1), civil(2026, 3, 8, 23, 59)},
               {"T3", 2, "Trimestre 3", civil(2026, 3, 9), civil(2026, 7, 4, 23, 59)}};
  f.userResource = Json{{"G", 3}, {"L", "M. Martin"}, {"N", "P1"}};
  f.serverUrl = "https://school.test/pronote";
  return f;
}

}  // namespace kavel::services::testing
