// The key-value store: the commands over a real folder, plain file names only, crash-safe
// saves (a writer killed mid-save never leaves half a file), and a damaged file set aside.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/diagnostics.h"
#include "store/kv_store.h"

namespace {
namespace fs = std::filesystem;
using namespace kavel::host;
using kavel::Json;

// Returns the raw bytes; a file that cannot be opened gives an empty text, not an error.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name give each test its own folder, also when tests run in
    // parallel. It is removed before use in case an earlier process with the same id left one
    // behind.
    dir_ = fs::temp_directory_path() /
           ("kavel-store-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Calls the handler directly, so neither the window permissions nor the dispatcher's error
  // replies play a part.
  Json run(kavel::CommandTable& table, const char* command, Json args) {
    return (*table.find(command))(args);
  }

  fs::path dir_;
};

// The steps build on each other: the counts and lists checked further down depend on the keys set
// and deleted before them.
TEST_F(StoreTest, CommandsRoundTripThroughTheFile) {
  StoreRegistry registry(dir_);
  kavel::CommandTable t;
  registerStoreCommands(t, registry);
  const Json file = {{"path", "credentials.json"}};
  // Works on a copy of file, so each call carries the path plus only its own members.
  auto with = [&](Json extra) {
    Json a = file;
    for (auto& [k, v] : extra.items()) a[k] = v;
    return a;
  };
  // Asking about a store does not load it, hence false here and true after store_load.
  EXPECT_EQ(run(t, "store_get_store", file)["loaded"], false);
  EXPECT_EQ(run(t, "store_load", file),
            (Json{{"path", "credentials.json"}, {"length", 0}, {"setAside", nullptr}}));
  EXPECT_EQ(run(t, "store_get_store", file)["loaded"], true);
  run(t, "store_set", with({{"key", "profiles"}, {"value", Json::array({{{"id", "p1"}}})}}));
  run(t, "store_set", with({{"key", "activeProfileId"}, {"value", "p1"}}));
  run(t, "store_set", with({{"key", "empty"}, {"value", nullptr}}));
  EXPECT_EQ(run(t, "store_get", with({{"key", "activeProfileId"}})), "p1");
  // An absent key and a key holding null both read as null; store_has is what tells them apart.
  EXPECT_EQ(run(t, "store_get", with({{"key", "absent"}})), nullptr);
  EXPECT_EQ(run(t, "store_has", with({{"key", "empty"}})), true);
  EXPECT_EQ(run(t, "store_has", with({{"key", "absent"}})), false);
  // Keys come back in the order they were set, not sorted: profiles stays before activeProfileId.
  EXPECT_EQ(run(t, "store_keys", file), Json::array({"profiles", "activeProfileId", "empty"}));
  EXPECT_EQ(run(t, "store_length", file), 3);
  EXPECT_EQ(run(t, "store_delete", with({{"key", "empty"}})), true);
  EXPECT_EQ(run(t, "store_delete", with({{"key", "empty"}})), false);
  EXPECT_EQ(run(t, "store_values", file), Json::array({Json::array({{{"id", "p1"}}}), "p1"}));
  EXPECT_EQ(run(t, "store_entries", file)[1], Json::array({"activeProfileId", "p1"}));
  // A missing value is refused, whereas the explicit null stored above under "empty" is a valid
  // value.
  EXPECT_THROW(run(t, "store_set", with({{"key", "k"}})), kavel::Error);
  run(t, "store_save", file);
  // The file may hold credentials, so it must be readable and writable by its owner alone.
  EXPECT_EQ((fs::status(dir_ / "credentials.json").permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);

  // Unsaved changes are dropped by a reload; a new registry reads what was saved.
  run(t, "store_clear", file);
  EXPECT_EQ(run(t, "store_length", file), 0);
  // store_clear changed only the memory. The file still has the two keys that were left at the
  // save, since "empty" had been deleted before it.
  EXPECT_EQ(run(t, "store_reload", file)["length"], 2);
  // A second registry shares no memory with the first, so what it returns must come from the disk.
  // It reads the file on first use, without a store_load.
  StoreRegistry other(dir_);
  kavel::CommandTable t2;
  registerStoreCommands(t2, other);
  EXPECT_EQ(run(t2, "store_get", with({{"key", "activeProfileId"}})), "p1");
  run(t2, "store_reset", file);
  EXPECT_EQ(run(t2, "store_keys", file), Json::array());
}

// Refused are both kinds of separator, absolute paths, a leading dot, the empty name and spaces.
// Letters, digits, a hyphen and an extension pass.
TEST_F(StoreTest, OnlyPlainFileNamesAreAccepted) {
  StoreRegistry registry(dir_);
  kavel::CommandTable t;
  registerStoreCommands(t, registry);
  for (const char* bad : {"../credentials.json", "a/b.json", "/etc/passwd", ".hidden", "..", "",
                          "a\\b.json", "name with space.json"}) {
    try {
      run(t, "store_load", Json{{"path", bad}});
      ADD_FAILURE() << "accepted " << bad;
    } catch (const kavel::Error& e) {
      EXPECT_EQ(e.name(), "StoreError") << bad;
    }
  }
  EXPECT_NO_THROW(run(t, "store_load", Json{{"path", "settings-2.json"}}));
}

TEST_F(StoreTest, DamagedFileIsSetAsideReportedOnceAndNeverOverwritten) {
  const std::string garbage = "{\"profiles\": [tru";
  std::ofstream(dir_ / "credentials.json") << garbage;
  std::vector<std::string> lines;
  // The sink writes into the local vector, so it is taken out again right after the load that is
  // under test.
  kavel::setDiagnosticSink([&](std::string_view l) { lines.emplace_back(l); });
  StoreRegistry registry(dir_);
  kavel::CommandTable t;
  registerStoreCommands(t, registry);
  const Json file = {{"path", "credentials.json"}};

  Json first = run(t, "store_load", file);
  kavel::setDiagnosticSink({});
  ASSERT_TRUE(first["setAside"].is_string());
  const std::string aside = first["setAside"];
  EXPECT_EQ(aside.rfind("credentials.json.corrupt-", 0), 0u);
  EXPECT_EQ(readFile(dir_ / aside), garbage);
  // The damaged file was renamed, not copied, so its old name is free for the next save.
  EXPECT_FALSE(fs::exists(dir_ / "credentials.json"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(aside), std::string::npos);
  EXPECT_EQ(lines[0].rfind("[Store] ", 0), 0u);

  // The second load finds no file at all, which is a normal empty store, so nothing more is set
  // aside.
  EXPECT_EQ(run(t, "store_load", file)["setAside"], nullptr);
  run(t, "store_set", Json{{"path", "credentials.json"}, {"key", "k"}, {"value", 1}});
  run(t, "store_save", file);
  // Saving under the original name leaves the set-aside copy untouched, so its content can still
  // be recovered by hand.
  EXPECT_EQ(readFile(dir_ / aside), garbage);
  EXPECT_EQ(Json::parse(readFile(dir_ / "credentials.json")), (Json{{"k", 1}}));
}

TEST_F(StoreTest, WriterKilledMidSaveLeavesTheOldOrTheNewFullContent) {
  const fs::path file = dir_ / "credentials.json";
  // Half a megabyte makes each save long enough for a kill to land inside it. The two texts differ
  // in every byte, so a mixture of them equals neither.
  const std::string a(512 * 1024, 'a'), b(512 * 1024, 'b');
  {
    // A complete file exists before the first round, so a child killed before its first save still
    // leaves something valid to check.
    KvStore s(file);
    s.set("v", a);
    s.save();
  }
  // The fixed seed repeats the same delays in every run, though the point each kill hits still
  // depends on scheduling.
  std::mt19937 rng(42);
  int filesSeen = 0;
  for (int round = 0; round < 25; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child alternates the two texts, b first, until it is killed. It must never return into
      // the test framework, where TearDown would delete the folder the parent is using; hence the
      // endless loop and _exit.
      KvStore s(file);
      for (unsigned i = 0;; ++i) {
        s.set("v", i % 2 ? a : b);
        try {
          s.save();
        } catch (...) {
          _exit(3);
        }
      }
    }
    usleep(std::uniform_int_distribution<int>(2000, 40000)(rng));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // An exit by itself would mean that a save had failed with status 3, and the round would then
    // prove nothing about interrupted writes.
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped on its own";

    KvStore check(file);
    // Loading sets a file aside when it cannot be read as a store, so an empty setAsideAs means
    // the content was complete.
    auto report = check.load();
    ASSERT_FALSE(report.setAsideAs) << "round " << round << ": the file was torn";
    // A missing key becomes an empty text, which fails the comparison below instead of throwing.
    const std::string v = check.get("v").value_or(Json("")).get<std::string>();
    EXPECT_TRUE(v == a || v == b) << "round " << round;
    // Leftover temporary files of the killed writer are cleared by the next load.
    for (auto& e : fs::directory_iterator(dir_)) {
      EXPECT_EQ(e.path().filename(), "credentials.json");
      ++filesSeen;
    }
  }
  // One file per round over 25 rounds: the store itself was there each time, and nothing else.
  EXPECT_EQ(filesSeen, 25);
}

}  // namespace
