#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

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

class AtomicFileTest : public ::testing::Test {
 protected:
  testing::TempFolder folder;
};

TEST_F(AtomicFileTest, WritesReplacesAndReadsBack) {
  const fs::path file = folder / "rules.json";
  ASSERT_TRUE(writeFileAtomically(file, "first"));
  EXPECT_EQ(readFile(file), "first");
  EXPECT_EQ(modeOf(file), 0600u);

  ASSERT_TRUE(writeFileAtomically(file, std::string("sec\0ond", 7), 0644));
  EXPECT_EQ(readFile(file), std::string("sec\0ond", 7));
  EXPECT_EQ(modeOf(file), 0644u);

  ASSERT_TRUE(writeFileAtomically(file, ""));
  EXPECT_EQ(readFile(file), "");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"rules.json"});
}

TEST_F(AtomicFileTest, ModeIsExactWhateverTheUmask) {
  const mode_t previous = ::umask(0077);
  const auto written = writeFileAtomically(folder / "shared.json", "x", 0644);
  ::umask(previous);
  ASSERT_TRUE(written);
  EXPECT_EQ(modeOf(folder / "shared.json"), 0644u);
}

TEST_F(AtomicFileTest, ReplacesALinkNotItsTarget) {
  const fs::path target = folder / "elsewhere";
  plant(target, "keep");
  fs::create_symlink(target, folder / "link");
  ASSERT_TRUE(writeFileAtomically(folder / "link", "new"));
  EXPECT_EQ(readFile(target), "keep");
  EXPECT_FALSE(fs::is_symlink(folder / "link"));
  EXPECT_EQ(readFile(folder / "link"), "new");
}

// A reader that keeps reading while the file is replaced thousands of times sees only whole
// versions: never a missing file, a short one, or one that mixes two versions.
TEST_F(AtomicFileTest, ReadersNeverSeeAPartialOrMixedFile) {
  const fs::path file = folder / "traffic.json";
  // Version i is one letter repeated to a length of its own, so a torn read shows.
  auto version = [](int i) {
    const std::size_t lengths[] = {1, 4095, 4096, 4097, 65536, 100000};
    return std::string(lengths[i % 6], static_cast<char>('a' + i % 26));
  };
  auto isWhole = [&](const std::string& content) {
    if (content.empty()) return false;
    for (int i = 0; i < 26 * 3; ++i) {
      if (content == version(i)) return true;
    }
    return false;
  };
  ASSERT_TRUE(writeFileAtomically(file, version(0)));

  std::atomic<bool> done{false};
  std::atomic<bool> failed{false};
  std::atomic<int> reads{0};
  std::string bad;  // written by the reader before it sets `failed`
  std::thread reader([&] {
    while (!done.load() || reads.load() < 100) {
      auto content = readFile(file);
      if (!content) {
        bad = content.error().message;
        failed = true;
        return;
      }
      if (!isWhole(*content)) {
        bad = "a torn read of " + std::to_string(content->size()) + " bytes";
        failed = true;
        return;
      }
      ++reads;
    }
  });
  for (int i = 1; i <= 2000 && !failed.load(); ++i) {
    ASSERT_TRUE(writeFileAtomically(file, version(i)));
  }
  done = true;
  reader.join();
  ASSERT_EQ(bad, "");
  EXPECT_GE(reads.load(), 100);
  EXPECT_TRUE(readFile(file) == version(2000));
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"traffic.json"});
}

TEST_F(AtomicFileTest, ConcurrentWritersLeaveOneWholeVersion) {
  const fs::path file = folder / "settings.json";
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) EXPECT_TRUE(writeFileAtomically(file, std::string(1000 + t, 'a' + t)));
    });
  }
  for (std::thread& writer : writers) writer.join();
  const std::string content = readFile(file).value();
  ASSERT_GE(content.size(), 1000u);
  EXPECT_EQ(content, std::string(content.size(), static_cast<char>('a' + (content.size() - 1000))));
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"settings.json"});
}

TEST_F(AtomicFileTest, MissingFolderFailsWithASentence) {
  const fs::path file = folder / "absent" / "rules.json";
  auto written = writeFileAtomically(file, "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, FileError::Kind::missing);
  EXPECT_EQ(written.error().message,
            "The file \"" + file.string() + "\" could not be written: No such file or directory.");
  EXPECT_FALSE(fs::exists(folder / "absent"));
}

TEST_F(AtomicFileTest, TargetThatIsAFolderFailsAndLeavesNoTemporary) {
  fs::create_directory(folder / "rules.json");
  auto written = writeFileAtomically(folder / "rules.json", "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, FileError::Kind::unwritable);
  EXPECT_NE(written.error().message.find("rules.json\" could not be written: "), std::string::npos);
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"rules.json"});
}

TEST_F(AtomicFileTest, FolderNotWritableFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "Running as root, which may write to any folder; not checked here.";
  const fs::path locked = folder / "locked";
  fs::create_directory(locked);
  plant(locked / "rules.json", "old");
  ::chmod(locked.c_str(), 0500);
  auto written = writeFileAtomically(locked / "rules.json", "new");
  ::chmod(locked.c_str(), 0700);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, FileError::Kind::unwritable);
  EXPECT_EQ(written.error().message,
            "The file \"" + (locked / "rules.json").string() + "\" could not be written: Permission denied.");
  EXPECT_EQ(readFile(locked / "rules.json"), "old");
}

TEST_F(AtomicFileTest, ReadTellsMissingFromUnreadable) {
  auto missing = readFile(folder / "none.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FileError::Kind::missing);
  EXPECT_EQ(missing.error().message, "The file \"" + (folder / "none.json").string() + "\" does not exist.");

  auto underAFile = readFile(folder / "none.json" / "x");
  ASSERT_FALSE(underAFile);
  EXPECT_EQ(underAFile.error().kind, FileError::Kind::missing);

  fs::create_directory(folder / "dir");
  auto directory = readFile(folder / "dir");
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().kind, FileError::Kind::unreadable);

  // A FIFO in the file's place is refused at once instead of blocking the reader.
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  auto fifo = readFile(folder / "fifo");
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().kind, FileError::Kind::unreadable);
  EXPECT_EQ(fifo.error().message,
            "The file \"" + (folder / "fifo").string() + "\" could not be read because it is not a regular file.");
}

TEST_F(AtomicFileTest, ReadOfAFileWithoutPermissionIsUnreadable) {
  if (::geteuid() == 0) GTEST_SKIP() << "Running as root, which may read any file; not checked here.";
  plant(folder / "secret", "x");
  ::chmod((folder / "secret").c_str(), 0);
  auto read = readFile(folder / "secret");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, FileError::Kind::unreadable);
  EXPECT_EQ(read.error().message,
            "The file \"" + (folder / "secret").string() + "\" could not be read: Permission denied.");
}

TEST_F(AtomicFileTest, CreateDirectoriesMakesEachMissingFolderWithTheMode) {
  const fs::path deep = folder / "a" / "b" / "c";
  fs::create_directory(folder / "a");
  ::chmod((folder / "a").c_str(), 0755);
  const mode_t previous = ::umask(0077);
  auto created = createDirectories(deep, 0711);
  ::umask(previous);
  ASSERT_TRUE(created);
  EXPECT_EQ(modeOf(folder / "a"), 0755u);  // already there: left alone
  EXPECT_EQ(modeOf(folder / "a" / "b"), 0711u);
  EXPECT_EQ(modeOf(deep), 0711u);
  EXPECT_TRUE(createDirectories(deep, 0700));  // nothing to do is no failure
  EXPECT_EQ(modeOf(deep), 0711u);

  plant(folder / "file", "x");
  auto blocked = createDirectories(folder / "file" / "sub");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message, "The folder \"" + (folder / "file" / "sub").string() +
                                         "\" could not be created because \"" + (folder / "file").string() +
                                         "\" is not a folder.");
}

TEST_F(AtomicFileTest, MoveAsideUsesADatedNameAndACounter) {
  ScopedLogCapture capture;
  const Logger logger("quillot.corvane.filter", "store");
  const fs::path file = folder / "rules.json";
  const Date now = *parseIso8601("2024-05-01T12:34:56Z");

  plant(file, "{corrupt");
  auto first = moveAside(file, now, logger);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, folder / "rules.json.unreadable-20240501-123456");
  EXPECT_EQ(readFile(*first), "{corrupt");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(capture.sink().contains("The stored file \"" + file.string() +
                                      "\" could not be read and was moved aside to \"" + first->string() + "\"."));

  // The same second again: a counter keeps the first copy.
  plant(file, "second");
  auto second = moveAside(file, now, logger);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, folder / "rules.json.unreadable-20240501-123456-2");
  plant(file, "third");
  EXPECT_EQ(moveAside(file, now, logger).value(), folder / "rules.json.unreadable-20240501-123456-3");
  EXPECT_EQ(readFile(*first), "{corrupt");
  EXPECT_EQ(readFile(*second), "second");
  EXPECT_EQ(capture.sink().lines().size(), 3u);
}

TEST_F(AtomicFileTest, MoveAsideOfAMissingFileFails) {
  ScopedLogCapture capture;
  auto moved = moveAside(folder / "none.json", Date{0}, Logger("quillot.corvane", "store"));
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().kind, FileError::Kind::missing);
  EXPECT_EQ(moved.error().message, "The unreadable file \"" + (folder / "none.json").string() +
                                       "\" could not be moved aside: No such file or directory.");
  EXPECT_TRUE(capture.sink().lines().empty());
}

// Once every dated name is taken the move fails even for root: the file stays pending, and each
// retry fails until a name is free again.
TEST_F(AtomicFileTest, AFileThatCannotBeMovedAsideStaysPendingUntilARetryMovesIt) {
  ScopedLogCapture capture;
  const Logger logger("quillot.corvane.filter", "store");
  const fs::path file = folder / "settings.json";
  const Date now = *parseIso8601("2024-05-01T12:34:56Z");
  const std::string first = "settings.json.unreadable-20240501-123456";
  for (int counter = 1; counter <= moveAsideNames; ++counter) {
    plant(folder / (counter == 1 ? first : first + "-" + std::to_string(counter)), "");
  }
  plant(file, "{corrupt");

  bool pending = false;
  moveAsideUnreadable(file, pending, now, logger);
  EXPECT_TRUE(pending);
  EXPECT_TRUE(capture.sink().contains("The unreadable file \"" + file.string() + "\" could not be moved aside"));
  auto retried = clearAsidePending(file, pending, now, logger);
  ASSERT_FALSE(retried);
  EXPECT_EQ(retried.error().kind, FileError::Kind::unwritable);
  EXPECT_TRUE(pending);
  EXPECT_EQ(readFile(file), "{corrupt");

  fs::remove(folder / first);
  EXPECT_TRUE(clearAsidePending(file, pending, now, logger));
  EXPECT_FALSE(pending);
  EXPECT_EQ(readFile(folder / first), "{corrupt");
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(AtomicFileTest, NothingPendingOrAFileGoneMeanwhileLeavesTheWayClear) {
  const Logger logger("quillot.corvane.filter", "store");
  struct Case {
    const char* name;
    bool pending;
    bool present;
  };
  for (const Case& c : {Case{"nothing pending", false, true}, Case{"gone meanwhile", true, false}}) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder / "organization-rules.json";
    fs::remove(file);
    if (c.present) plant(file, "kept");
    bool pending = c.pending;
    EXPECT_TRUE(clearAsidePending(file, pending, Date{0}, logger));
    EXPECT_FALSE(pending);
    EXPECT_EQ(fs::exists(file), c.present);
    bool moved = false;
    moveAsideUnreadable(folder / "absent.json", moved, Date{0}, logger);
    EXPECT_FALSE(moved);
  }
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace corvane
