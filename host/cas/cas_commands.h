#pragma once
// The ENT sign-in window's native commands: open, show and close the "cas-login" window, and
// relay its injected script's messages to the main window as events. The window itself is
// behind CasWindowDriver (GTK in the program, a fake in tests).
#include <functional>
#include <memory>
#include <string>

#include "bridge/command_table.h"
#include "common/json.h"

namespace kavel::host {

inline constexpr const char* kCasWindowLabel = "cas-login";
inline constexpr const char* kCasCancelledText = "Authentification annulée";

class CasWindowDriver {
 public:
  virtual ~CasWindowDriver() = default;
  // Closes the open "cas-login" window, if any, then opens a hidden one on `url` with
  // `initScript` run at document start in its top frame. `onEnded` runs once when the new
  // window is destroyed, whatever the reason. Throws kavel::Error when it cannot be built.
  virtual void open(const std::string& url, bool incognito, const std::string& initScript,
                    std::function<void()> onEnded) = 0;
  // Shows and focuses the window; nothing when there is none.
  virtual void show() = 0;
  // Closes the window; nothing when there is none.
  virtual void close() = 0;
};

using EventEmitter = std::function<void(const std::string& event, const Json& payload)>;

// The address the window opens: the Pronote URL without its trailing "/" characters, followed
// by "/professeur.html". Throws Error{"CasWebViewError"} with the URL parser's text when the
// address does not parse, or when it is not an http(s) address.
std::string casLoginUrl(const std::string& pronoteUrl);

// Payload of "cas-auth-result": {html, ticket, error} in this order, absent values as null.
Json casAuthResult(const std::string* html, const std::string* ticket, const std::string* error);

// Longest log line or failure reason relayed from the window; longer ones are cut.
inline constexpr std::size_t kCasLogLimit = 4000;

// Registers open_cas_webview, show_cas_webview, close_cas_webview, cas_webview_log,
// cas_form_captured, cas_replay_failed, cas_replay_begin, cas_ticket_captured and
// cas_session_captured. Events go through `emit` (the main window only). Each window ends with
// exactly one "cas-auth-result": its captured page or ticket, or the cancellation when it is
// closed first (close_cas_webview: the login screen's "Annuler"); a window replaced by a new
// one ends silently, so that its end cannot cancel the sign-in that replaced it.
//
// cas_replay_begin {signature, host} answers true the first time a form of that signature on
// that host is about to be replayed in the current window, false afterwards: a form that comes
// back after its replay holds stale values (a changed password) and is left to the teacher.
void registerCasCommands(CommandTable& table, std::shared_ptr<CasWindowDriver> driver,
                         EventEmitter emit);

}  // namespace kavel::host
