#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "TempFolder.hpp"
#include "corvane/platform/linux/ComputerName.hpp"

namespace corvane {
namespace {

TEST(ComputerName, IsTheStaticHostNameWithoutCommentsAndSpace) {
  testing::TempFolder folder;
  const auto file = folder.path() / "hostname";
  struct Case {
    std::string text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"anns-laptop\n", "anns-laptop"},
      {"  anns-laptop \t\r\n", "anns-laptop"},
      {"# set by the installer\n\nbuild-7\nsecond\n", "build-7"},
      {"no-line-feed", "no-line-feed"},
      {"", std::nullopt},
      {"\n   \n# only a comment\n", std::nullopt},
  };
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::trunc) << c.text;
    EXPECT_EQ(staticHostName(file), c.name) << c.text;
    if (c.name) {
      EXPECT_EQ(computerName(file), *c.name) << c.text;
    }
  }
}

TEST(ComputerName, WithoutAStaticNameIsTheProcesssHostName) {
  testing::TempFolder folder;
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(staticHostName(folder.path() / "missing"), std::nullopt);
  EXPECT_EQ(computerName(folder.path() / "missing"), std::string(host));
  std::ofstream(folder.path() / "empty") << "# nothing here\n";
  EXPECT_EQ(computerName(folder.path() / "empty"), std::string(host));
}

}  // namespace
}  // namespace corvane
