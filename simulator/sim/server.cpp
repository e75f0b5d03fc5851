/*
 * Runs a simulated Pronote school over HTTP, answering from shared school state and one session
 * per served start page. The constructor prepares state, keys, function handlers and routes;
 * start() then binds the port and listens on a background thread. Loading a start page creates a
 * session; later function calls find it by the number in their address, open the envelope, pass a
 * chain of checks, run a registered handler and seal its reply. Requests run in parallel on pool
 * threads, so session fields are used under that session's mutex, while statistics, staged
 * failures and the stop flag have their own guards.
 */
#include "sim/server.h"

#include <httplib.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <regex>

#include "common/error.h"
#include "ent/portal.h"
#include "pronote/crypto.h"
#include "pronote/envelope_server.h"
#include "sim/files.h"
#include "sim/grade_functions.h"
#include "sim/messaging_functions.h"
#include "sim/pages.h"
#include "sim/request_members.h"
#include "sim/teacher_functions.h"

namespace kavel::sim {
namespace {

constexpr const char* kBuiltInKeyPem =
#include "sim_builtin_key.inc"
    ;

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json; charset=utf-8";

// Normalizes a hexadecimal number so that two spellings of one value compare equal: "00ab" and
// "AB" both give "AB". Text made of zeros alone, or empty text, gives "0".
std::string stripZeros(std::string hex) {
  for (auto& c : hex)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  size_t nz = hex.find_first_not_of('0');
  return nz == std::string::npos ? "0" : hex.substr(nz);
}

// The path segment "/sim;..." strictly, then the query (whose unknown keys are the page's own
// parameters: fd, login, bydlg, identifiant...).
Scenario scenarioOf(const std::string& segment, const httplib::Request& req) {
  std::multimap<std::string, std::string> fromPath;
  // "/sim;" is five characters long, so "/sim;a=b" leaves "a=b" to split. A missing or bare
  // segment leaves the map empty, and the scenario then comes from the query and the defaults.
  if (segment.size() > 5) fromPath = splitScenarioSegment(std::string_view(segment).substr(5));
  // This first parse is run for its exceptions and its result is dropped. It has to happen before
  // the query is merged in, because afterwards an unknown key from the path could not be told from
  // a page parameter.
  parseScenario(fromPath, true);
  for (const auto& [k, v] : req.params) fromPath.emplace(k, v);
  return parseScenario(fromPath, false);
}

// The request's scenario, or a 400 answer naming what is wrong with it.
std::optional<Scenario> requestScenario(const httplib::Request& req, httplib::Response& res) {
  try {
    return scenarioOf(req.matches[1].str(), req);
  } catch (const Error& e) {
    res.status = 400;
    res.set_content(std::string("scenario: ") + e.what() + "\n", "text/plain; charset=utf-8");
    return std::nullopt;
  }
}

// An empty target matches nothing, "*" matches each function, and other values must equal the
// function name exactly.
bool sameTarget(const std::string& target, const std::string& function) {
  return !target.empty() && (target == "*" || target == function);
}

// UTF-8 text with every U+0080..U+00FF written as its single Latin-1 byte.
std::string toLatin1(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // In UTF-8 the lead bytes C2 and C3 cover exactly U+0080 to U+00FF. For "é", C3 A9 becomes (3
    // << 6) | 0x29 = E9. Other bytes, including longer sequences and a lead byte at the very end,
    // are copied unchanged.
    if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      out.push_back(static_cast<char>(((b & 0x03) << 6) | (next & 0x3F)));
      ++i;
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  return out;
}

}  // namespace

// Thread pool that also counts accepted connections (each connection is one task).
class SimServer::CountingQueue : public httplib::TaskQueue {
 public:
  CountingQueue(size_t threads, std::atomic<long long>& counter, std::function<void()> onShutdown)
      : pool_(threads), counter_(counter), onShutdown_(std::move(onShutdown)) {}
  void enqueue(std::function<void()> fn) override {
    ++counter_;
    pool_.enqueue(std::move(fn));
  }
  void shutdown() override {
    // The hook must run before the pool shuts down. The pool joins its workers, and a worker
    // parked in hang() would never finish if the stop flag were not raised first.
    onShutdown_();
    pool_.shutdown();
  }

 private:
  httplib::ThreadPool pool_;
  std::atomic<long long>& counter_;
  std::function<void()> onShutdown_;
};

// Builds everything the routes rely on, without opening a socket. An unusable or mismatched
// built-in key is reported on stderr and does not prevent construction; the other pages still
// work.
SimServer::SimServer(ServerOptions options) : options_(std::move(options)) {
  state_ = std::make_unique<SchoolState>(School(options_.demoPassword, options_.schoolJson));
  std::optional<RsaPrivateKey> builtIn;
  try {
    builtIn = RsaPrivateKey::fromPem(options_.builtInKeyPem.empty() ? kBuiltInKeyPem
                                                                    : options_.builtInKeyPem);
  } catch (const Error& e) {
    std::fprintf(stderr,
                 "[sim] built-in key unusable (%s): built-in-key pages with http=1 "
                 "will fail\n",
                 e.what());
  }
  // The comparison ignores letter case and leading zeros, since the configured modulus may be
  // written differently from the text the key object produces. It is skipped when no modulus is
  // configured or the key did not load.
  if (builtIn && !options_.builtInModulusHex.empty() &&
      stripZeros(options_.builtInModulusHex) != stripZeros(builtIn->modulusHex())) {
    std::fprintf(stderr,
                 "[sim] the built-in key does not match the configured pronoteRsaModulus: "
                 "built-in-key pages with http=1 will fail\n");
  }
  // The page key is generated anew for each server object, so a start page from an earlier run
  // cannot be used with this one. The built-in key stays empty if loading it failed above.
  keys_ = std::make_unique<ServerKeys>(ServerKeys{RsaPrivateKey::generate(1024), builtIn});
  registerLoginFunctions(functions_);
  registerTeacherFunctions(functions_);
  registerGradeFunctions(functions_);
  registerMessagingFunctions(functions_);
  http_ = std::make_unique<httplib::Server>();
  routes();
}

SimServer::~SimServer() { stop(); }

std::string SimServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Calling this again while the thread is still joinable returns the current port without binding
// twice.
int SimServer::start() {
  if (thread_.joinable()) return port_;
  if (options_.port == 0) {
    port_ = http_->bind_to_any_port("127.0.0.1");
  } else {
    // Both ways of binding report failure as -1 in port_, so the single check below covers them.
    port_ = http_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1;
  }
  if (port_ <= 0)
    throw Error("ServerError", "cannot listen on 127.0.0.1:" + std::to_string(options_.port));
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  // stop() only reaches a server that is already listening.
  while (!http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port_;
}

// Raises the stop flag and wakes hung requests first, then stops the listener and joins. The
// thread can end only when its workers have finished, so the reverse order would block on a
// hanging request. A second call finds nothing left to join.
void SimServer::stop() {
  {
    std::lock_guard lock(hangMutex_);
    // The flag is set under the mutex so that a thread in hang() cannot test it, miss the
    // notification and then sleep forever.
    stopping_ = true;
  }
  hangCv_.notify_all();
  if (http_) http_->stop();
  if (thread_.joinable()) thread_.join();
}

void SimServer::wait() {
  if (thread_.joinable()) thread_.join();
}

// Parks the calling worker until the server stops, keeping its connection open and its pool thread
// occupied. Callers must not hold a session's mutex here, or control pages that lock that session
// would block as well.
void SimServer::hang() {
  std::unique_lock lock(hangMutex_);
  hangCv_.wait(lock, [this] { return stopping_; });
}

void SimServer::countFunction(const std::string& name) {
  std::lock_guard lock(statsMutex_);
  ++functionCounts_[name];
}

// Collects the counters in several steps, so under load the figures are not one consistent
// snapshot. The statistics request has itself been counted by the time this runs. The state_
// calls, which take the school's own lock, are made outside statsMutex_.
Json SimServer::stats() {
  Json j = Json::object();
  j["connections"] = connections_.load();
  j["requests"] = requests_.load();
  Json functions = Json::object();
  long long calls = 0;
  {
    std::lock_guard lock(statsMutex_);
    j["pages"] = pages_;
    for (const auto& [name, count] : functionCounts_) {
      functions[name] = count;
      calls += count;
    }
  }
  j["functionCalls"] = calls;
  j["functions"] = functions;
  j["sessions"] = state_->sessionCount();
  j["tokensIssued"] = state_->tokensIssued();
  Json posts = Json::object();
  {
    std::lock_guard lock(statsMutex_);
    for (const auto& [path, count] : portalPosts_) posts[path] = count;
  }
  j["portalPosts"] = posts;
  return j;
}

// Clears this server's counters. The session and token figures come from the school state and
// carry on across a reset.
void SimServer::resetStats() {
  connections_ = 0;
  requests_ = 0;
  std::lock_guard lock(statsMutex_);
  functionCounts_.clear();
  portalPosts_.clear();
  pages_ = 0;
}

// Registers handlers in matching order: httplib takes the first pattern that fits, so the
// catch-all routes must stay last.
void SimServer::routes() {
  auto& s = *http_;
  s.new_task_queue = [this] {
    // httplib takes ownership of the returned queue. Its shutdown hook repeats what stop() does to
    // the flag, so hung requests are also released when the listener ends by another path.
    return new CountingQueue(static_cast<size_t>(options_.threads), connections_, [this] {
      std::lock_guard lock(hangMutex_);
      stopping_ = true;
      hangCv_.notify_all();
    });
  };
  s.set_keep_alive_max_count(1000);
  // Answers leave at once instead of waiting for the client's delayed acknowledgement.
  s.set_tcp_nodelay(true);
  s.set_keep_alive_timeout(5);
  // 64 MiB; httplib refuses larger bodies before a handler sees them.
  s.set_payload_max_length(64u * 1024u * 1024u);

  // Runs ahead of routing, so requests that end in a 404 are counted and delayed too. Returning
  // Handled skips the routes; Unhandled lets matching go on.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    ++requests_;
    // Forms posted to the ENT portal, so that a test sees a page submitted twice.
    if (req.method == "POST" && req.path.rfind("/ent/", 0) == 0) {
      std::lock_guard lock(statsMutex_);
      ++portalPosts_[req.path];
    }
    if (options_.delayMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(options_.delayMs));
    for (const auto& p : options_.hangPaths) {
      if (req.path == p) {
        hang();
        res.status = 503;
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  if (options_.verbose) {
    s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      // Paths only: queries and bodies may carry secrets (ENT form, tickets).
      std::fprintf(stderr, "[sim] %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
  }

  // The optional scenario segment is capture group 1 in the routes built on it, matched or not. A
  // route's own groups therefore start at 2, and adding a group here would shift the indexes used
  // in the handlers.
  const std::string prefix = R"((/sim;[^/]*)?)";
  s.Get(prefix + R"(/pronote/(mobile\.)?professeur\.html)",
        [this](const httplib::Request& req, httplib::Response& res) { startPage(req, res); });
  s.Post(prefix + R"(/pronote/appelfonction/(\d+)/(\d+)/([0-9a-fA-F]+))",
         [this](const httplib::Request& req, httplib::Response& res) { appelFonction(req, res); });
  s.Get(prefix + R"(/pronote/FichiersExternes/(.+))",
        [this](const httplib::Request& req, httplib::Response& res) { externalFile(req, res); });
  s.Get(prefix + R"((/pronote)?/infoMobileApp\.json)",
        [this](const httplib::Request& req, httplib::Response& res) { infoMobileApp(req, res); });
  s.Get("/cas/login",
        [this](const httplib::Request& req, httplib::Response& res) { casLoginForm(req, res); });
  s.Post("/cas/login",
         [this](const httplib::Request& req, httplib::Response& res) { casLoginSubmit(req, res); });

  s.Get("/__sim/stats", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(pronote::toJsonText(stats()), kJson);
  });
  s.Post("/__sim/stats/reset", [this](const httplib::Request&, httplib::Response& res) {
    resetStats();
    res.set_content("{}", kJson);
  });
  s.Get("/__sim/sessions", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(pronote::toJsonText(state_->sessionsSummary()), kJson);
  });
  // Which token the school holds for an account on a device (the one it issued last), as the
  // SHA-256 of the token in hexadecimal: a test compares it with the token the client kept
  // without the token itself crossing the wire again.
  s.Get("/__sim/token", [this](const httplib::Request& req, httplib::Response& res) {
    const std::optional<std::string> token =
        state_->tokenFor(req.get_param_value("user"), req.get_param_value("device"));
    if (!token) {
      res.status = 404;
      res.set_content("{}", kJson);
      return;
    }
    Json j = Json::object();
    j["sha256"] = pronote::hexEncode(pronote::sha256(*token));
    res.set_content(pronote::toJsonText(j), kJson);
  });
  s.Post("/__sim/expire", [this](const httplib::Request& req, httplib::Response& res) {
    // Without a session parameter the id stays empty and all sessions are expired. A value that
    // does not start with a number, or overflows, is answered with 400.
    std::optional<long long> id;
    if (req.has_param("session")) {
      try {
        id = std::stoll(req.get_param_value("session"));
      } catch (const std::exception&) {
        res.status = 400;
        return;
      }
    }
    Json j = Json::object();
    j["expired"] = state_->expireSessions(id);
    res.set_content(pronote::toJsonText(j), kJson);
  });

  // The next call of one function (in any session) fails, e.g. a message send for the
  // failure path of an end-to-end test; later calls succeed again.
  s.Post("/__sim/fail-next", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string function = req.get_param_value("function");
    // With no kind given, the staged failure is an Erreur reply.
    FailKind kind = FailKind::Erreur;
    try {
      if (req.has_param("kind")) kind = parseFailKind(req.get_param_value("kind"));
    } catch (const Error&) {
      res.status = 400;
      return;
    }
    // Page failures are refused because staged failures are consumed by function calls, never by
    // startPage. The name is not checked against the registry, and "*" has no special meaning
    // here, since the later lookup is by exact name.
    if (function.empty() || isPageFailure(kind) || kind == FailKind::None) {
      res.status = 400;
      return;
    }
    {
      std::lock_guard lock(stagedMutex_);
      // Staging a function twice before it is called keeps the last kind; failures do not queue
      // up.
      stagedFailures_[function] = kind;
    }
    res.set_content("{}", kJson);
  });

  ent::registerPortal(s, {[this](const std::string& login, const std::string& password) {
                            const EntAccount* account = state_->school().findEntAccount(login);
                            return account && account->password == password;
                          },
                          [this](const std::string& login) { return state_->mintTicket(login); }});

  auto notFound = [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(notFoundHtml(), kHtml);
  };
  s.Get(".*", notFound);
  s.Post(".*", notFound);
}

// Applies the scenario in a fixed order: count, delay, hang, page failure, ENT redirect, then
// session creation. The earlier exits therefore leave no session behind, though the page is
// already counted.
void SimServer::startPage(const httplib::Request& req, httplib::Response& res) {
  std::optional<Scenario> asked = requestScenario(req, res);
  if (!asked) return;
  const Scenario& scenario = *asked;
  {
    std::lock_guard lock(statsMutex_);
    ++pages_;
  }
  if (scenario.delayMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(scenario.delayMs));
  if (scenario.hangTarget == "page" || scenario.hangTarget == "*") {
    hang();
    res.status = 503;
    return;
  }
  if (isPageFailure(scenario.fail)) {
    res.set_content(pageFailureHtml(scenario.fail, scenario.version), kHtml);
    return;
  }
  // Coming back with identifiant is what ends the detour through the portal; without this test the
  // browser would be redirected in a loop. Since req.path still holds the scenario segment, the
  // scenario can survive the round trip.
  if (scenario.entPortal && !req.has_param("identifiant")) {
    res.set_redirect(ent::portalLoginAddress(req.path), 302);
    return;
  }
  auto session = state_->createSession(scenario);
  // The session is already in the school's map, where control pages can reach it, so it is locked
  // even though no client knows its number yet.
  std::lock_guard lock(session->mutex);
  if (req.has_param("identifiant")) {
    // Arrival from the ENT portal: the ticket names the ENT account once.
    if (auto login = state_->spendTicket(req.get_param_value("identifiant"))) {
      if (const EntAccount* ent = state_->school().findEntAccount(*login)) {
        session->ent = EntHandover{ent->login, pronote::hexEncodeUpper(pronote::randomBytes(24)),
                                   ent->pronoteUser};
      }
    }
  }
  StartKey key{keys_->pageKey.modulusHex(), keys_->pageKey.exponentHex()};
  bool mobile = req.matches[2].matched;
  res.set_content(startPageHtml(*session, state_->school(), key, mobile), kHtml);
}

// "/FichiersExternes/<hex>/<name>?Session=<id>": the hex text is the attachment entry
// ({N, Actif, ...}) encrypted with the session's keys; a single segment is a generated file.
void SimServer::externalFile(const httplib::Request& req, httplib::Response& res) {
  const std::string rest = req.matches[2].str();
  const size_t slash = rest.find('/');
  auto missing = [&] {
    res.status = 404;
    res.set_content(notFoundHtml(), kHtml);
  };
  auto serve = [&](const SchoolFile& file) {
    res.set_content(file.bytes, file.contentType);
    res.set_header("Content-Disposition", "attachment");
  };
  // Without a slash the whole remainder is the file name, and the report card is the one file
  // served this way.
  if (slash == std::string::npos) {
    if (rest == reportCardFile().name) return serve(reportCardFile());
    return missing();
  }
  std::shared_ptr<SimSession> session;
  try {
    // A missing or non-numeric Session makes stoll throw, which ends in the same expired answer as
    // an unknown number.
    session = state_->findSession(std::stoll(req.get_param_value("Session")));
  } catch (const std::exception&) {
  }
  if (!session) return res.set_content(replyFailureText(FailKind::Expired), kHtml);
  std::string id;
  {
    // The lock covers the key check and the decryption, since a function call running in parallel
    // may replace the key. It is released before the file is looked up and sent.
    std::lock_guard lock(session->mutex);
    if (session->expired || session->aesKey.empty())
      return res.set_content(replyFailureText(FailKind::Expired), kHtml);
    try {
      Json entry =
          Json::parse(pronote::aesDecrypt(rest.substr(0, slash), session->aesKey, session->aesIV));
      // The id is taken only from an active entry whose N is a string. The catch also covers text
      // that does not decrypt or parse, and the id then stays empty. The name after the slash
      // plays no part in the choice.
      if (entry.value("Actif", false) && entry["N"].is_string()) id = entry["N"];
    } catch (const std::exception&) {
    }
  }
  const SchoolFile* file = schoolFile(id);
  if (!file) return missing();
  serve(*file);
}

// Handles one function call. The order of checks matters: refusals before the order number is
// accepted leave expectedOrder alone, so the client may send that number again, while later ones
// use it up. Error answers leave here as plain JSON or HTML; only handler replies and signature
// errors are sealed.
void SimServer::appelFonction(const httplib::Request& req, httplib::Response& res) {
  auto erreur = [&](int code, const std::string& titre) {
    Json e = Json::object();
    Json inner = Json::object();
    inner["G"] = code;
    inner["Titre"] = titre;
    e["Erreur"] = inner;
    res.set_content(pronote::toJsonText(e), kJson);
  };
  auto failure = [&](FailKind kind) {
    bool json = kind == FailKind::Erreur || kind == FailKind::ErreurEmpty;
    res.set_content(replyFailureText(kind), json ? kJson : kHtml);
  };

  long long sid = 0;
  int space = 0;
  try {
    // The route admits digits only, so these conversions fail just on overflow, which is answered
    // as a missing page.
    space = std::stoi(req.matches[2].str());
    sid = std::stoll(req.matches[3].str());
  } catch (const std::exception&) {
    failure(FailKind::PageMissing);
    return;
  }
  const std::string urlOrder = req.matches[4].str();
  auto session = state_->findSession(sid);
  if (!session) {
    failure(FailKind::Expired);
    return;
  }
  // Held to the end, so calls on one session run one after another, the scenario delay included.
  // It is a unique_lock because the hang branch has to release it early.
  std::unique_lock lock(session->mutex);
  SimSession& s = *session;
  if (s.scenario.delayMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(s.scenario.delayMs));
  const auto now = std::chrono::steady_clock::now();
  // Idle time runs from the last call that was not refused as expired. Once set, the flag stays,
  // so later calls fail at the check below.
  if (options_.sessionTimeoutSeconds > 0 &&
      now - s.lastUse > std::chrono::seconds(options_.sessionTimeoutSeconds))
    s.expired = true;
  if (s.expired) {
    failure(FailKind::Expired);
    return;
  }
  s.lastUse = now;
  if (space != s.space) {
    failure(FailKind::PageMissing);
    return;
  }

  const std::string base = origin() + req.matches[1].str() + "/pronote";
  // Must be read before expectedOrder advances; opening the request and the call context both
  // depend on it.
  const bool first = s.expectedOrder == 1;
  pronote::OpenedRequest opened;
  try {
    opened = pronote::openRequest(s.envelope(base), req.body, first);
  } catch (const Error&) {
    // Wrong member names for the version, undecipherable order or payload.
    erreur(1, "Requête invalide");
    return;
  }
  // The encrypted order appears in the address and in the body. Both must be the same text, and
  // the body must name the session found from the address.
  if (opened.sessionId != s.id || opened.encryptedOrder != urlOrder) {
    erreur(1, "Requête invalide");
    return;
  }
  if (opened.order != s.expectedOrder) {
    erreur(3, "Numéro d'ordre invalide");
    return;
  }
  // The order number is accepted: whatever follows, this call and its reply are counted.
  s.expectedOrder += 2;
  const std::string& fn = opened.functionName;
  s.calls.push_back(fn);
  // Counted before the function is looked up, so unknown names and deliberately failed calls
  // appear in the statistics as well.
  countFunction(fn);

  if (sameTarget(s.scenario.hangTarget, fn)) {
    lock.unlock();  // the control pages still read the session meanwhile
    hang();
    res.status = 503;
    return;
  }
  if (sameTarget(s.scenario.failTarget, fn)) {
    // An expiry has to outlast this reply, so the session itself is marked; the other kinds affect
    // this call alone.
    if (s.scenario.fail == FailKind::Expired) s.expired = true;
    failure(s.scenario.fail);
    return;
  }
  // Checked after the scenario's own hang and failure, so a call caught by those leaves the staged
  // failure armed for a later one.
  if (auto staged = takeStagedFailure(fn)) {
    if (*staged == FailKind::Expired) s.expired = true;
    failure(*staged);
    return;
  }
  const FunctionSpec* function = functions_.find(fn);
  if (!function) {
    erreur(1, "Fonction inconnue");
    return;
  }
  if (s.stage == Stage::PageServed && fn != "FonctionParametres") {
    erreur(1, "Session non initialisée");
    return;
  }
  // Relies on Stage being declared in the order a login passes through it.
  if (s.stage < function->minStage) {
    erreur(1, "Authentification requise");
    return;
  }

  Json payload = opened.payload ? *opened.payload : Json::object();
  if (auto problems = requestMemberProblems(fn, payload, pronote::envelopeKeysFor(s.version))) {
    // Answered like any malformed call; the log says what to fix in the client.
    std::fprintf(stderr, "[sim] %s refused: %s\n", fn.c_str(), problems->c_str());
    erreur(1, "Paramètres invalides");
    return;
  }
  CallContext ctx(*state_, s, *keys_, fn, std::move(payload), first);
  Json reply;
  try {
    reply = function->handler(ctx);
  } catch (const FunctionFailure& f) {
    // A failed call must not change the key or version, so pending values are dropped before an
    // answer is chosen.
    s.nextKey.reset();
    s.nextVersion.reset();
    if (f.kind == FunctionFailure::Kind::Erreur) {
      erreur(f.code, f.message);
      return;
    }
    if (f.kind == FunctionFailure::Kind::Page) {
      failure(f.page);
      return;
    }
    // The remaining kind reports its error inside a normal reply, under the signature name in use
    // for this version, and is sealed like a success.
    Json sig = Json::object();
    sig["Erreur"] = true;
    sig["MessageErreur"] = f.message;
    reply = Json::object();
    reply[ctx.names.signature] = sig;
  }
  // Sealed with the values in force for this call (the new key and version apply afterwards).
  if (sameTarget(s.scenario.latin1Target, fn)) {
    res.set_content(
        pronote::sealReplyText(s.envelope(base), fn, toLatin1(pronote::toJsonText(reply))), kJson);
  } else {
    res.set_content(pronote::sealReply(s.envelope(base), fn, reply), kJson);
  }
  // Taking the value also empties the pending slot, so a change is applied once. The client needs
  // the old key to read the reply just sealed, and the new one from its next request.
  if (s.nextKey) s.aesKey = *std::exchange(s.nextKey, std::nullopt);
  if (s.nextVersion) s.version = *std::exchange(s.nextVersion, std::nullopt);
}

// Finds and removes under one lock, so two simultaneous calls of a function cannot both receive
// the same staged failure.
std::optional<FailKind> SimServer::takeStagedFailure(const std::string& function) {
  std::lock_guard lock(stagedMutex_);
  auto it = stagedFailures_.find(function);
  if (it == stagedFailures_.end()) return std::nullopt;
  const FailKind kind = it->second;
  stagedFailures_.erase(it);
  return kind;
}

void SimServer::infoMobileApp(const httplib::Request& req, httplib::Response& res) {
  std::optional<Scenario> asked = requestScenario(req, res);
  if (!asked) return;
  const Scenario& scenario = *asked;
  const auto& v = scenario.version;
  Json j = Json::object();
  j["nomEtab"] = state_->school().name();
  j["version"] = Json::array({v.year, v.minor, v.patch});
  std::chrono::year_month_day today{state_->school().today()};
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02u-%02u", int(today.year()), unsigned(today.month()),
                unsigned(today.day()));
  j["date"] = date;
  Json espace = Json::object();
  espace["nom"] = "Espace Professeurs";
  espace["URL"] = "professeur.html";
  j["espaces"] = Json::array({espace});
  Json cas = Json::object();
  cas["actif"] = scenario.casActive;
  // The login address and token are present only when CAS is active; otherwise the object holds
  // just actif = false.
  if (scenario.casActive) {
    cas["casURL"] = origin() + "/cas/login";
    cas["jetonCAS"] = pronote::hexEncode(pronote::randomBytes(16));
  }
  j["CAS"] = cas;
  res.set_content(pronote::toJsonText(j), kJson);
}

// Minimal CAS-like portal: a login form that, once passed, sends the browser to the Pronote
// teacher page with a one-time ticket in `identifiant`.
void SimServer::casLoginForm(const httplib::Request& req, httplib::Response& res) {
  std::string service = req.has_param("service") ? req.get_param_value("service") : "";
  std::string error = req.has_param("erreur") ? "<p class=\"erreur\">Identifiant ou mot de passe "
                                                "incorrect.</p>\n"
                                              : "";
  res.set_content(
      "<!DOCTYPE html>\n<html lang=\"fr\">\n<head><meta charset=\"utf-8\"><title>ENT des "
      "Tilleuls - Connexion</title></head>\n<body>\n<h1>ENT des Tilleuls</h1>\n" +
          error +
          "<form id=\"connexion\" method=\"post\" action=\"/cas/login\">\n"
          "<label>Identifiant <input type=\"text\" name=\"username\" id=\"username\"></label>\n"
          "<label>Mot de passe <input type=\"password\" name=\"password\" "
          "id=\"password\"></label>\n<input type=\"hidden\" name=\"service\" value=\"" +
          htmlEscape(service) +
          "\">\n<button type=\"submit\">Se connecter</button>\n</form>\n</body>\n</html>\n",
      kHtml);
}

void SimServer::casLoginSubmit(const httplib::Request& req, httplib::Response& res) {
  std::string service = req.has_param("service") ? req.get_param_value("service") : "";
  // Only addresses of this server: no open redirection.
  if (service.rfind(origin(), 0) == 0) service = service.substr(origin().size());
  // What remains must be a local path. "//host" would be read as another host, browsers may treat
  // a backslash as a slash, and CR or LF would break the Location header. Other values fall back
  // to the teacher page.
  if (service.empty() || service[0] != '/' || service.rfind("//", 0) == 0 ||
      service.find_first_of("\r\n\\") != std::string::npos)
    service = "/pronote/professeur.html";
  const std::string username = req.has_param("username") ? req.get_param_value("username") : "";
  const std::string password = req.has_param("password") ? req.get_param_value("password") : "";
  const EntAccount* ent = state_->school().findEntAccount(username);
  if (!ent || ent->password != password) {
    // 303 makes the browser fetch the form with GET rather than post the credentials again. The
    // service travels along so that the next attempt still leads there.
    res.set_redirect("/cas/login?erreur=1&service=" + percentEncodePath(service), 303);
    return;
  }
  std::string ticket = state_->mintTicket(ent->login);
  res.set_redirect(
      service + (service.find('?') == std::string::npos ? "?" : "&") + "identifiant=" + ticket,
      302);
}

}  // namespace kavel::sim
