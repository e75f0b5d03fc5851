/*
 * Builds a small fixed set of documents in memory and looks them up by identifier. The attachments
 * and the report card are function-local statics, made on first use and never changed, so the
 * pointers and references handed out stay valid while the program runs.
 */
#include "sim/files.h"

#include <vector>

namespace kavel::sim {
namespace {

// A one-page PDF; the second line holds bytes above 0x7f, as real PDFs do, so a client that
// decodes files as text is caught.
std::string pdf(const std::string& text) {
  // The text goes unescaped into a PDF literal string, so it must not contain backslashes or
  // unbalanced parentheses.
  const std::string stream = "BT /F1 18 Tf 72 720 Td (" + text + ") Tj ET";
  std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  out += "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
  out += "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n";
  out +=
      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >> endobj\n";
  // The length is computed from the stream itself: "Bulletins 4B - Trimestre 1" has 26 characters
  // and the operators around it 31, giving 57. The line break before "endstream" is not counted.
  out += "4 0 obj << /Length " + std::to_string(stream.size()) + " >> stream\n" + stream +
         "\nendstream endobj\n";
  out += "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n";
  out += "trailer << /Root 1 0 R >>\n%%EOF\n";
  return out;
}

// An 1x1 PNG (signature, IHDR, IDAT, IEND): binary from the first byte.
std::string png() {
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
      0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
      0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  // The explicit size is needed because the data contains zero bytes; a plain C-string conversion
  // would stop after the first eight.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

const std::vector<SchoolFile>& files() {
  static const std::vector<SchoolFile> f = {
      {"11#F1", "Fiche exercices.pdf", "application/pdf", pdf("Fiche d'exercices - Chapitre 4")},
      {"11#F2", "Schéma.png", "image/png", png()},
  };
  return f;
}

}  // namespace

const SchoolFile* schoolFile(const std::string& id) {
  for (const auto& f : files())
    if (f.id == id) return &f;
  return nullptr;
}

const SchoolFile& reportCardFile() {
  static const SchoolFile f{"", "Bulletins 4B.pdf", "application/pdf",
                            pdf("Bulletins 4B - Trimestre 1")};
  return f;
}

}  // namespace kavel::sim
