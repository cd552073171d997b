// A file written in pieces: nothing replaced before commit, the whole file after it, the
// temporary file gone in every case, and removal that tolerates a missing file.

#include "corvane/platform/helpers/StagedFile.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class StagedFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(writeFileAtomically(target, "old")); }

  testing::TempFolder folder;
  const fs::path target = folder / "blocklist.index";
  const fs::path temporary = folder / "blocklist.index.incoming-1";
};

TEST_F(StagedFileTest, PiecesReplaceTheFileOnlyAtCommit) {
  const mode_t previous = ::umask(0077);
  std::expected<StagedFile, FileError> staged = StagedFile::create(target, temporary, 0640);
  ::umask(previous);
  ASSERT_TRUE(staged) << staged.error().message;
  ASSERT_TRUE(staged->append(std::string_view("new ")));
  const std::uint8_t tail[] = {'c', 0, 'd'};
  ASSERT_TRUE(staged->append(std::span<const std::uint8_t>(tail)));
  ASSERT_TRUE(staged->sync());
  EXPECT_EQ(readFile(target), "old");

  // What was written can be mapped before it is put in place, and the mapping outlives the commit.
  void* mapped = ::mmap(nullptr, 7, PROT_READ, MAP_SHARED, staged->descriptor(), 0);
  ASSERT_NE(mapped, MAP_FAILED);
  ASSERT_TRUE(staged->commit());
  EXPECT_EQ(std::memcmp(mapped, "new c\0d", 7), 0);
  ::munmap(mapped, 7);

  EXPECT_EQ(readFile(target), std::string("new c\0d", 7));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the mode is exact whatever the umask";
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"blocklist.index"});
}

TEST_F(StagedFileTest, AnUncommittedFileLeavesNothingBehind) {
  {
    std::expected<StagedFile, FileError> staged = StagedFile::create(target, temporary);
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->append(std::string_view("half")));
    // A move hands the temporary file over: the moved-from object must not remove it.
    std::optional<StagedFile> moved(std::move(*staged));
    staged = std::unexpected(FileError{FileError::Kind::unwritable, "", 0});
    EXPECT_TRUE(fs::exists(temporary));
    ASSERT_TRUE(moved->sync());
  }
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"blocklist.index"});
}

TEST_F(StagedFileTest, NeverOpensAnExistingFileOrALink) {
  struct Case {
    const char* name;
    void (*plant)(const fs::path& temporary, const fs::path& target);
  };
  const Case cases[] = {
      {"a file", [](const fs::path& at, const fs::path&) { std::ofstream(at) << "planted"; }},
      {"a link to the file in place",
       [](const fs::path& at, const fs::path& target) { fs::create_symlink(target, at); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant(temporary, target);
    std::expected<StagedFile, FileError> staged = StagedFile::create(target, temporary);
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().kind, FileError::Kind::unwritable);
    EXPECT_EQ(staged.error().message, "The file \"" + target.string() + "\" could not be written: File exists.");
    EXPECT_EQ(readFile(target), "old");
    EXPECT_TRUE(fs::exists(fs::symlink_status(temporary))) << "what was there is left alone";
    fs::remove(temporary);
  }
}

TEST_F(StagedFileTest, AFailedCommitKeepsTheFileInPlaceAndRemovesTheCopy) {
  const fs::path folderTarget = folder / "taken";
  fs::create_directory(folderTarget);
  std::ofstream(folderTarget / "inside") << "x";
  std::expected<StagedFile, FileError> staged = StagedFile::create(folderTarget, folder / "taken.incoming");
  ASSERT_TRUE(staged);
  ASSERT_TRUE(staged->append(std::string_view("new")));
  std::expected<void, FileError> committed = staged->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().kind, FileError::Kind::unwritable);
  EXPECT_NE(committed.error().message.find("\"" + folderTarget.string() + "\" could not be written: "),
            std::string::npos);
  staged = std::unexpected(committed.error());
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"blocklist.index", "taken"}));
  EXPECT_TRUE(fs::exists(folderTarget / "inside"));
}

TEST_F(StagedFileTest, RemovingAFileThatIsGoneIsNoError) {
  ASSERT_TRUE(removeFile(target));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(removeFile(target));

  fs::create_directory(folder / "a folder");
  std::expected<void, FileError> removed = removeFile(folder / "a folder");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, FileError::Kind::unwritable);
  EXPECT_EQ(
      removed.error().message.rfind("The file \"" + (folder / "a folder").string() + "\" could not be removed: ", 0),
      0u);
  EXPECT_TRUE(fs::is_directory(folder / "a folder"));
  EXPECT_TRUE(syncFolder(folder.path()));
  EXPECT_FALSE(syncFolder(folder / "absent"));
}

}  // namespace
}  // namespace corvane
