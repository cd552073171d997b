#include "corvane/updateinstall/UpdatePackage.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {
namespace {

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string firstLine(const std::string& text) {
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

std::expected<HashedCopy, std::string> copyHashed(int from, int to, std::uint64_t maxLength) {
  std::vector<std::uint8_t> buffer(1 << 20);
  Sha256 hash;
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected("The update package could not be read.");
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > maxLength) return std::unexpected("The update package is larger than the update said.");
    const std::span<const std::uint8_t> chunk(buffer.data(), static_cast<std::size_t>(n));
    hash.update(chunk);
    if (to >= 0 && !writeAll(to, chunk.data(), chunk.size())) {
      return std::unexpected("The update package could not be copied.");
    }
  }
  return HashedCopy{total, sha256Hex(hash.finish())};
}

std::expected<HashedCopy, std::string> hashFile(const std::filesystem::path& file, std::uint64_t maxLength) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected("The update package could not be opened.");
  auto result = copyHashed(fd, -1, maxLength);
  ::close(fd);
  return result;
}

std::expected<PackageFields, std::string> readPackageFields(const std::filesystem::path& deb,
                                                            const std::filesystem::path& dpkgDeb) {
  SubprocessOptions options;
  options.timeLimit = std::chrono::seconds(60);
  auto field = [&](const char* name) -> std::expected<std::string, std::string> {
    auto ran = Subprocess::run(dpkgDeb, {"--field", deb.string(), name}, options);
    if (!ran) return std::unexpected(ran.error().message);
    if (!ran->succeeded()) return std::unexpected("The update package is not a package this system can install.");
    return firstLine(ran->output);
  };
  auto package = field("Package");
  if (!package) return std::unexpected(package.error());
  auto version = field("Version");
  if (!version) return std::unexpected(version.error());
  return PackageFields{*package, *version};
}

std::expected<void, std::string> checkPackage(const std::filesystem::path& deb, const HashedCopy& copy,
                                              const UpdateItem& item, const UpdateSigningKey& key,
                                              const std::filesystem::path& dpkgDeb) {
  if (!itemSignatureChecks(item, key)) {
    return std::unexpected("The update " + item.version + " is not signed with Corvane's signing key.");
  }
  if (copy.length != item.length) {
    return std::unexpected("The update package is " + std::to_string(copy.length) + " bytes, not the " +
                           std::to_string(item.length) + " bytes that were signed: the download is incomplete.");
  }
  if (copy.sha256 != item.sha256) {
    return std::unexpected("The update package's digest does not match the signed digest, so it was not installed.");
  }
  auto fields = readPackageFields(deb, dpkgDeb);
  if (!fields) return std::unexpected(fields.error());
  if (fields->package != updatePackageName) {
    return std::unexpected("The update package installs \"" + fields->package + "\", not Corvane.");
  }
  if (fields->version != item.version) {
    return std::unexpected("The update package holds version " + fields->version + ", not the signed " + item.version +
                           ".");
  }
  return {};
}

}  // namespace corvane
