#include "files/save_attachment.h"

#include "pronote/crypto.h"
#include "store/kv_store.h"

namespace kavel::host {

void registerSaveAttachmentCommand(CommandTable& table,
                                   std::shared_ptr<SaveLocationChooser> chooser) {
  const CommandTable* commands = &table;
  table.add("save_attachment", [commands, chooser](const Json& args) {
    const CommandFn* download = commands->find("download_attachment");
    if (!download) throw Error("CommandError", "download_attachment is not registered");
    // Downloaded first: a failure is reported before the teacher picks a place.
    Json file = (*download)(Json{{"url", requireString(args, "url")}});
    const std::string name = file.value("name", "piece-jointe");
    Json result = Json::object();
    result["saved"] = false;
    result["name"] = name;
    result["size"] = file.value("size", 0);
    std::optional<std::string> path = chooser->choose(name);
    if (!path) return result;
    try {
      atomicWriteFile(*path, pronote::base64Decode(file.value("base64", "")));
    } catch (const Error& e) {
      throw Error("FileError", "Impossible d'enregistrer « " + name + " » : " + e.what());
    }
    result["saved"] = true;
    result["path"] = *path;
    return result;
  });
}

}  // namespace kavel::host
