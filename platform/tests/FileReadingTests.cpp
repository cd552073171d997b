#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "TempFolder.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/FileReading.hpp"

namespace corvane {
namespace {

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(FileReading, ReadsAFileUpToItsLimitAndRefusesOrCutsALongerOne) {
  testing::TempFolder folder;
  const auto file = folder / "file";
  struct Case {
    std::size_t size;
    std::size_t limit;
    Overlong overlong;
    std::optional<std::size_t> read;  // none: refused with EFBIG
  };
  const Case cases[] = {
      {0, 0, Overlong::refused, 0},
      {10, 10, Overlong::refused, 10},
      {11, 10, Overlong::refused, std::nullopt},
      {11, 10, Overlong::cut, 10},
      {1, 0, Overlong::refused, std::nullopt},
      {1, 0, Overlong::cut, 0},
      // Longer than one chunk of the reader, on both sides of the limit.
      {200'000, 200'000, Overlong::refused, 200'000},
      {200'001, 200'000, Overlong::refused, std::nullopt},
      {300'000, 200'000, Overlong::cut, 200'000},
      {300'000, anyLength, Overlong::refused, 300'000},
      // Large enough for its buffer to be asked for huge pages, read whole or cut.
      {5'000'000, anyLength, Overlong::refused, 5'000'000},
      {6'000'000, 5'000'000, Overlong::cut, 5'000'000},
  };
  for (const Case& c : cases) {
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    write(file, bytes);
    const std::expected<std::string, int> text = readAtMost(file, c.limit, c.overlong);
    SCOPED_TRACE("size " + std::to_string(c.size) + ", limit " + std::to_string(c.limit));
    if (c.read) {
      ASSERT_TRUE(text.has_value()) << text.error();
      EXPECT_EQ(*text, bytes.substr(0, *c.read));
    } else {
      ASSERT_FALSE(text.has_value());
      EXPECT_EQ(text.error(), EFBIG);
    }
  }
}

TEST(FileReading, ReadsFromWhereAnOpenFileStands) {
  testing::TempFolder folder;
  write(folder / "file", "header;body");
  const FileDescriptor fd(::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  ASSERT_EQ(::lseek(fd.get(), 7, SEEK_SET), 7);
  EXPECT_EQ(readAtMost(fd.get(), 4), "body");
}

TEST(FileReading, TellsWhyAFileCannotBeRead) {
  testing::TempFolder folder;
  const std::expected<std::string, int> missing = readAtMost(folder / "missing", 100);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), ENOENT);
  const std::expected<std::string, int> aFolder = readAtMost(folder.path(), 100);
  ASSERT_FALSE(aFolder.has_value());
  EXPECT_EQ(aFolder.error(), EISDIR);
  EXPECT_FALSE(readAtMost(-1, 100).has_value());
}

TEST(FileReading, AFifoInAFilesPlaceDoesNotHangTheReader) {
  testing::TempFolder folder;
  const auto fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No writer: a blocking open would wait for one forever.
  const std::expected<std::string, int> text = readAtMost(fifo, 100);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, "");
}

}  // namespace
}  // namespace corvane
