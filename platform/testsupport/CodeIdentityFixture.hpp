#pragma once
// Files for tests of code identity: executables copied into a test's folder, a manifest folder
// and a fake dpkg database beside them, and the digests a test checks against.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TempFolder.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"

namespace corvane::testing {

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) ADD_FAILURE() << "could not write " << path;
}

inline std::string sha256Of(const std::filesystem::path& path) { return hexLower(Sha256::of(readBytes(path))); }

inline std::string md5Of(const std::filesystem::path& path) {
  const std::string bytes = readBytes(path);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
  return hexLower(std::span(digest.data(), length));
}

// The program the copies are made of: a small one that waits, so it can be run as a child.
inline const std::filesystem::path& sleepProgram() {
  static const std::filesystem::path path = std::filesystem::canonical("/bin/sleep");
  return path;
}

class CodeIdentityFixture {
 public:
  CodeIdentityFixture() {
    std::filesystem::create_directories(bin());
    std::filesystem::create_directories(manifests());
    std::filesystem::create_directories(dpkgInfo());
    // Made with the test's umask; the checks want folders only their owner can write to.
    for (const auto& folder : {folder_.path(), bin(), manifests(), manifests().parent_path(), dpkgInfo()}) {
      ::chmod(folder.c_str(), 0755);
    }
  }

  std::filesystem::path bin() const { return folder_ / "bin"; }
  std::filesystem::path manifests() const { return folder_ / "etc" / "identities.d"; }
  std::filesystem::path dpkgInfo() const { return folder_ / "dpkg" / "info"; }
  const std::filesystem::path& root() const { return folder_.path(); }

  // A copy of the sleep program, executable; `extra` bytes appended make it another program.
  std::filesystem::path copyProgram(const std::string& name, const std::string& extra = "") const {
    const std::filesystem::path path = bin() / name;
    writeBytes(path, readBytes(sleepProgram()) + extra);
    ::chmod(path.c_str(), 0755);
    return path;
  }

  void writeManifest(const std::string& name, const std::string& json) const {
    const std::filesystem::path path = manifests() / name;
    writeBytes(path, json);
    ::chmod(path.c_str(), 0644);
  }

  // Records `file` as installed by `package` with the given MD5 (the file's own when empty).
  void recordPackage(const std::string& package, const std::filesystem::path& file, std::string md5 = "") const {
    if (md5.empty()) md5 = md5Of(file);
    std::ofstream(dpkgInfo() / (package + ".list"), std::ios::app) << "/.\n"
                                                                   << file.parent_path().string() << "\n"
                                                                   << file.string() << "\n";
    std::ofstream(dpkgInfo() / (package + ".md5sums"), std::ios::app) << md5 << "  " << file.string().substr(1) << "\n";
  }

  ProcCodeIdentitySource::Settings settings(std::uint32_t owner = ::geteuid()) const {
    ProcCodeIdentitySource::Settings settings;
    settings.manifestDirectory = manifests();
    settings.dpkgInfoDirectory = dpkgInfo();
    settings.expectedOwnerUID = owner;
    return settings;
  }

 private:
  TempFolder folder_;
};

}  // namespace corvane::testing
