/*
 * Downloads an attachment through the account's session, but only from the server's own file
 * folder. The address is checked first, so a refused one never reaches fetchFile. A status outside
 * 200 to 299 also fails; otherwise the reply's bytes and type are returned with a file name taken
 * from the address.
 */
#include "services/attachments.h"

#include <curl/curl.h>

#include <memory>

namespace kavel::services {
namespace {

// Text that curl cannot decode comes back unchanged. The explicit length keeps decoded zero bytes
// inside the string.
std::string percentDecoded(const std::string& text) {
  int length = 0;
  std::unique_ptr<char, decltype(&curl_free)> decoded(
      curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &length), curl_free);
  if (!decoded) return text;
  return std::string(decoded.get(), static_cast<size_t>(length));
}

// True when the address stays under the server's file folder once a client has resolved its
// dot segments (libcurl squashes "/../" before sending).
bool isServerFile(const std::string& url, const std::string& serverUrl) {
  if (serverUrl.empty()) return false;
  const std::string prefix = serverUrl + "/FichiersExternes/";
  if (url.compare(0, prefix.size(), prefix) != 0) return false;
  std::string rest = url.substr(prefix.size());
  // The query is cut before decoding, so an encoded %3F stays part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  rest = percentDecoded(rest);
  if (rest.empty()) return false;
  size_t start = 0;
  // Backslashes split segments too, and decoding has already turned %2e%2e into "..", which is
  // refused.
  while (start <= rest.size()) {
    size_t end = rest.find_first_of("/\\", start);
    if (end == std::string::npos) end = rest.size();
    const std::string segment = rest.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string attachmentFileName(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  // Decoding follows the split, so "a%2Fb.pdf" is one segment; the loop then drops the slash,
  // leaving "ab.pdf".
  std::string name = percentDecoded(slash == std::string::npos ? path : path.substr(slash + 1));
  std::string safe;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') continue;
    safe.push_back(static_cast<char>(c));
  }
  if (safe.empty() || safe == "." || safe == "..") return "piece-jointe";
  return safe;
}

AttachmentFile downloadAttachment(const ServiceContext& ctx, const std::string& url) {
  if (!isServerFile(url, ctx.session->facts().serverUrl))
    throw serviceError("Adresse de pièce jointe refusée");
  FileReply reply = ctx.session->fetchFile(url);
  if (reply.status < 200 || reply.status > 299)
    throw serviceError("Pièce jointe indisponible (HTTP " + std::to_string(reply.status) + ")");
  AttachmentFile file;
  file.name = attachmentFileName(url);
  file.contentType =
      reply.contentType.empty() ? "application/octet-stream" : std::move(reply.contentType);
  file.bytes = std::move(reply.bytes);
  return file;
}

}  // namespace kavel::services
