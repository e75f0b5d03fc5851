/*
 * Implements the sign-in window's commands on top of a window driver and an event emitter. Opening
 * a window installs a fresh ResultGuard in the shared CasState; a capture and the window's end
 * callback both go through that guard, which is how closing after a capture stays silent while
 * closing before one reports a cancellation. The remaining page messages are relayed as events,
 * with log lines and failure reasons cut to a limit. The handlers may run on different worker
 * threads, so both the guard and the state lock their own mutex.
 */
#include "cas/cas_commands.h"

#include <curl/curl.h>

#include <mutex>
#include <set>

#include "common/error.h"

namespace kavel::host {
namespace {

// One window's single result: whoever claims it first (capture, replacement, or the window's
// end) decides what the front end hears.
// Also the forms replayed in that window, so that none is replayed twice.
class ResultGuard {
 public:
  // Test and set happen under one lock, so of several threads racing here exactly one gets true.
  bool claim() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (claimed_) return false;
    claimed_ = true;
    return true;
  }
  bool firstReplay(const std::string& host, const std::string& signature) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The newline keeps the pair unambiguous: "ab" with "c" and "a" with "bc" would otherwise give
    // the same key. `second` is true only when the key was not yet in the set.
    return replayed_.insert(host + '\n' + signature).second;
  }

 private:
  std::mutex mutex_;
  bool claimed_ = false;
  std::set<std::string> replayed_;
};

// Shared by the command handlers. Its mutex covers only the pointer; the guard it points to has
// its own.
struct CasState {
  std::mutex mutex;
  std::shared_ptr<ResultGuard> current;

  std::shared_ptr<ResultGuard> replace(std::shared_ptr<ResultGuard> next) {
    std::lock_guard<std::mutex> lock(mutex);
    // After the swap `next` holds the former guard, null on the first opening, and the caller
    // decides what becomes of it.
    std::swap(current, next);
    return next;
  }
  std::shared_ptr<ResultGuard> get() {
    std::lock_guard<std::mutex> lock(mutex);
    return current;
  }
};

Error casError(const std::string& message) { return Error("CasWebViewError", message); }

// A line from a remote page, bounded (cut on a UTF-8 character boundary).
std::string bounded(std::string text) {
  if (text.size() <= kCasLogLimit) return text;
  // text[cut] is the first byte to be dropped. If it is a continuation byte, the cut moves back to
  // the start of that character: with a two-byte character at 3999 and 4000, cut goes from 4000 to
  // 3999 and the whole character is left out. The ellipsis comes on top of the limit.
  std::size_t cut = kCasLogLimit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + "…";
}

}  // namespace

std::string casLoginUrl(const std::string& pronoteUrl) {
  std::string base = pronoteUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string address = base + "/professeur.html";

  CURLU* url = curl_url();
  if (!url) throw casError("out of memory");
  // With flags 0 libcurl neither guesses nor supplies a scheme, so an address without one is an
  // error.
  CURLUcode rc = curl_url_set(url, CURLUPART_URL, address.c_str(), 0);
  std::string scheme;
  if (rc == CURLUE_OK) {
    char* part = nullptr;
    rc = curl_url_get(url, CURLUPART_SCHEME, &part, 0);
    if (rc == CURLUE_OK && part) scheme = part;
    curl_free(part);
  }
  // Released before either throw below, so the error paths leak nothing; the scheme has already
  // been copied out of libcurl's buffer.
  curl_url_cleanup(url);
  if (rc != CURLUE_OK) throw casError(curl_url_strerror(rc));
  // Still needed after a successful parse: libcurl also accepts schemes such as file or ftp.
  if (scheme != "http" && scheme != "https")
    throw casError("unsupported scheme for the sign-in window: " + scheme);
  return address;
}

Json casAuthResult(const std::string* html, const std::string* ticket, const std::string* error) {
  Json result = Json::object();
  // A null pointer becomes a JSON null, so the three keys are present in every payload.
  result["html"] = html ? Json(*html) : Json(nullptr);
  result["ticket"] = ticket ? Json(*ticket) : Json(nullptr);
  result["error"] = error ? Json(*error) : Json(nullptr);
  return result;
}

void registerCasCommands(CommandTable& table, std::shared_ptr<CasWindowDriver> driver,
                         EventEmitter emit) {
  auto state = std::make_shared<CasState>();
  // Swallowing the exception also lets a handler carry on after the event; a capture still gets to
  // close its window.
  auto safeEmit = [emit](const std::string& event, const Json& payload) {
    try {
      emit(event, payload);
    } catch (...) {
      // The main window may be gone: nobody to tell.
    }
  };

  table.add("open_cas_webview", [driver, state, safeEmit](const Json& args) -> Json {
    const std::string pronoteUrl = requireString(args, "pronoteUrl");
    const bool incognito = optionalBool(args, "incognito", false);
    const std::string initScript = optionalString(args, "initScript").value_or("");
    // Validated before the guard is replaced: a bad address throws here and leaves the window
    // already open, and its guard, as they were.
    const std::string address = casLoginUrl(pronoteUrl);

    // Installed before the driver opens anything, because opening destroys the old window, whose
    // end callback must find its guard already claimed.
    auto guard = std::make_shared<ResultGuard>();
    // The window being replaced ends without a word.
    if (auto previous = state->replace(guard)) previous->claim();
    // The callback keeps its own window's guard rather than reading the current one, so a window
    // that ends late cannot claim the result of its successor.
    driver->open(address, incognito, initScript, [guard, safeEmit] {
      if (!guard->claim()) return;
      const std::string cancelled = kCasCancelledText;
      safeEmit("cas-auth-result", casAuthResult(nullptr, nullptr, &cancelled));
    });
    return nullptr;
  });

  table.add("show_cas_webview", [driver](const Json&) -> Json {
    driver->show();
    return nullptr;
  });

  // Leaves the guard unclaimed on purpose: the end callback then claims it and reports the
  // cancellation.
  table.add("close_cas_webview", [driver](const Json&) -> Json {
    driver->close();
    return nullptr;
  });

  table.add("cas_replay_begin", [state](const Json& args) -> Json {
    const std::string signature = requireString(args, "signature");
    const std::string host = requireString(args, "host");
    auto guard = state->get();
    // False as well when no window has been opened yet.
    return guard && guard->firstReplay(host, signature);
  });

  table.add("cas_webview_log", [safeEmit](const Json& args) -> Json {
    safeEmit("cas-webview-log", Json(bounded(requireString(args, "message"))));
    return nullptr;
  });

  table.add("cas_form_captured", [safeEmit](const Json& args) -> Json {
    safeEmit("cas-form-captured", args.contains("step") ? args["step"] : Json(nullptr));
    return nullptr;
  });

  table.add("cas_replay_failed", [safeEmit](const Json& args) -> Json {
    safeEmit("cas-replay-failed", Json(bounded(requireString(args, "reason"))));
    return nullptr;
  });

  // Common end of both captures. The guard is claimed before the close, since closing runs the end
  // callback, which would otherwise announce a cancellation.
  auto capture = [driver, state, safeEmit](const Json& payload) {
    // The capture is the window's result: its closing right after is not a cancellation.
    if (auto guard = state->get()) guard->claim();
    safeEmit("cas-auth-result", payload);
    driver->close();
  };

  table.add("cas_session_captured", [capture](const Json& args) -> Json {
    const std::string html = requireString(args, "html");
    capture(casAuthResult(&html, nullptr, nullptr));
    return nullptr;
  });

  table.add("cas_ticket_captured", [capture](const Json& args) -> Json {
    const std::string ticket = requireString(args, "ticket");
    capture(casAuthResult(nullptr, &ticket, nullptr));
    return nullptr;
  });
}

}  // namespace kavel::host
