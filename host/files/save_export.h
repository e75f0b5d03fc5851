#pragma once
// "save_export": a file that the page made itself (the gradebook's CSV export) written where
// the teacher chooses. The page gives the content and a suggested name, never a path: the
// location always comes from the save dialog.
#include <memory>

#include "bridge/command_table.h"
#include "files/save_attachment.h"

namespace kavel::host {

// Largest content accepted (a class's gradebook is a few tens of kilobytes).
inline constexpr size_t kMaxExportBytes = 8 * 1024 * 1024;

// The suggested name as the dialog may offer it: the last path segment, control characters
// removed, "export" when nothing is left.
std::string exportFileName(const std::string& suggested);

// Registers save_export {fileName, content} -> {saved, name, size[, path]}; the content is
// written byte for byte (UTF-8 text as the page sent it).
void registerSaveExportCommand(CommandTable& table, std::shared_ptr<SaveLocationChooser> chooser);

}  // namespace kavel::host
