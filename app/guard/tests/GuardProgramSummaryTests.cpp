// The launch list's grouping and timeline split: summaries per program, groups per application
// (desktop entries only: no folder name groups), sections, orders and the anchor.

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.hpp"
#include "corvane/app/guard/GuardProgramSummary.hpp"
#include "corvane/app/guard/GuardSectionTexts.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"

namespace corvane {
namespace {

GuardEvent launch(std::string path, double time, bool allowed = true, bool platform = false) {
  GuardEvent event;
  event.id = Uuid::random();
  event.time = Date{time};
  event.exec.path = std::move(path);
  event.exec.isPlatform = platform;
  event.allowed = allowed;
  return event;
}

std::vector<std::string> groupIds(const GuardSectionGroups& section) {
  std::vector<std::string> ids;
  for (const GuardAppGroup& group : section.groups) ids.push_back(group.id);
  return ids;
}

TEST(GuardProgramSummary, AProgramStartedThreeTimesOnceBlockedIsOneSummaryInBlocked) {
  const std::vector<GuardEvent> events{launch("/usr/local/bin/tool", 30), launch("/usr/local/bin/tool", 20, false),
                                       launch("/usr/local/bin/tool", 10)};
  const auto sections = buildGuardSections(events, nullptr);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].section, GuardLaunchSection::blocked) << "even though its latest launch ran";
  const GuardProgramSummary& summary = sections[0].groups.at(0).programs.at(0);
  EXPECT_EQ(summary.count, 3);
  EXPECT_EQ(summary.blockedCount, 1);
  EXPECT_EQ(summary.latest.time.sinceReference, 30);
  EXPECT_EQ(summary.firstTime.sinceReference, 10);
}

TEST(GuardProgramSummary, OfTwoLaunchesAtOneTimeTheLaterInTheInputIsLatest) {
  const std::vector<GuardEvent> events{launch("/usr/local/bin/tool", 10), launch("/usr/local/bin/tool", 10)};
  const auto sections = buildGuardSections(events, nullptr);
  EXPECT_EQ(sections.at(0).groups.at(0).programs.at(0).latest.id, events[1].id);
}

TEST(GuardProgramSummary, NoFolderNameGroupsProgramsAndSectionsFollowTheirRules) {
  const std::vector<GuardEvent> events{
      // Anyone can name a folder Firefox.app: it neither groups nor names what is inside.
      launch("/home/u/Firefox.app/firefox", 50), launch("/home/u/Firefox.app/evil", 40),
      // A platform program is system software.
      launch("/opt/Sys.app/bin/sys", 20, true, true), launch("/home/u/bin/tool", 15), launch("/opt/x/tool", 12)};
  const auto sections = buildGuardSections(events, nullptr);
  ASSERT_EQ(sections.size(), 2u) << "no blocked launch and no entry: no Blocked or Apps section";
  EXPECT_EQ(sections[0].section, GuardLaunchSection::tools);
  EXPECT_EQ(groupIds(sections[0]), (std::vector<std::string>{"/home/u/Firefox.app/evil", "/home/u/Firefox.app/firefox",
                                                             "/home/u/bin/tool", "/opt/x/tool"}))
      << "each its own group, same names ordered by their paths";
  EXPECT_EQ(sections[0].groups[0].name, "evil");
  EXPECT_EQ(sections[0].groups[0].appPath, std::nullopt);
  EXPECT_EQ(sections[1].section, GuardLaunchSection::system);
}

TEST(GuardProgramSummary, AGroupsNameHasItsHiddenCharactersEscaped) {
  const std::vector<GuardEvent> events{launch("/tmp/cod\u202Egpj.exe", 10)};
  const auto sections = buildGuardSections(events, nullptr);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].groups.at(0).name, "cod\\u202Egpj.exe");
  EXPECT_EQ(sections[0].groups.at(0).id, "/tmp/cod\u202Egpj.exe") << "the key stays the path itself";
}

TEST(GuardProgramSummary, ADesktopEntryGroupsItsProgramUnderItsName) {
  testing::TempFolder folder;
  std::filesystem::create_directories(folder / "share/applications");
  std::ofstream(folder / "share/applications/code.desktop")
      << "[Desktop Entry]\nType=Application\nName=Visual Studio Code\nExec=/usr/share/code/code %F\n";
  DesktopEntryIndex::Settings settings;
  settings.dataDirectories = {folder / "share"};
  const DesktopEntryIndex entries(settings);
  const std::vector<GuardEvent> events{launch("/usr/share/code/code", 10)};
  const auto sections = buildGuardSections(events, &entries);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].section, GuardLaunchSection::apps);
  EXPECT_EQ(sections[0].groups[0].name, "Visual Studio Code");
  EXPECT_EQ(sections[0].groups[0].appPath, (folder / "share/applications/code.desktop").string());
}

TEST(GuardProgramSummary, NamesSortWithDigitsByValueAndTheGroupsLatestIsTheFirstOnATie) {
  // Two names of one program (links to it) fall into the group of its desktop entry.
  testing::TempFolder folder;
  std::filesystem::create_directories(folder / "share/applications");
  std::filesystem::create_directories(folder / "K");
  std::ofstream(folder / "K/item") << "#!/bin/sh\n";
  std::filesystem::create_symlink(folder / "K/item", folder / "K/item 10");
  std::filesystem::create_symlink(folder / "K/item", folder / "K/item 2");
  std::ofstream(folder / "share/applications/k.desktop")
      << "[Desktop Entry]\nType=Application\nName=K\nExec=" << (folder / "K/item").string() << "\n";
  DesktopEntryIndex::Settings settings;
  settings.dataDirectories = {folder / "share"};
  const DesktopEntryIndex entries(settings);
  const std::string ten = (folder / "K/item 10").string(), two = (folder / "K/item 2").string();
  const std::vector<GuardEvent> events{launch(ten, 5), launch(two, 5)};
  const auto sections = buildGuardSections(events, &entries);
  ASSERT_EQ(sections.at(0).groups.size(), 1u);
  const GuardAppGroup& group = sections.at(0).groups.at(0);
  EXPECT_EQ(group.programs[0].id(), two);
  EXPECT_EQ(group.latest().exec.path, two) << "same time: the first by name";
}

TEST(GuardProgramSummary, PrimaryPrefersMoreLaunchesThenThePlainSmallerFileName) {
  GuardAppGroup group{"/opt/K.app", "K", "/opt/K.app", {}};
  group.programs = {{launch("/opt/K.app/alpha", 1), 2, 0, {}},
                    {launch("/opt/K.app/Zeta", 1), 2, 0, {}},
                    {launch("/opt/K.app/beta", 1), 1, 0, {}}};
  EXPECT_EQ(group.primary().id(), "/opt/K.app/Zeta") << "an upper-case name comes first in plain order";
  group.programs[2].count = 5;
  EXPECT_EQ(group.primary().id(), "/opt/K.app/beta");
}

TEST(GuardProgramSummary, TheSummaryLineListsTheFourMostLaunchedInTheGroupsOrderOnTies) {
  GuardAppGroup one{"/opt/x", "x", std::nullopt, {{launch("/opt/x", 1), 1, 0, {}}}};
  EXPECT_EQ(guardGroupSummaryLine(one), "/opt/x");
  GuardAppGroup group{"/opt/K.app", "K", "/opt/K.app", {}};
  const std::pair<const char*, int> programs[] = {{"agent", 12},  {"cli", 3},      {"helper", 1},
                                                  {"mdtool", 40}, {"updater", 12}, {"zz", 2}};
  for (const auto& [name, count] : programs) {
    group.programs.push_back({launch(std::string("/opt/K.app/") + name, 1), count, 0, {}});
  }
  EXPECT_EQ(guardGroupSummaryLine(group), "6 programs: mdtool 40, agent 12, updater 12, cli 3");
}

TEST(GuardProgramSummary, TheTimelineSplitsAtItsAnchor) {
  const std::vector<GuardEvent> log{launch("/a", 40), launch("/b", 30), launch("/c", 20), launch("/d", 10)};
  struct Case {
    std::optional<double> anchor;
    std::size_t shown;
    std::size_t fresh;
  };
  for (const Case c : {Case{std::nullopt, 4, 0}, Case{40, 4, 0}, Case{99, 4, 0}, Case{5, 0, 4}, Case{25, 2, 2}}) {
    const auto anchor = c.anchor ? std::optional<Date>(Date{*c.anchor}) : std::nullopt;
    const GuardTimelineSplit split = splitAtAnchor(log, anchor);
    EXPECT_EQ(split.shown.size(), c.shown) << c.anchor.value_or(-1);
    EXPECT_EQ(split.newCount, c.fresh) << c.anchor.value_or(-1);
  }
  EXPECT_EQ(splitAtAnchor(log, Date{25}).shown.front().exec.path, "/c");
}

TEST(GuardProgramSummary, SectionsComeFromRawValuesZeroToThree) {
  EXPECT_EQ(guardLaunchSectionFromRawValue(0), GuardLaunchSection::blocked);
  EXPECT_EQ(guardLaunchSectionFromRawValue(3), GuardLaunchSection::system);
  EXPECT_EQ(guardLaunchSectionFromRawValue(4), std::nullopt);
  EXPECT_EQ(guardLaunchSectionFromRawValue(-1), std::nullopt);
}

}  // namespace
}  // namespace corvane
