#pragma once
// The save location of unattended runs: under --automation with KAVEL_SAVE_DIR set, files go
// into that folder under their suggested name instead of opening the save dialog, so that the
// end-to-end tests can check what the teacher would have saved.
#include <memory>
#include <string>

#include "files/save_attachment.h"

namespace kavel::host {

std::shared_ptr<SaveLocationChooser> makeFolderChooser(std::string folder);

}  // namespace kavel::host
