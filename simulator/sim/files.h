#pragma once
// Files of the simulated school: the attachments a teacher can put in the class diary (as if
// uploaded earlier) and the generated report card, served under "/FichiersExternes/".
#include <string>

namespace kavel::sim {

struct SchoolFile {
  std::string id;  // `N` of the attachment entry
  std::string name;
  std::string contentType;
  std::string bytes;
};

// The school's stored file with this identifier, or null.
const SchoolFile* schoolFile(const std::string& id);
// The PDF that "GenerationPDF" points to.
const SchoolFile& reportCardFile();

}  // namespace kavel::sim
