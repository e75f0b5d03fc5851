#include "cas/cas_commands.h"

#include <curl/curl.h>

#include <mutex>

#include "common/error.h"

namespace kavel::host {
namespace {

// One window's single result: whoever claims it first (capture, replacement, or the window's
// end) decides what the front end hears.
class ResultGuard {
 public:
  bool claim() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (claimed_) return false;
    claimed_ = true;
    return true;
  }

 private:
  std::mutex mutex_;
  bool claimed_ = false;
};

struct CasState {
  std::mutex mutex;
  std::shared_ptr<ResultGuard> current;

  std::shared_ptr<ResultGuard> replace(std::shared_ptr<ResultGuard> next) {
    std::lock_guard<std::mutex> lock(mutex);
    std::swap(current, next);
    return next;
  }
  std::shared_ptr<ResultGuard> get() {
    std::lock_guard<std::mutex> lock(mutex);
    return current;
  }
};

Error casError(const std::string& message) { return Error("CasWebViewError", message); }

}  // namespace

std::string casLoginUrl(const std::string& pronoteUrl) {
  std::string base = pronoteUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string address = base + "/professeur.html";

  CURLU* url = curl_url();
  if (!url) throw casError("out of memory");
  CURLUcode rc = curl_url_set(url, CURLUPART_URL, address.c_str(), 0);
  std::string scheme;
  if (rc == CURLUE_OK) {
    char* part = nullptr;
    rc = curl_url_get(url, CURLUPART_SCHEME, &part, 0);
    if (rc == CURLUE_OK && part) scheme = part;
    curl_free(part);
  }
  curl_url_cleanup(url);
  if (rc != CURLUE_OK) throw casError(curl_url_strerror(rc));
  if (scheme != "http" && scheme != "https")
    throw casError("unsupported scheme for the sign-in window: " + scheme);
  return address;
}

Json casAuthResult(const std::string* html, const std::string* ticket, const std::string* error) {
  Json result = Json::object();
  result["html"] = html ? Json(*html) : Json(nullptr);
  result["ticket"] = ticket ? Json(*ticket) : Json(nullptr);
  result["error"] = error ? Json(*error) : Json(nullptr);
  return result;
}

void registerCasCommands(CommandTable& table, std::shared_ptr<CasWindowDriver> driver,
                         EventEmitter emit) {
  auto state = std::make_shared<CasState>();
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
    const std::string address = casLoginUrl(pronoteUrl);

    auto guard = std::make_shared<ResultGuard>();
    // The window being replaced ends without a word.
    if (auto previous = state->replace(guard)) previous->claim();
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

  table.add("cas_webview_log", [safeEmit](const Json& args) -> Json {
    safeEmit("cas-webview-log", Json(requireString(args, "message")));
    return nullptr;
  });

  table.add("cas_form_captured", [safeEmit](const Json& args) -> Json {
    safeEmit("cas-form-captured", args.contains("step") ? args["step"] : Json(nullptr));
    return nullptr;
  });

  table.add("cas_replay_failed", [safeEmit](const Json& args) -> Json {
    safeEmit("cas-replay-failed", Json(requireString(args, "reason")));
    return nullptr;
  });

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
