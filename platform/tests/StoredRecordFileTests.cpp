#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/StoredRecordFile.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

struct Tally {
  std::string name;
  int count = 0;
  bool operator==(const Tally&) const = default;
};

}  // namespace

namespace json {
template <>
struct Codec<Tally> {
  static Value write(const Tally& tally, DateForm /*form*/) {
    return Value{{"name", tally.name}, {"count", tally.count}};
  }
  static Tally read(const Reader& r, DateForm /*form*/) { return {r.string("name"), r.integer<int>("count")}; }
};
}  // namespace json

namespace {

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void plant(const fs::path& path, const std::string& content) { std::ofstream(path) << content; }

std::string contentOf(const fs::path& path) { return readFile(path).value_or("(unreadable)"); }

// The JSON form, except that a negative count cannot be written.
StoredForm<Tally> tallyForm() {
  StoredForm<Tally> form = jsonStoredForm<Tally>();
  form.encode = [json = form.encode](const Tally& tally) -> std::expected<std::string, std::string> {
    if (tally.count < 0) return std::unexpected("A tally cannot be negative.");
    return json(tally);
  };
  return form;
}

class StoredRecordFileTest : public ::testing::Test {
 protected:
  StoredRecordFile<Tally> store(StoredFileLayout layout = {}) {
    return StoredRecordFile<Tally>(StoredFile(file, "tally file", Logger("quillot.corvane", "test"), layout),
                                   tallyForm());
  }

  testing::TempFolder folder;
  fs::path file = folder / "tally.json";
  const Date now = *parseIso8601("2024-05-01T12:34:56Z");
  const std::string asideName = "tally.json.unreadable-20240501-123456";
};

TEST_F(StoredRecordFileTest, AMissingFileIsNoRecordAndTheFirstSaveMakesItsFolder) {
  file = folder / "state" / "deeper" / "tally.json";
  ScopedLogCapture log;
  StoredRecordFile<Tally> stored = store({.mode = 0640, .folderMode = 0711});
  EXPECT_EQ(stored.load(now), std::nullopt);
  EXPECT_TRUE(log.sink().lines().empty());
  EXPECT_FALSE(fs::exists(folder / "state")) << "a read makes nothing";

  ASSERT_TRUE(stored.save({"firefox", 3}, now));
  EXPECT_EQ(contentOf(file), R"({"count":3,"name":"firefox"})");
  EXPECT_EQ(modeOf(file), 0640u);
  EXPECT_EQ(modeOf(folder / "state"), 0711u);
  EXPECT_EQ(modeOf(file.parent_path()), 0711u);
  EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"tally.json"}) << "no temporary file is left";
  EXPECT_EQ(store().load(now), (Tally{"firefox", 3}));
}

// Anything that is not a record is kept aside once under its dated name; the next save writes
// beside it and never touches it.
TEST_F(StoredRecordFileTest, AFileThatIsNotARecordIsMovedAsideOnceAndKept) {
  struct Case {
    const char* name;
    std::string content;
    bool folderInItsPlace;
  } cases[] = {
      {"not JSON", "{ this is not json", false},
      {"wrong type", R"({"name":7,"count":2})", false},
      {"a key missing", R"({"name":"firefox"})", false},
      {"empty", "", false},
      {"a folder in its place", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder / asideName);
    if (c.folderInItsPlace)
      fs::create_directory(file);
    else
      plant(file, c.content);
    ScopedLogCapture log;
    StoredRecordFile<Tally> stored = store();
    EXPECT_EQ(stored.load(now), std::nullopt);
    EXPECT_TRUE(log.sink().contains("tally file unreadable: "));
    EXPECT_TRUE(log.sink().contains("was moved aside to"));
    EXPECT_FALSE(stored.file().asidePending());
    ASSERT_EQ(namesIn(folder.path()), std::vector<std::string>{asideName});
    if (!c.folderInItsPlace) {
      EXPECT_EQ(contentOf(folder / asideName), c.content);
    }

    log.sink().clear();
    EXPECT_EQ(stored.load(now), std::nullopt);
    EXPECT_TRUE(log.sink().lines().empty()) << "the second read finds no file and moves nothing";

    ASSERT_TRUE(stored.save({"curl", 1}, now));
    EXPECT_EQ(stored.load(now), (Tally{"curl", 1}));
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"tally.json", asideName}));
    if (!c.folderInItsPlace) {
      EXPECT_EQ(contentOf(folder / asideName), c.content);
    }
    fs::remove(file);
  }
}

TEST_F(StoredRecordFileTest, ASecondDamagedFileGoesBesideTheFirstCopy) {
  StoredRecordFile<Tally> stored = store();
  plant(file, "first damage");
  EXPECT_EQ(stored.load(now), std::nullopt);
  ASSERT_TRUE(stored.save({"curl", 1}, now));
  plant(file, "second damage");
  EXPECT_EQ(stored.load(now), std::nullopt);
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{asideName, asideName + "-2"}));
  EXPECT_EQ(contentOf(folder / asideName), "first damage");
  EXPECT_EQ(contentOf(folder / (asideName + "-2")), "second damage");
}

// Once every dated name is taken the move fails even for root: each save tries it again and
// writes nothing until it succeeds.
TEST_F(StoredRecordFileTest, AFileThatCannotBeMovedAsideRefusesEverySaveUntilItMoves) {
  for (int counter = 1; counter <= moveAsideNames; ++counter) {
    plant(folder / (counter == 1 ? asideName : asideName + "-" + std::to_string(counter)), "");
  }
  plant(file, "{damaged");
  ScopedLogCapture log;
  StoredRecordFile<Tally> stored = store();
  EXPECT_EQ(stored.load(now), std::nullopt);
  EXPECT_TRUE(log.sink().contains("could not be moved aside"));
  EXPECT_TRUE(stored.file().asidePending());

  for (int attempt = 0; attempt < 2; ++attempt) {
    auto saved = stored.save({"curl", 1}, now);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, FileError::Kind::unwritable);
    EXPECT_EQ(contentOf(file), "{damaged");
    EXPECT_TRUE(stored.file().asidePending());
  }

  fs::remove(folder / asideName);
  ASSERT_TRUE(stored.save({"curl", 1}, now));
  EXPECT_FALSE(stored.file().asidePending());
  EXPECT_EQ(contentOf(folder / asideName), "{damaged");
  EXPECT_EQ(stored.load(now), (Tally{"curl", 1}));
}

TEST_F(StoredRecordFileTest, AFailedSaveLeavesWhatWasThere) {
  struct Case {
    const char* name;
    fs::path file;
    Tally record;
    StoredFileLayout layout;
    FileError::Kind kind;
  } cases[] = {
      {"a record that cannot be encoded", folder / "tally.json", {"curl", -1}, {}, FileError::Kind::unwritable},
      {"a folder that must be there",
       folder / "absent" / "tally.json",
       {"curl", 1},
       {.folderMode = std::nullopt},
       FileError::Kind::missing},
      {"a file where the folder goes", folder / "blocker" / "tally.json", {"curl", 1}, {}, FileError::Kind::unwritable},
  };
  plant(folder / "blocker", "in the way");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file = c.file;
    StoredRecordFile<Tally> stored = store(c.layout);
    if (fs::is_directory(file.parent_path())) {
      ASSERT_TRUE(stored.save({"firefox", 3}, now));
    }
    auto saved = stored.save(c.record, now);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, c.kind) << saved.error().message;
  }
  EXPECT_EQ(contentOf(folder / "tally.json"), R"({"count":3,"name":"firefox"})");
  EXPECT_EQ(contentOf(folder / "blocker"), "in the way");
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"blocker", "tally.json"}));
}

// A looked-up path is asked again at each call: a folder that was not there reads as no file and
// refuses the save with its reason, and is used once it is found.
TEST_F(StoredRecordFileTest, ALookedUpPathIsFoundAnewAtEachCall) {
  std::optional<fs::path> found;
  const FileError none{FileError::Kind::missing, "No folder for the tally."};
  StoredRecordFile<Tally> stored(StoredFile(
                                     [&]() -> std::expected<fs::path, FileError> {
                                       if (found) return *found;
                                       return std::unexpected(none);
                                     },
                                     "tally file", Logger("quillot.corvane", "test")),
                                 tallyForm());
  EXPECT_EQ(stored.load(now), std::nullopt);
  auto refused = stored.save({"curl", 1}, now);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), none);

  found = folder / "later" / "tally.json";
  ASSERT_TRUE(stored.save({"curl", 1}, now));
  EXPECT_EQ(stored.file().path(), *found);
  EXPECT_EQ(stored.load(now), (Tally{"curl", 1}));
}

}  // namespace
}  // namespace corvane
