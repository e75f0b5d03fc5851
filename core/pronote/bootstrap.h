#pragma once
// Session bootstrap: reading the start page, announcing the session ("FonctionParametres"),
// and the public server description.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/fetch.h"
#include "pronote/session.h"
#include "pronote/types.h"

namespace kavel::pronote {

// Fixed values expected by Pronote servers, read from the deployment configuration.
struct PronoteConstants {
  std::string rsaModulus;       // built-in key (hex), empty when not configured
  std::string rsaExponent;      // 256 hex digits
  std::string infoMobileAppId;  // GUID sent to "/infoMobileApp.json"
  std::string bydlg;            // GUID of the mobile login page
};
// Loaded once from loadDeploymentConfig(); throws ConfigError on an unreadable configuration.
const PronoteConstants& pronoteConstants();
// Throws ConfigError naming the missing value when `value` is empty.
const std::string& requireConstant(const std::string& value, const char* key);

// Server base URL: scheme, host and path (query and fragment dropped), without a last segment
// containing ".html", without one trailing slash. Throws TypeError "Invalid URL" when the text
// is not an absolute http(s)-like URL.
std::string cleanURL(std::string_view url);

struct SessionInformationOptions {
  std::string base;  // cleaned base URL
  AccountKind kind = AccountKind::TEACHER;
  std::vector<std::pair<std::string, std::string>> params;  // query parameters, in order
  std::vector<std::string> cookies;                         // "name=value" texts
  bool mobile = true;
  std::string userAgent = std::string(kPronoteMobileUserAgent);
};

struct SessionBootstrap {
  SessionInformation information;
  Version version;  // the version read from the page
};

// Reads the start page through `fetcher` (manual redirects) and builds the SessionInformation.
// Unreadable pages are classified: SuspendedIPError, PageUnavailableError, BusyPageError.
SessionBootstrap sessionInformation(const SessionInformationOptions& options,
                                    const http::Fetcher& fetcher);
// Same from an HTML text obtained elsewhere (ENT login window); parsing failures are thrown
// unchanged (no classification). Never crashes on hostile input.
SessionBootstrap sessionInformationFromHTML(std::string_view html, const std::string& base);

// The Uuid text announcing the session IV (three cases: page key, built-in key over http,
// plain IV).
std::string announcementUuid(const SessionInformation& information);

// Sends "FonctionParametres" and returns the server parameters (callers store them in
// session.instance).
InstanceParameters fetchInstanceParameters(SessionHandle& session,
                                           const std::optional<std::string>& navigatorIdentifier);
// Decodes a "FonctionParametres" data member (exposed for tests and the simulator).
InstanceParameters decodeInstanceParameters(const Json& data,
                                            const std::optional<std::string>& navigatorIdentifier);

// Reads the public server description ("/infoMobileApp.json").
ServerDescription instance(std::string_view url, const http::Fetcher& fetcher);

}  // namespace kavel::pronote
