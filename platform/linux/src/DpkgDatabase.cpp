#include "corvane/platform/linux/DpkgDatabase.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/FileReading.hpp"

namespace corvane {

namespace {

// The largest list or md5sums file read; the biggest real ones are a few MiB.
constexpr std::size_t maxRecordBytes = 64u << 20;

std::uint64_t pathHash(std::string_view path) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (unsigned char c : path) {
    hash ^= c;
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct ::stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::expected<std::string, int> text = readAtMost(fd.get(), maxRecordBytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

template <class F>
void forEachLine(std::string_view text, F&& line) {
  while (!text.empty()) {
    const auto newline = text.find('\n');
    line(text.substr(0, newline));
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
}

struct FolderStamp {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool operator==(const FolderStamp&) const = default;
};

std::optional<FolderStamp> stampOf(const std::filesystem::path& folder) {
  struct ::stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FolderStamp{info.st_dev, info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                     info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

}  // namespace

struct DpkgDatabase::Index {
  std::optional<FolderStamp> stamp;
  std::vector<std::string> packages;
  // (hash of a path, index into packages), sorted.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> paths;
};

DpkgDatabase::DpkgDatabase(std::filesystem::path infoDirectory) : infoDirectory_(std::move(infoDirectory)) {}

std::string_view DpkgDatabase::packageName(std::string_view qualifiedName) {
  return qualifiedName.substr(0, qualifiedName.find(':'));
}

std::shared_ptr<const DpkgDatabase::Index> DpkgDatabase::currentIndex() const {
  const std::optional<FolderStamp> stamp = stampOf(infoDirectory_);
  {
    std::lock_guard lock(mutex_);
    if (index_ && index_->stamp == stamp) return index_;
  }

  // Built outside the lock: two callers meeting a change may both build, and the later wins.
  auto index = std::make_shared<Index>();
  index->stamp = stamp;
  if (stamp) {
    std::vector<std::string> listNames;
    if (DIR* listing = ::opendir(infoDirectory_.c_str())) {
      while (const dirent* item = ::readdir(listing)) {
        const std::string_view name = item->d_name;
        if (name.size() > 5 && name.ends_with(".list")) listNames.emplace_back(name);
      }
      ::closedir(listing);
    }
    std::sort(listNames.begin(), listNames.end());
    for (const std::string& name : listNames) {
      const std::optional<std::string> text = readFile(infoDirectory_ / name);
      if (!text) continue;
      const auto package = static_cast<std::uint32_t>(index->packages.size());
      index->packages.push_back(name.substr(0, name.size() - 5));
      forEachLine(*text, [&](std::string_view line) {
        if (!line.empty() && line.front() == '/') index->paths.emplace_back(pathHash(line), package);
      });
    }
    std::sort(index->paths.begin(), index->paths.end());
    index->paths.erase(std::unique(index->paths.begin(), index->paths.end()), index->paths.end());
    // Kept for the program's life: without the room the growth left, about half of what it took.
    index->paths.shrink_to_fit();
  }

  std::lock_guard lock(mutex_);
  index_ = std::move(index);
  return index_;
}

std::vector<std::string> DpkgDatabase::packagesListing(std::string_view path) const {
  const std::shared_ptr<const Index> index = currentIndex();
  const std::uint64_t hash = pathHash(path);
  auto it =
      std::lower_bound(index->paths.begin(), index->paths.end(), std::pair<std::uint64_t, std::uint32_t>{hash, 0});
  std::vector<std::string> packages;
  for (; it != index->paths.end() && it->first == hash; ++it) packages.push_back(index->packages[it->second]);
  return packages;
}

std::optional<std::string> DpkgDatabase::recordedMD5(std::string_view package, std::string_view path) const {
  // A package name is all dpkg puts in a file name here; anything else would reach outside the folder.
  if (package.empty() || package.find('/') != std::string_view::npos || package.starts_with(".")) return std::nullopt;
  if (!path.starts_with("/")) return std::nullopt;
  const std::optional<std::string> text = readFile(infoDirectory_ / (std::string(package) + ".md5sums"));
  if (!text) return std::nullopt;
  // Each line: 32 hexadecimal digits, two spaces, the path without its leading "/".
  const std::string_view relative = path.substr(1);
  std::optional<std::string> found;
  forEachLine(*text, [&](std::string_view line) {
    if (found || line.size() < 34 || line.substr(32, 2) != "  " || line.substr(34) != relative) return;
    std::string digest = asciiLowercased(line.substr(0, 32));
    if (std::all_of(digest.begin(), digest.end(),
                    [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
      found = std::move(digest);
    }
  });
  return found;
}

}  // namespace corvane
