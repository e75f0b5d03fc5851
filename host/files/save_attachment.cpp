/*
 * Registers one command that downloads a file, asks the chooser for a path and writes the bytes
 * there. The whole file is held in memory between download and write, so nothing reaches the disk
 * before a path is chosen.
 */
#include "files/save_attachment.h"

#include "store/kv_store.h"

namespace kavel::host {

void registerSaveAttachmentCommand(CommandTable& table, AttachmentDownloader download,
                                   std::shared_ptr<SaveLocationChooser> chooser) {
  CommandFn save = [download, chooser](const Json& args) -> Json {
    services::AttachmentFile file = download(requireString(args, "url"));
    Json result = Json::object();
    // Stays false until the write has succeeded. On a cancelled choice the result goes back like
    // this, with name and size but no path.
    result["saved"] = false;
    result["name"] = file.name;
    result["size"] = file.bytes.size();
    std::optional<std::string> path = chooser->choose(file.name);
    if (!path) return result;
    try {
      atomicWriteFile(*path, file.bytes);
    } catch (const Error& e) {
      // Rethrown with the file's name in the message; exceptions of other types pass through
      // unchanged.
      throw Error("FileError", "Impossible d'enregistrer « " + file.name + " » : " + e.what());
    }
    result["saved"] = true;
    result["path"] = *path;
    return result;
  };
  // Downloads, then waits for the teacher's choice: never on a local worker.
  table.add("save_attachment", std::move(save), CommandLane::Network);
}

}  // namespace kavel::host
