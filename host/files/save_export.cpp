/*
 * Turns content sent by the page into a file: the name is reduced to a bare file name, the chooser
 * supplies the path, then the content is written.
 */
#include "files/save_export.h"

#include "store/kv_store.h"

namespace kavel::host {

std::string exportFileName(const std::string& suggested) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name stays;
  // "a/b.csv" gives "b.csv", and "a/" gives an empty name, hence "export".
  std::string name = suggested.substr(suggested.find_last_of("/\\") + 1);
  std::string clean;
  for (unsigned char c : name)
    if (c >= 0x20 && c != 0x7f) clean += static_cast<char>(c);
  if (clean.empty() || clean == "." || clean == "..") return "export";
  return clean;
}

void registerSaveExportCommand(CommandTable& table, std::shared_ptr<SaveLocationChooser> chooser) {
  table.add("save_export", [chooser](const Json& args) {
    const std::string name = exportFileName(requireString(args, "fileName"));
    const std::string content = requireString(args, "content");
    if (content.size() > kMaxExportBytes)
      throw Error("FileError",
                  "Le fichier « " + name + " » est trop volumineux pour être enregistré.");
    Json result = Json::object();
    result["saved"] = false;
    result["name"] = name;
    result["size"] = content.size();
    std::optional<std::string> path = chooser->choose(name);
    // No path chosen is not an error: the reply keeps saved=false and has no path.
    if (!path) return result;
    try {
      atomicWriteFile(*path, content);
    } catch (const Error& e) {
      throw Error("FileError", "Impossible d'enregistrer « " + name + " » : " + e.what());
    }
    result["saved"] = true;
    result["path"] = *path;
    return result;
  });
}

}  // namespace kavel::host
