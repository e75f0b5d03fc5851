// save_export: the page's own content, written where the teacher chose, under a name that
// cannot carry a path.
#include "files/save_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/folder_chooser.h"

namespace kavel::host {
namespace {
namespace fs = std::filesystem;

// Answers in place of a dialog: nullopt means cancelled, and asked keeps the names in the order
// they were proposed.
struct ScriptedChooser : SaveLocationChooser {
  std::optional<std::string> answer;
  std::vector<std::string> asked;
  std::optional<std::string> choose(const std::string& name) override {
    asked.push_back(name);
    return answer;
  }
};

class SaveExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kavel-export-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    registerSaveExportCommand(table_, chooser_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  Json save(const std::string& name, const std::string& content) {
    return (*table_.find("save_export"))(Json{{"fileName", name}, {"content", content}});
  }
  // Opened in binary so that line ends and the byte order mark are compared exactly as they lie on
  // disk.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  CommandTable table_;
  std::shared_ptr<ScriptedChooser> chooser_ = std::make_shared<ScriptedChooser>();
};

TEST_F(SaveExportTest, WritesTheContentByteForByteWhereTheTeacherChose) {
  // Holds a UTF-8 byte order mark, accented letters and CRLF line ends, which a text conversion on
  // the way would alter. When editing it, keep a hex digit from directly following a \x escape, as
  // the escape would swallow it.
  const std::string csv = "\xEF\xBB\xBF\xC3\x89l\xC3\xA8ve;Fractions\r\nALBERT Zo\xC3\xA9;12,5\r\n";
  chooser_->answer = (dir_ / "notes.csv").string();
  Json result = save("Notes 4B.csv", csv);
  EXPECT_TRUE(result["saved"]);
  // The size is in bytes, not characters: each accented letter here counts for two.
  EXPECT_EQ(result["size"], csv.size());
  EXPECT_EQ(chooser_->asked, std::vector<std::string>{"Notes 4B.csv"});
  EXPECT_EQ(read(dir_ / "notes.csv"), csv);
}

// The answer is unset at first, so the first save is a cancelled one and must leave the folder
// empty.
TEST_F(SaveExportTest, CancelTooLargeAndUnwritablePlace) {
  EXPECT_FALSE(save("a.csv", "x")["saved"]);
  EXPECT_TRUE(fs::is_empty(dir_));

  chooser_->asked.clear();
  // One byte over the limit is enough to be refused, and this happens before the chooser is asked.
  EXPECT_THROW(save("a.csv", std::string(kMaxExportBytes + 1, 'x')), Error);
  EXPECT_TRUE(chooser_->asked.empty());  // nothing is asked when nothing can be saved

  std::ofstream(dir_ / "file") << "x";
  // The parent of this path is a regular file, so the write fails whatever rights the user has.
  chooser_->answer = (dir_ / "file" / "a.csv").string();
  try {
    save("a.csv", "x");
    ADD_FAILURE() << "saved under a file";
  } catch (const Error& e) {
    EXPECT_EQ(e.name(), "FileError");
  }
}

// Both slash and backslash end a segment, so "C:\Users\x.csv" gives x.csv. Control characters are
// removed, not replaced: a, newline, b, tab, c becomes abc. When nothing usable is left, as with
// "..", "dir/" or an empty name, the result is "export". A leading dot is kept.
TEST(ExportFileName, KeepsOnlyTheLastSegmentWithoutControlCharacters) {
  struct Case {
    const char* suggested;
    const char* name;
  } cases[] = {
      {"Notes 4B MATHEMATIQUES.csv", "Notes 4B MATHEMATIQUES.csv"},
      {"../../.bashrc", ".bashrc"},
      {"C:\\Users\\x.csv", "x.csv"},
      {"a\nb\tc.csv", "abc.csv"},
      {"..", "export"},
      {"dir/", "export"},
      {"", "export"},
  };
  for (const auto& c : cases) EXPECT_EQ(exportFileName(c.suggested), c.name) << c.suggested;
}

// The folder chooser asks nobody and reduces the suggestion to its last segment first, so
// "../Notes.csv" stays inside the folder instead of climbing to its parent.
TEST(FolderChooser, PutsTheSuggestedNameInTheFolder) {
  auto chooser = makeFolderChooser("/tmp/saved");
  EXPECT_EQ(chooser->choose("../Notes.csv"), "/tmp/saved/Notes.csv");
}

}  // namespace
}  // namespace kavel::host
