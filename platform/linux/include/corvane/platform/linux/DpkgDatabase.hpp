#pragma once
// What dpkg recorded about the files it installed: which package lists a path (<package>.list)
// and the MD5 of its content (<package>.md5sums), both in dpkg's info folder.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class DpkgDatabase {
 public:
  // Usually /var/lib/dpkg/info.
  explicit DpkgDatabase(std::filesystem::path infoDirectory);

  // The packages whose file list holds `path` (absolute, as dpkg writes it), named as dpkg names
  // their files ("coreutils", "libc-bin", "libssl3:amd64"). The index keeps 64-bit hashes of the
  // paths, not the paths (the lists hold some 150 000 of them), so on a hash collision a package
  // may be named that does not list the path; recordedMD5 settles it. The index is built on first
  // use and again whenever the folder changed (dpkg replaces a list by renaming a new one).
  std::vector<std::string> packagesListing(std::string_view path) const;

  // The MD5 (lower-case hexadecimal) the package recorded for `path`, if its md5sums lists it.
  std::optional<std::string> recordedMD5(std::string_view package, std::string_view path) const;

  // The package's name without its architecture qualifier ("libssl3:amd64" gives "libssl3").
  static std::string_view packageName(std::string_view qualifiedName);

  const std::filesystem::path& infoDirectory() const { return infoDirectory_; }

 private:
  struct Index;
  std::shared_ptr<const Index> currentIndex() const;

  std::filesystem::path infoDirectory_;
  mutable std::mutex mutex_;
  mutable std::shared_ptr<const Index> index_;
};

}  // namespace corvane
