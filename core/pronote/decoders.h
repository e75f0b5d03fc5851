#pragma once
// Decoders of Pronote values shared by every service.
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "pronote/envelope.h"
#include "pronote/types.h"

namespace kavel::pronote {

// "dd/mm/yyyy", "dd/mm/yyyy HH:MM:SS" or "dd/mm/yy HHhMM" (century of the current year).
// Anything else (including impossible calendar values) throws UnreachableError.
DateTime decodePronoteDate(std::string_view text);

// "[1..3,5]" -> 1, 2, 3, 5. Text without brackets, or empty brackets, gives an empty list.
// Items that are not decimal integers are skipped; a list of more than 100000 values throws
// UnreachableError (hostile input).
std::vector<int> decodeRangeList(std::string_view text);

// Percent-encoding of a URI component (JavaScript encodeURIComponent on UTF-8 text).
std::string encodeURIComponent(std::string_view text);

// An attachment entry (N, G, L, url). Files get an encrypted link under "/FichiersExternes/"
// made with the session key and IV; `extra` members follow N and Actif in the encrypted JSON.
Attachment decodeAttachment(const Json& entry, const EnvelopeContext& ctx,
                            const Json& extra = Json::object());

}  // namespace kavel::pronote
