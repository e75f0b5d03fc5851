// save_attachment: download first, then the teacher's choice, then the bytes on disk.
#include "files/save_attachment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kavel::host {
namespace {
namespace fs = std::filesystem;

// Stands in for the file dialog. An unset answer is a cancelled dialog, and asked records each
// suggested name, so a test can also prove that no dialog was opened.
struct ScriptedChooser : SaveLocationChooser {
  std::optional<std::string> answer;
  std::vector<std::string> asked;
  std::optional<std::string> choose(const std::string& name) override {
    asked.push_back(name);
    return answer;
  }
};

class SaveAttachmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kavel-save-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The download is replaced by a function that knows one address and throws for any other, so
    // no network is needed.
    auto download = [this](const std::string& url) {
      if (url != "https://school.test/pronote/FichiersExternes/ab/cours.pdf")
        throw Error("ServiceError", "Adresse de pièce jointe refusée");
      return services::AttachmentFile{"cours.pdf", "application/pdf", bytes_};
    };
    // The command and the fixture share the chooser, so a test can still set answer after the
    // registration.
    registerSaveAttachmentCommand(table_, download, chooser_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  Json save(const std::string& url) {
    return (*table_.find("save_attachment"))(Json{{"url", url}});
  }

  const std::string url_ = "https://school.test/pronote/FichiersExternes/ab/cours.pdf";
  // The explicit length keeps the zero byte inside the text, where a plain C string would end
  // after 15 bytes; 20 also takes in the literal's closing zero. Together with the bytes above
  // 0x7f, this shows that the content is not handled as text.
  const std::string bytes_ = std::string("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n\0end", 20);
  fs::path dir_;
  CommandTable table_;
  std::shared_ptr<ScriptedChooser> chooser_ = std::make_shared<ScriptedChooser>();
};

TEST_F(SaveAttachmentTest, WritesTheBytesWhereTheTeacherChose) {
  chooser_->answer = (dir_ / "Chapitre 4.pdf").string();
  Json result = save(url_);
  EXPECT_TRUE(result["saved"]);
  EXPECT_EQ(result["path"], *chooser_->answer);
  // The name suggested to the teacher is the one that came with the download, while the result
  // carries the path actually chosen.
  EXPECT_EQ(chooser_->asked, std::vector<std::string>{"cours.pdf"});
  std::ifstream in(*chooser_->answer, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes_);
}

// Three ways to end without a file, run on one fixture. The first relies on answer being unset by
// default.
TEST_F(SaveAttachmentTest, CancelRefusedAddressAndUnwritablePlace) {
  Json cancelled = save(url_);
  EXPECT_FALSE(cancelled["saved"]);
  EXPECT_FALSE(cancelled.contains("path"));
  EXPECT_TRUE(fs::is_empty(dir_));

  // The cancelled save above has already asked once, so the record is emptied before checking that
  // the next one asks nothing.
  chooser_->asked.clear();
  EXPECT_THROW(save("https://evil.test/x.pdf"), Error);
  EXPECT_TRUE(chooser_->asked.empty());  // nothing is asked when nothing can be saved

  // A path below a regular file cannot be opened by any user, so this fails even where the tests
  // run as root and folder permissions would not stop them.
  fs::path blocker = dir_ / "file";
  std::ofstream(blocker) << "x";
  chooser_->answer = (blocker / "cours.pdf").string();  // a folder that is a file
  try {
    save(url_);
    ADD_FAILURE() << "saved under a file";
  } catch (const Error& e) {
    EXPECT_EQ(e.name(), "FileError");
    // Only the beginning of the message is fixed; what follows may vary with the cause.
    EXPECT_EQ(std::string(e.what()).rfind("Impossible d'enregistrer « cours.pdf »", 0), 0u);
  }
}

}  // namespace
}  // namespace kavel::host
