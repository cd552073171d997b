// Installing the application's blocklist index file: checks, atomic replacement, the digest file,
// the size limit, and what is found in the folder at start.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/shared/blocklist/BlocklistIndexInstaller.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using InstallError = BlocklistIndexInstaller::InstallError;
using Bytes = std::vector<std::uint8_t>;

class Folder {
 public:
  explicit Folder(const std::string& base = ::testing::TempDir()) {
    std::string pattern = base + (base.ends_with('/') ? "" : "/") + "corvane-blocklist-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed under " << base;
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A received handle: an anonymous in-memory file, so nothing of it reaches the disk.
class Source {
 public:
  explicit Source(const Bytes& bytes = {}) : fd_(::memfd_create("blocklist-source", MFD_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~Source() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

Bytes indexBytes(const std::vector<std::string>& names) {
  std::vector<std::uint64_t> hashes;
  for (const auto& name : names) hashes.push_back(BlocklistIndex::hash(name));
  std::sort(hashes.begin(), hashes.end());
  return BlocklistIndex::make(hashes);
}

std::string sha256Of(const Bytes& bytes) { return hexLower(Sha256::of(std::span<const std::uint8_t>(bytes))); }

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void writeTo(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool hasIncomingFile(const fs::path& directory) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(directory, ignored)) {
    if (entry.path().filename().string().starts_with(BlocklistIndexInstaller::incomingPrefix)) return true;
  }
  return false;
}

mode_t modeOf(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

std::expected<BlocklistIndex, InstallError> install(const Bytes& bytes, const std::string& sha256,
                                                    const fs::path& directory) {
  Source source(bytes);
  return BlocklistIndexInstaller::install(source.fd(), sha256, directory);
}

const Bytes& previousIndex() {
  static const Bytes bytes = indexBytes({"old.example", "older.example", "oldest.example"});
  return bytes;
}

// A folder holding a good installed index and its digest, to check that refusals keep both.
struct Installed {
  Folder folder;
  fs::path dir = folder.path() / "group";
  Installed() { EXPECT_TRUE(install(previousIndex(), sha256Of(previousIndex()), dir).has_value()); }

  void expectUnchanged(const std::string& what) const {
    EXPECT_EQ(contents(dir / "blocklist.index"), asText(previousIndex())) << what;
    EXPECT_EQ(BlocklistIndexInstaller::storedDigest(dir), sha256Of(previousIndex())) << what;
    EXPECT_EQ(BlocklistIndexInstaller::loadInstalled(dir).count(), 3u) << what;
    EXPECT_FALSE(hasIncomingFile(dir)) << what;
  }
};

TEST(BlocklistIndexInstaller, InstallsTheIndexAndItsDigestPrivately) {
  std::vector<std::string> names;
  for (int i = 0; i < 300'000; ++i) names.push_back("tracker" + std::to_string(i) + ".example");
  const Bytes bytes = indexBytes(names);  // more than one chunk, and not a whole number of them
  ASSERT_GT(bytes.size(), 2 * BlocklistIndexInstaller::chunkSize);
  const std::string digest = sha256Of(bytes);

  Folder folder;
  const fs::path dir = folder.path() / "new" / "group";  // made on the way
  Source source(bytes);
  ASSERT_EQ(::lseek(source.fd(), 0, SEEK_END), static_cast<off_t>(bytes.size()));  // read from the start anyway
  const auto index = BlocklistIndexInstaller::install(source.fd(), upper(digest), dir);

  ASSERT_TRUE(index.has_value()) << installErrorName(index.error());
  EXPECT_EQ(index->count(), 300'000u);
  EXPECT_TRUE(index->contains("cdn.tracker299999.example"));
  EXPECT_FALSE(index->contains("tracker300000.example"));
  EXPECT_EQ(asText(Bytes(index->data().begin(), index->data().end())), asText(bytes));

  EXPECT_EQ(contents(dir / "blocklist.index"), asText(bytes));
  EXPECT_EQ(contents(dir / "blocklist.index.sha256"), digest);  // lower case, no line end
  EXPECT_EQ(BlocklistIndexInstaller::storedDigest(dir), digest);
  EXPECT_EQ(modeOf(dir / "blocklist.index"), 0600u);
  EXPECT_EQ(modeOf(dir / "blocklist.index.sha256"), 0600u);
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_FALSE(hasIncomingFile(dir));
  EXPECT_EQ(BlocklistIndexInstaller::loadInstalled(dir).count(), 300'000u);
  EXPECT_NE(::fcntl(source.fd(), F_GETFD), -1) << "the received handle must stay open";
}

TEST(BlocklistIndexInstaller, RefusesBadFilesAndKeepsThePreviousIndex) {
  const Bytes good = indexBytes({"new.example", "newer.example"});
  Bytes wrongMagic = good;
  wrongMagic[0] = 'X';
  Bytes version2 = good;
  version2[4] = 2;
  Bytes longerThanItsCount = indexBytes({"a.example", "b.example", "c.example"});
  longerThanItsCount.resize(longerThanItsCount.size() + 8, 0xFF);  // count 3, 16 + 32 bytes
  Bytes shorterThanItsCount = indexBytes({"a.example", "b.example", "c.example"});
  shorterThanItsCount.resize(shorterThanItsCount.size() - 1);
  const Bytes unsorted = BlocklistIndex::make(std::vector<std::uint64_t>{2, 1});
  const Bytes duplicate = BlocklistIndex::make(std::vector<std::uint64_t>{7, 7});

  struct Case {
    const char* what;
    Bytes bytes;
    std::string digest;
    InstallError error;
  };
  const Case cases[] = {
      {"digest of other bytes", good, sha256Of(wrongMagic), InstallError::digestMismatch},
      {"digest not hex", good, "not a digest", InstallError::digestMismatch},
      {"wrong magic", wrongMagic, sha256Of(wrongMagic), InstallError::invalidIndex},
      {"version 2", version2, sha256Of(version2), InstallError::invalidIndex},
      {"longer than its count", longerThanItsCount, sha256Of(longerThanItsCount), InstallError::invalidIndex},
      {"shorter than its count", shorterThanItsCount, sha256Of(shorterThanItsCount), InstallError::invalidIndex},
      {"descending", unsorted, sha256Of(unsorted), InstallError::invalidIndex},
      {"equal neighbours", duplicate, sha256Of(duplicate), InstallError::invalidIndex},
      {"empty file", {}, sha256Of({}), InstallError::invalidIndex},
  };
  for (const auto& c : cases) {
    Installed installed;
    const auto result = install(c.bytes, c.digest, installed.dir);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(installErrorName(result.error()), installErrorName(c.error)) << c.what;
    installed.expectUnchanged(c.what);
  }
}

TEST(BlocklistIndexInstaller, HandleThatCannotBeReadIsAReadError) {
  const Bytes good = indexBytes({"new.example"});
  Installed installed;
  {
    const fs::path file = installed.folder.path() / "write-only";
    writeTo(file, asText(good));
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(BlocklistIndexInstaller::install(fd, sha256Of(good), installed.dir).error(), InstallError::read);
    ::close(fd);
  }
  {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);  // cannot be positioned at its start
    ASSERT_EQ(::write(pipeFds[1], good.data(), good.size()), static_cast<ssize_t>(good.size()));
    EXPECT_EQ(BlocklistIndexInstaller::install(pipeFds[0], sha256Of(good), installed.dir).error(), InstallError::read);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
  }
  installed.expectUnchanged("unreadable handle");
}

TEST(BlocklistIndexInstaller, FolderThatCannotHoldTheCopyIsAWriteError) {
  Folder folder;
  writeTo(folder.path() / "plain-file", "x");
  const Bytes good = indexBytes({"new.example"});
  const auto result = install(good, sha256Of(good), folder.path() / "plain-file" / "group");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), InstallError::write);
}

// The digest file must never describe another index than the installed one: it is removed before
// the index is replaced, so a failure from there on leaves no digest rather than a stale one.
TEST(BlocklistIndexInstaller, FailedRenameLeavesNoDigestRatherThanAStaleOne) {
  Folder folder;
  const fs::path dir = folder.path();
  fs::create_directories(dir / "blocklist.index" / "in-the-way");  // rename over it fails
  writeTo(dir / "blocklist.index.sha256", sha256Of(previousIndex()));

  const Bytes good = indexBytes({"new.example"});
  const auto result = install(good, sha256Of(good), dir);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), InstallError::write);
  EXPECT_FALSE(fs::exists(dir / "blocklist.index.sha256"));
  EXPECT_EQ(BlocklistIndexInstaller::storedDigest(dir), std::nullopt);
  EXPECT_TRUE(fs::is_directory(dir / "blocklist.index"));
  EXPECT_FALSE(hasIncomingFile(dir));
}

TEST(BlocklistIndexInstaller, DigestFileThatCannotBeRemovedStopsTheInstall) {
  Installed installed;
  fs::remove(installed.dir / "blocklist.index.sha256");
  fs::create_directories(installed.dir / "blocklist.index.sha256" / "in-the-way");

  const Bytes good = indexBytes({"new.example"});
  const auto result = install(good, sha256Of(good), installed.dir);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), InstallError::write);
  EXPECT_EQ(contents(installed.dir / "blocklist.index"), asText(previousIndex()));
  EXPECT_FALSE(hasIncomingFile(installed.dir));
}

TEST(BlocklistIndexInstaller, ReplacedIndexStaysReadableForItsHolders) {
  Folder folder;
  const Bytes first = indexBytes({"first.example", "one.example"});
  const Bytes second = indexBytes({"second.example"});
  const auto held = install(first, sha256Of(first), folder.path());
  ASSERT_TRUE(held.has_value());
  const BlocklistIndex copy = *held;

  const auto replacement = install(second, sha256Of(second), folder.path());
  ASSERT_TRUE(replacement.has_value());

  for (const BlocklistIndex& old : {*held, copy}) {
    EXPECT_EQ(old.count(), 2u);
    EXPECT_TRUE(old.contains("www.first.example"));
    EXPECT_FALSE(old.contains("second.example"));
    EXPECT_EQ(asText(Bytes(old.data().begin(), old.data().end())), asText(first));
  }
  EXPECT_TRUE(replacement->contains("second.example"));
  EXPECT_FALSE(replacement->contains("first.example"));
  EXPECT_EQ(BlocklistIndexInstaller::loadInstalled(folder.path()).count(), 1u);
  EXPECT_EQ(BlocklistIndexInstaller::storedDigest(folder.path()), sha256Of(second));
}

// The size limit is met with sparse in-memory files; the copy goes to a memory-backed folder when
// there is one, so half a gigabyte never reaches the disk.
class BlocklistIndexSizeLimit : public ::testing::Test {
 protected:
  static std::string base() {
    std::error_code ignored;
    return fs::is_directory("/dev/shm", ignored) && ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : ::testing::TempDir();
  }

  // A handle of `size` bytes, all zero except a header claiming the largest table that fits.
  static int sparseSource(std::uint64_t size) {
    const int fd = ::memfd_create("blocklist-large", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    const Bytes header = BlocklistIndex::make({});
    Bytes claimed = header;
    const std::uint32_t count = (BlocklistIndexInstaller::maximumSize - BlocklistIndex::headerSize) / 8;
    for (int b = 0; b < 4; ++b) claimed[8 + b] = static_cast<std::uint8_t>(count >> (8 * b));
    EXPECT_EQ(::pwrite(fd, claimed.data(), claimed.size(), 0), static_cast<ssize_t>(claimed.size()));
    return fd;
  }

  static std::string sha256OfHandle(int fd) {
    Sha256 digest;
    Bytes chunk(BlocklistIndexInstaller::chunkSize);
    off_t offset = 0;
    for (;;) {
      const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), offset);
      if (n <= 0) break;
      digest.update(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)));
      offset += n;
    }
    return hexLower(digest.finish());
  }

  Folder folder{base()};
};

TEST_F(BlocklistIndexSizeLimit, ExactlyTheLimitIsReadInFull) {
  ASSERT_EQ(BlocklistIndexInstaller::maximumSize, 536'870'912u);
  const int fd = sparseSource(BlocklistIndexInstaller::maximumSize);
  // The digest matches and the length is exact, so only the all-zero table is left to refuse:
  // every byte was read and nothing was refused for its size.
  const auto result = BlocklistIndexInstaller::install(fd, sha256OfHandle(fd), folder.path());
  ::close(fd);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), InstallError::invalidIndex);
  EXPECT_FALSE(hasIncomingFile(folder.path()));
}

TEST_F(BlocklistIndexSizeLimit, OneByteMoreIsTooLarge) {
  ASSERT_TRUE(install(previousIndex(), sha256Of(previousIndex()), folder.path()).has_value());
  const int fd = sparseSource(BlocklistIndexInstaller::maximumSize + 1);
  const auto result = BlocklistIndexInstaller::install(fd, std::string(64, '0'), folder.path());
  ::close(fd);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), InstallError::tooLarge);
  EXPECT_FALSE(hasIncomingFile(folder.path()));
  EXPECT_EQ(contents(folder.path() / "blocklist.index"), asText(previousIndex()));
  EXPECT_EQ(BlocklistIndexInstaller::storedDigest(folder.path()), sha256Of(previousIndex()));
}

TEST(BlocklistIndexInstallerLoad, GivesTheEmptyIndexForAnythingButAGoodFile) {
  Bytes longer = indexBytes({"a.example", "b.example", "c.example"});
  longer.resize(longer.size() + 8, 0xFF);  // accepted here, unlike on install
  struct Case {
    const char* what;
    std::optional<Bytes> file;
    std::size_t count;
  };
  const Case cases[] = {
      {"no file", std::nullopt, 0},
      {"good file", indexBytes({"a.example", "b.example"}), 2},
      {"longer than its count", longer, 3},
      {"unsorted", BlocklistIndex::make(std::vector<std::uint64_t>{9, 3}), 0},
      {"foreign bytes", Bytes{'h', 'e', 'l', 'l', 'o'}, 0},
      {"empty", Bytes{}, 0},
  };
  for (const auto& c : cases) {
    Folder folder;
    if (c.file) writeTo(folder.path() / "blocklist.index", asText(*c.file));
    EXPECT_EQ(BlocklistIndexInstaller::loadInstalled(folder.path()).count(), c.count) << c.what;
  }
  Folder folder;
  fs::create_directories(folder.path() / "blocklist.index");
  EXPECT_EQ(BlocklistIndexInstaller::loadInstalled(folder.path()).count(), 0u);
  EXPECT_EQ(BlocklistIndexInstaller::loadInstalled(folder.path() / "missing").count(), 0u);
}

TEST(BlocklistIndexInstallerDigest, IsTheTrimmedTextOrNone) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::optional<std::string> digest;
  };
  const Case cases[] = {
      {"no file", std::nullopt, std::nullopt},
      {"plain", "abc123", "abc123"},
      {"white space and line ends", " \tABC123\r\n", "ABC123"},
      {"blank", " \n\t", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    Folder folder;
    if (c.file) writeTo(folder.path() / "blocklist.index.sha256", *c.file);
    EXPECT_EQ(BlocklistIndexInstaller::storedDigest(folder.path()), c.digest) << c.what;
  }
}

TEST(BlocklistIndexInstallError, NamesAreTheCaseNames) {
  EXPECT_EQ(installErrorName(InstallError::read), "read");
  EXPECT_EQ(installErrorName(InstallError::write), "write");
  EXPECT_EQ(installErrorName(InstallError::digestMismatch), "digestMismatch");
  EXPECT_EQ(installErrorName(InstallError::invalidIndex), "invalidIndex");
  EXPECT_EQ(installErrorName(InstallError::tooLarge), "tooLarge");
}

}  // namespace
}  // namespace corvane
