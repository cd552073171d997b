#include "corvane/platform/linux/DpkgStatus.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.hpp"

namespace corvane {
namespace {

// A record of `package` with the given state and version, and a neighbour on either side.
std::string statusWith(const std::string& package, const std::string& state, const std::string& version) {
  return "Package: corvane-extra\nStatus: install ok installed\nVersion: 9.9\n\n"
         "Package: " +
         package + "\nStatus: " + state + "\nPriority: optional\nDescription: one\n more lines\n Version: 7.7\n" +
         (version.empty() ? "" : "Version: " + version + "\n") + "\nPackage: libcorvane\nVersion: 8.8\n";
}

TEST(DpkgStatus, GivesTheVersionOnlyOfAnInstalledRecordOfThatPackage) {
  testing::TempFolder folder;
  const auto status = folder / "status";
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> version;
  };
  const std::vector<Case> cases{
      {"installed", statusWith("corvane", "install ok installed", "1.4.0"), "1.4.0"},
      {"held, installed", statusWith("corvane", "hold ok installed", "1.4.0-2"), "1.4.0-2"},
      {"an upgrade midway", statusWith("corvane", "install ok unpacked", "1.5.0"), std::nullopt},
      {"configuring", statusWith("corvane", "install ok half-configured", "1.5.0"), std::nullopt},
      {"removed, its configuration kept", statusWith("corvane", "deinstall ok config-files", "1.4.0"), std::nullopt},
      {"another package only", statusWith("corvane-tools", "install ok installed", "1.4.0"), std::nullopt},
      {"no version", statusWith("corvane", "install ok installed", ""), std::nullopt},
      {"the last record, no blank line after",
       "Package: other\nVersion: 1\n\nPackage: corvane\nStatus: install ok installed\nVersion: 2.0", "2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(status, std::ios::trunc) << c.text;
    EXPECT_EQ(dpkgInstalledVersion(status, "corvane"), c.version);
  }
  EXPECT_EQ(dpkgInstalledVersion(folder / "missing", "corvane"), std::nullopt);
}

}  // namespace
}  // namespace corvane
