#pragma once
// A small real package built with dpkg-deb for one test: a control file and one file under
// usr/share, so dpkg and apt can read and install it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/updateinstall/UpdateInstall.hpp"
#include "corvane/updateinstall/UpdatePackage.hpp"

namespace corvane::testing {

inline std::filesystem::path buildTestPackage(const std::filesystem::path& folder, const std::string& name,
                                              const std::string& version) {
  const std::filesystem::path tree = folder / ("tree-" + name + "-" + version);
  std::filesystem::create_directories(tree / "DEBIAN");
  std::filesystem::create_directories(tree / "usr/share" / name);
  std::ofstream(tree / "DEBIAN/control") << "Package: " << name << "\nVersion: " << version
                                         << "\nArchitecture: all\nMaintainer: Test <test@example.org>\n"
                                         << "Description: a package for update tests\n";
  std::ofstream(tree / "usr/share" / name / "version") << version << "\n";
  const std::filesystem::path deb = folder / (name + "_" + version + "_all.deb");
  auto built = Subprocess::run("/usr/bin/dpkg-deb", {"--root-owner-group", "--build", tree.string(), deb.string()});
  if (!built || !built->succeeded()) ADD_FAILURE() << "dpkg-deb could not build " << deb;
  return deb;
}

// dpkg's records in `admin` (for dpkg-query --admindir) with Corvane at `version` in dpkg's
// `state`, or with no Corvane at all when `version` is empty.
inline void writeDpkgRecords(const std::filesystem::path& admin, const std::string& version,
                             const std::string& state = "install ok installed") {
  std::filesystem::create_directories(admin / "updates");
  std::filesystem::create_directories(admin / "info");
  std::ofstream status(admin / "status");
  if (!version.empty()) {
    status << "Package: corvane\nStatus: " << state << "\nVersion: " << version
           << "\nArchitecture: all\nMaintainer: Test <test@example.org>\nDescription: the installed Corvane\n\n";
  }
}

// The feed item that signs `deb` as it is.
inline UpdateItem itemFor(const std::filesystem::path& deb, const std::string& version, const std::string& url) {
  auto hashed = hashFile(deb, UpdateFeedLimits::maxPackageBytes);
  if (!hashed) ADD_FAILURE() << hashed.error();
  return {version, url, hashed ? hashed->length : 0, hashed ? hashed->sha256 : "", ""};
}

}  // namespace corvane::testing
