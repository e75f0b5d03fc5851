/*
 * Answers every request for a save location with a path inside one fixed folder, without asking
 * anyone; it never returns nullopt, so its caller never sees a cancellation.
 */
#include "files/folder_chooser.h"

#include <filesystem>

#include "files/save_export.h"

namespace kavel::host {
namespace {

class FolderChooser : public SaveLocationChooser {
 public:
  explicit FolderChooser(std::string folder) : folder_(std::move(folder)) {}
  std::optional<std::string> choose(const std::string& suggestedName) override {
    // Joining with "/" discards the folder if the right side is an absolute path, so
    // exportFileName has to give a relative name.
    return (std::filesystem::path(folder_) / exportFileName(suggestedName)).string();
  }

 private:
  std::string folder_;
};

}  // namespace

std::shared_ptr<SaveLocationChooser> makeFolderChooser(std::string folder) {
  return std::make_shared<FolderChooser>(std::move(folder));
}

}  // namespace kavel::host
