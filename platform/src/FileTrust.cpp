#include "corvane/platform/FileTrust.hpp"

#include <unistd.h>

#include <cerrno>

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

std::optional<std::string> readAtMost(int fd, std::size_t limit) {
  std::string text;
  char chunk[16384];
  while (true) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return text;
    text.append(chunk, static_cast<std::size_t>(got));
    if (text.size() > limit) return std::nullopt;
  }
}

}  // namespace corvane::filetrust
