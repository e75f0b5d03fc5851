#pragma once
// Attachments of the class diary (and the generated report-card PDF) fetched on the desktop:
// the file is taken from its address on the school's server with the account's own session
// connection, so the page never needs the session's keys.
#include <string>

#include "services/local_functions.h"

namespace kavel::services {

struct AttachmentFile {
  std::string name;         // file name suggested for saving (no directory part)
  std::string contentType;  // as the server gave it, "application/octet-stream" without one
  std::string bytes;
};

// Downloads `url`, which must be a file address of the current session's server (under
// "<server>/FichiersExternes/"): links of kind 0 are opened in the browser, never fetched
// here. Fails with a French text for the page.
AttachmentFile downloadAttachment(const ServiceContext& ctx, const std::string& url);

// The last path segment of `url`, percent-decoded and made safe as a file name.
std::string attachmentFileName(const std::string& url);

}  // namespace kavel::services
