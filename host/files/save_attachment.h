#pragma once
// "save_attachment": a class-diary attachment (or a generated report card) downloaded with
// the account's own session and written where the teacher chooses. The page never names a
// path: the location always comes from the save dialog.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/command_table.h"
#include "services/attachments.h"

namespace kavel::host {

class SaveLocationChooser {
 public:
  virtual ~SaveLocationChooser() = default;
  // Asks where to save a file named `suggestedName`; nullopt when the teacher cancels.
  virtual std::optional<std::string> choose(const std::string& suggestedName) = 0;
};

// Fetches a file of the school's server with the current account's session (every address
// rule of the download applies); throws kavel::Error.
using AttachmentDownloader = std::function<services::AttachmentFile(const std::string& url)>;

// Registers save_attachment {url} -> {saved, name, size[, path]}: downloaded first (a failure
// is reported before the teacher picks a place), then written where the chooser says.
void registerSaveAttachmentCommand(CommandTable& table, AttachmentDownloader download,
                                   std::shared_ptr<SaveLocationChooser> chooser);

}  // namespace kavel::host
