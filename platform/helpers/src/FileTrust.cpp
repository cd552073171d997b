#include "corvane/platform/helpers/FileTrust.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace corvane::filetrust {

bool isGuarded(const struct ::stat& info, std::uint32_t ownerUID) {
  return info.st_uid == ownerUID && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool foldersAboveAreGuarded(const std::filesystem::path& path, std::uint32_t ownerUID) {
  if (!path.is_absolute()) return false;
  std::filesystem::path folder = path.root_path();
  const std::filesystem::path parent = path.parent_path();
  auto part = parent.begin();
  if (part != parent.end()) ++part;  // the root itself
  while (true) {
    struct ::stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != 0 && info.st_uid != ownerUID) return false;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) return false;
    if (part == parent.end()) return true;
    if (*part == "." || *part == ".." || part->empty()) return false;
    folder /= *part;
    ++part;
  }
}

std::expected<std::string, int> readLinkText(const std::filesystem::path& path) {
  std::vector<char> buffer(4096);
  while (true) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    if (buffer.size() >= (std::size_t{1} << 20)) return std::unexpected(ENAMETOOLONG);
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

std::int64_t nanosecondsOf(const struct ::timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

void Stamp::takeFile(const struct ::stat& info) {
  exists = true;
  device = info.st_dev;
  inode = info.st_ino;
  size = info.st_size;
  owner = info.st_uid;
  mode = info.st_mode;
  modifiedNanoseconds = nanosecondsOf(info.st_mtim);
  changedNanoseconds = nanosecondsOf(info.st_ctim);
}

void Stamp::takeFolder(const struct ::stat& info) {
  folderInode = info.st_ino;
  folderOwner = info.st_uid;
  folderMode = info.st_mode;
}

Stamp Stamp::of(const std::filesystem::path& file) {
  Stamp stamp;
  struct ::stat folder {};
  if (::lstat(file.parent_path().c_str(), &folder) != 0) return stamp;
  stamp.takeFolder(folder);
  struct ::stat info {};
  if (::lstat(file.c_str(), &info) == 0) stamp.takeFile(info);
  return stamp;
}

}  // namespace corvane::filetrust
