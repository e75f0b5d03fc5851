// Sign-in and service calls against the simulated school over real HTTP on 127.0.0.1, with
// 50 ms added to every answer (a plausible network round trip). Counters per operation:
// requests (round trips), connections (new TCP connections), Pronote function calls and
// start pages, from the simulator's statistics. With connection reuse a call after sign-in costs
// one request and no new connection.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bridge/command_table.h"
#include "pronote/session.h"
#include "services/service_commands.h"
#include "session/native_auth.h"
#include "session/registry.h"
#include "session/session_commands.h"
#include "sim/server.h"
#include "sim/teacher_functions.h"

using namespace kavel;

namespace {

// Added to every answer; KAVEL_BENCH_DELAY_MS overrides it (0 shows the local overhead alone).
int delayMs() {
  static const int ms = [] {
    const char* v = std::getenv("KAVEL_BENCH_DELAY_MS");
    return v && *v ? std::atoi(v) : 50;
  }();
  return ms;
}

sim::SimServer& server() {
  static std::unique_ptr<sim::SimServer> s = [] {
    sim::ServerOptions o;
    o.delayMs = delayMs();
    auto p = std::make_unique<sim::SimServer>(o);
    sim::registerTeacherFunctions(p->functions());
    p->start();
    return p;
  }();
  return *s;
}

std::string schoolUrl() { return server().origin() + "/pronote/"; }

// Adds the server's counters since the last reset to running totals.
struct Totals {
  double requests = 0, connections = 0, calls = 0, pages = 0;
  std::string lastFunctions;  // what one operation sent, e.g. "FonctionParametres Identification"
  void add(sim::SimServer& s) {
    Json st = s.stats();
    lastFunctions.clear();
    for (const auto& [name, count] : st["functions"].items())
      lastFunctions += (lastFunctions.empty() ? "" : " ") + name + "x" + count.dump();
    requests += st["requests"].get<double>();
    connections += st["connections"].get<double>();
    calls += st["functionCalls"].get<double>();
    pages += st["pages"].get<double>();
  }
  void report(benchmark::State& state) const {
    using C = benchmark::Counter;
    state.counters["requests"] = C(requests, C::kAvgIterations);
    state.counters["connections"] = C(connections, C::kAvgIterations);
    state.counters["function_calls"] = C(calls, C::kAvgIterations);
    state.counters["pages"] = C(pages, C::kAvgIterations);
    state.counters["delay_ms"] = delayMs();
  }
  std::string label(const std::string& what) const { return what + ": " + lastFunctions; }
};

void BM_SignIn(benchmark::State& state) {
  sim::SimServer& s = server();
  session::SessionRegistry registry;
  session::SessionManager manager(registry, &session::makeSessionFetcher);
  Totals totals;
  for (auto _ : state) {
    state.PauseTiming();
    manager.logout();
    s.resetStats();
    state.ResumeTiming();
    auto outcome = manager.loginCredentials(schoolUrl(), "jdupont", "Tilleuls2024", std::nullopt);
    benchmark::DoNotOptimize(outcome);
    state.PauseTiming();
    totals.add(s);
    state.ResumeTiming();
  }
  manager.logout();
  totals.report(state);
  state.SetLabel(totals.label("loginCredentials"));
}
BENCHMARK(BM_SignIn)->UseRealTime()->Unit(benchmark::kMillisecond);

// One call on a signed-in session: 0 = the keep-alive, 1 = the native command fetch_timetable
// (its week is in the session's caches after the first call, so this is the steady state).
void BM_CallAfterSignIn(benchmark::State& state) {
  sim::SimServer& s = server();
  session::SessionRegistry registry;
  session::SessionManager manager(registry, &session::makeSessionFetcher);
  manager.loginCredentials(schoolUrl(), "jdupont", "Tilleuls2024", std::nullopt);
  CommandTable table;
  services::registerServiceCommands(table, registry);
  const CommandFn& timetable = *table.find("fetch_timetable");
  const Json args = Json::object();
  pronote::Session session = registry.currentSession();
  const bool keepAlive = state.range(0) == 0;
  if (!keepAlive) timetable(args);  // warm-up outside the counts
  Totals totals;
  for (auto _ : state) {
    state.PauseTiming();
    s.resetStats();
    state.ResumeTiming();
    if (keepAlive)
      pronote::presence(*session);
    else
      benchmark::DoNotOptimize(timetable(args));
    state.PauseTiming();
    totals.add(s);
    state.ResumeTiming();
  }
  manager.logout();
  totals.report(state);
  state.SetLabel(totals.label(keepAlive ? "presence" : "fetch_timetable"));
}
BENCHMARK(BM_CallAfterSignIn)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
