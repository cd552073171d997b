#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "TempFolder.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/shared/guard/GuardConfigFile.hpp"

namespace corvane {
namespace {

TEST(GuardConfigFileTest, MissingGivesMonitorAndASavedCopyReadsBack) {
  testing::TempFolder folder;
  GuardConfigFile file(folder.path() / "guard-config.json", Logger("quillot.corvane.guard", "test"));
  EXPECT_EQ(file.load(Date{0}), GuardConfig{});
  GuardConfig config{GuardMode::lockdown,
                     {GuardRule{Uuid::random(), GuardRule::Kind::teamID, "TEAM1", std::nullopt,
                                GuardRule::Action::allow, std::nullopt, true, Date{10}}}};
  ASSERT_TRUE(file.save(config, Date{0}).has_value());
  EXPECT_EQ(file.load(Date{0}), config);
  struct ::stat info {};
  ASSERT_EQ(::stat(file.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(GuardConfigFileTest, AnUnreadableCopyIsMovedAsideNotReplaced) {
  testing::TempFolder folder;
  const auto path = folder.path() / "guard-config.json";
  ASSERT_TRUE(writeFileAtomically(path, R"({"mode":"strict"})", 0600).has_value());
  GuardConfigFile file(path, Logger("quillot.corvane.guard", "test"));
  EXPECT_EQ(file.load(Date{0}), GuardConfig{});
  EXPECT_FALSE(std::filesystem::exists(path));
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    if (entry.path().filename().string().starts_with("guard-config.json.unreadable-")) {
      ++aside;
      EXPECT_EQ(readFile(entry.path()).value_or(""), R"({"mode":"strict"})");
    }
  }
  EXPECT_EQ(aside, 1);
  ASSERT_TRUE(file.save(GuardConfig{GuardMode::protect, {}}, Date{0}).has_value());
  EXPECT_EQ(file.load(Date{0}).mode, GuardMode::protect);
}

}  // namespace
}  // namespace corvane
