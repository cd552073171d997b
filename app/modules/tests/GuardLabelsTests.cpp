// The names and desktop entries the application gives launched programs: by the paths' text alone, and
// by the desktop entries that stand for them.

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.hpp"
#include "corvane/app/modules/GuardLabels.hpp"
#include "corvane/app/modules/ProcessGuardCenter.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"

namespace corvane {
namespace {

ExecInfo execAt(std::string path) {
  ExecInfo exec;
  exec.path = std::move(path);
  return exec;
}

struct NameCase {
  const char* path;
  std::optional<std::string> entry;
  const char* name;
};

class GuardLabelsByPath : public ::testing::TestWithParam<NameCase> {};

TEST_P(GuardLabelsByPath, NamesTheProgramByItsFileAndNoFolderStandsForIt) {
  const NameCase& c = GetParam();
  EXPECT_EQ(guardDesktopEntryPath(execAt(c.path), nullptr), c.entry) << c.path;
  EXPECT_EQ(guardDisplayName(execAt(c.path), nullptr), c.name) << c.path;
}

INSTANTIATE_TEST_SUITE_P(Paths, GuardLabelsByPath,
                         ::testing::Values(NameCase{"/usr/bin/zip", std::nullopt, "zip"},
                                           NameCase{"/usr/local/bin/tool", std::nullopt, "tool"},
                                           // A folder named like another platform's application folder names nothing.
                                           NameCase{"/home/u/Firefox.app/evil", std::nullopt, "evil"},
                                           NameCase{"/opt/A.app/lib/B.app/bin/B", std::nullopt, "B"},
                                           NameCase{"/tmp/.x/update", std::nullopt, "update"},
                                           // A right-to-left override cannot reorder the name shown.
                                           NameCase{"/tmp/gpj\u202Eexe", std::nullopt, "gpj\\u202Eexe"},
                                           NameCase{"/tmp/two\nlines", std::nullopt, "two\\nlines"}));

class GuardLabelsByEntry : public ::testing::Test {
 protected:
  GuardLabelsByEntry() {
    std::filesystem::create_directories(folder / "share/applications");
    std::ofstream(folder / "share/applications/code.desktop")
        << "[Desktop Entry]\nType=Application\nName=Visual Studio Code\nExec=/usr/share/code/code %F\n";
    DesktopEntryIndex::Settings settings;
    settings.dataDirectories = {folder / "share"};
    entries = std::make_unique<DesktopEntryIndex>(settings);
  }
  testing::TempFolder folder;
  std::unique_ptr<DesktopEntryIndex> entries;
};

TEST_F(GuardLabelsByEntry, AProgramWithAnEntryIsNamedByItAndItStandsForIt) {
  const ExecInfo code = execAt("/usr/share/code/code");
  EXPECT_EQ(guardDisplayName(code, entries.get()), "Visual Studio Code");
  EXPECT_EQ(guardDesktopEntryPath(code, entries.get()), (folder / "share/applications/code.desktop").string());
  EXPECT_EQ(guardDisplayName(execAt("/usr/bin/zip"), entries.get()), "zip") << "no entry: the file name";
}

TEST(GuardLabels, TheProposedRuleIsLabelledWithTheProgramsName) {
  ExecInfo exec = execAt("/opt/Viewer.app/bin/viewer");
  exec.cdhash = std::string(64, 'a');
  exec.category = SigningCategory::localSigning;
  const GuardRule rule = guardProposedRule(exec, GuardRule::Action::block, Date{5}, nullptr);
  EXPECT_EQ(rule.kind, GuardRule::Kind::cdhash);
  EXPECT_EQ(rule.label, "viewer") << "named by its file, not by the folder around it";
  EXPECT_EQ(rule.action, GuardRule::Action::block);
  EXPECT_TRUE(rule.enabled);
}

TEST(GuardLabels, TheBlockedNoticeNamesTheProgramAndItsPathEscaped) {
  GuardEvent event;
  event.id = Uuid::random();
  event.exec = execAt("/opt/A.app/lib/B.app/bin/B\u202Etxt");
  event.allowed = false;
  event.reason = GuardDecisionReason::blockRule;
  const auto notice = blockedLaunchNotice({event}, nullptr);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title.toStdString(), "Blocked B\\u202Etxt");
  EXPECT_EQ(notice->body.toStdString(), "Blocked by your rule. /opt/A.app/lib/B.app/bin/B\\u202Etxt");
}

}  // namespace
}  // namespace corvane
