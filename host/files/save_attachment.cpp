#include "files/save_attachment.h"

#include "store/kv_store.h"

namespace kavel::host {

void registerSaveAttachmentCommand(CommandTable& table, AttachmentDownloader download,
                                   std::shared_ptr<SaveLocationChooser> chooser) {
  table.add("save_attachment", [download, chooser](const Json& args) {
    services::AttachmentFile file = download(requireString(args, "url"));
    Json result = Json::object();
    result["saved"] = false;
    result["name"] = file.name;
    result["size"] = file.bytes.size();
    std::optional<std::string> path = chooser->choose(file.name);
    if (!path) return result;
    try {
      atomicWriteFile(*path, file.bytes);
    } catch (const Error& e) {
      throw Error("FileError", "Impossible d'enregistrer « " + file.name + " » : " + e.what());
    }
    result["saved"] = true;
    result["path"] = *path;
    return result;
  });
}

}  // namespace kavel::host
