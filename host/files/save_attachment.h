#pragma once
// "save_attachment": a class-diary attachment (or a generated report card) downloaded with
// the account's own session and written where the teacher chooses. The page never names a
// path: the location always comes from the save dialog.
#include <memory>
#include <optional>
#include <string>

#include "bridge/command_table.h"

namespace kavel::host {

class SaveLocationChooser {
 public:
  virtual ~SaveLocationChooser() = default;
  // Asks where to save a file named `suggestedName`; nullopt when the teacher cancels.
  virtual std::optional<std::string> choose(const std::string& suggestedName) = 0;
};

// Registers save_attachment {url} -> {saved, name, size[, path]}. The bytes come from the
// table's "download_attachment" command, so every address rule of the download applies.
void registerSaveAttachmentCommand(CommandTable& table,
                                   std::shared_ptr<SaveLocationChooser> chooser);

}  // namespace kavel::host
