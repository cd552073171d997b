#pragma once
// Checking a downloaded update package against the feed item it was signed for: the item's
// statement signature, the exact size, the SHA-256 digest, and the package's own name and version
// as dpkg-deb reads them. The user's process checks after the download; the install program checks
// again, as root, on its own copy.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/updateinstall/UpdateFeed.hpp"

namespace corvane {

struct PackageFields {
  std::string package;
  std::string version;
};

struct HashedCopy {
  std::uint64_t length = 0;
  std::string sha256;
};

// Reads `from` to its end into `to` (both open descriptors), hashing as it goes; more than
// `maxLength` bytes is refused before they are written.
std::expected<HashedCopy, std::string> copyHashed(int from, int to, std::uint64_t maxLength);
// The size and digest of a file, read once.
std::expected<HashedCopy, std::string> hashFile(const std::filesystem::path& file, std::uint64_t maxLength);

// The Package and Version fields, through dpkg-deb with a fixed argument vector.
std::expected<PackageFields, std::string> readPackageFields(const std::filesystem::path& deb,
                                                            const std::filesystem::path& dpkgDeb = "/usr/bin/dpkg-deb");

// Size and digest already known (`copy`): the rest of the checks on `deb`.
std::expected<void, std::string> checkPackage(const std::filesystem::path& deb, const HashedCopy& copy,
                                              const UpdateItem& item, const UpdateSigningKey& key,
                                              const std::filesystem::path& dpkgDeb = "/usr/bin/dpkg-deb");

}  // namespace corvane
