// The Processes section's words and its model over a real process guard centre: the launch
// filter, the header, the empty states, the rule menu, the timeline's anchor, the rules pane, and
// the view drawn offscreen.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <deque>
#include <fstream>
#include <map>
#include <set>

#include "DesktopWords.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/guard/GuardSectionTexts.hpp"
#include "corvane/app/guard/ProcessGuardSectionModel.hpp"
#include "corvane/app/modules/GuardDemo.hpp"
#include "corvane/app/modules/GuardUnit.hpp"
#include "corvane/app/modules/ModuleStatusLine.hpp"
#include "corvane/app/modules/ProcessGuardDetailModel.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"
#include "corvane/platform/linux/SystemdUnitServices.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/shared/guard/LaunchDecision.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

GuardEvent launch(std::string path, double time, bool allowed = true) {
  GuardEvent event;
  event.id = Uuid::random();
  event.time = Date{time};
  event.exec.path = std::move(path);
  event.exec.parentPath = "/usr/bin/bash";
  event.exec.cdhash = std::string(64, 'c');
  event.exec.category = SigningCategory::localSigning;
  event.allowed = allowed;
  event.reason = allowed ? GuardDecisionReason::allowedByMode : GuardDecisionReason::untrustedFromInternet;
  return event;
}

std::vector<std::string> paths(const std::vector<GuardEvent>& events) {
  std::vector<std::string> out;
  for (const GuardEvent& event : events) out.push_back(event.exec.path);
  return out;
}

TEST(GuardSectionTexts, TheFilterTrimsBlanksIgnoresCaseAndReadsAcrossFields) {
  GuardEvent git = launch("/usr/bin/git", 3);
  git.exec.isPlatform = true;
  GuardEvent jq = launch("/home/u/.local/bin/jq", 2);
  jq.exec.teamID = "ABCDE12345";
  const GuardEvent viewer = launch("/home/u/Downloads/viewer", 1, false);
  const std::vector<GuardEvent> log{git, jq, viewer};
  struct Case {
    const char* search;
    bool hideSystem;
    bool onlyBlocked;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"", true, false, {jq.exec.path, viewer.exec.path}},
      {"", false, false, {git.exec.path, jq.exec.path, viewer.exec.path}},
      {" \t ", true, false, {jq.exec.path, viewer.exec.path}},
      {"JQ", true, false, {jq.exec.path}},
      {"abcde", true, false, {jq.exec.path}},
      // The end of the name and the start of the path, across the blank that joins them.
      {"jq /home", true, false, {jq.exec.path}},
      {"user-changeable", true, true, {viewer.exec.path}},
      {"nothing like it", false, false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paths(filterGuardLaunches(log, {c.search, c.hideSystem, c.onlyBlocked}, nullptr)), c.shown) << c.search;
  }
}

TEST(GuardSectionTexts, TheHeaderSaysNotWatchingUntilSetUpAndThenTheGroupedCounts) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const GuardStatus status{GuardClientState::running, std::nullopt, GuardMode::protect, true, "1", 12408, 3};
  const GuardHealthChain unfinished{GuardHealthStep::watching, false};
  EXPECT_EQ(guardHeaderDetail(unfinished, status, english), "not watching yet");
  EXPECT_EQ(guardHeaderDetail(GuardHealthChain{}, status, english), "12,408 launches, 3 blocked");
  EXPECT_EQ(guardNewLaunchesText(1, english), "Show 1 new launch");
  EXPECT_EQ(guardNewLaunchesText(1204, english), "Show 1,204 new launches");
}

TEST(GuardSectionTexts, EmptyStatesTellAnEmptyLogFromAFilterThatHidesAll) {
  EXPECT_EQ(guardLaunchEmptyState(true, false, true),
            (GuardEmptyState{"No launches yet", "Programs show up here as they start."}));
  EXPECT_EQ(guardLaunchEmptyState(true, false, false)->title, "No launches yet");
  EXPECT_NE(guardLaunchEmptyState(true, false, false)->description.find("Finish the highlighted step"),
            std::string::npos);
  EXPECT_EQ(guardLaunchEmptyState(false, false, true)->title, "No launches match");
  EXPECT_EQ(guardLaunchEmptyState(false, true, true), std::nullopt);
}

TEST(GuardSectionTexts, TheRuleMenuOffersTheIdentitiesALaunchHas) {
  const auto kinds = [](const ExecInfo& exec) {
    std::vector<std::string> out;
    for (const GuardRule& rule : guardRuleCandidates(exec, GuardRule::Action::allow, Date{1}, nullptr)) {
      out.push_back(guardRuleKindPhrase(rule.kind) + ": " + rule.displayValue());
    }
    return out;
  };
  ExecInfo unsignedTool;
  unsignedTool.path = "/tmp/.x/update";
  EXPECT_EQ(kinds(unsignedTool), std::vector<std::string>{"This path: /tmp/.x/update"});
  ExecInfo viewer;
  viewer.path = "/opt/Viewer.app/bin/viewer";
  viewer.signingID = "com.example.viewer";
  viewer.cdhash = "ab12";
  EXPECT_EQ(kinds(viewer),
            (std::vector<std::string>{"This exact build: ab12", "This path: /opt/Viewer.app/bin/viewer"}))
      << "no team: no program rule; a folder named like a bundle covers nothing";
  viewer.teamID = "ABCDE12345";
  EXPECT_EQ(kinds(viewer),
            (std::vector<std::string>{"This program: com.example.viewer (ABCDE12345)", "This developer: ABCDE12345",
                                      "This exact build: ab12", "This path: /opt/Viewer.app/bin/viewer"}));
  ExecInfo own = viewer;
  own.teamID = std::string(guardOwnTeamID);
  EXPECT_FALSE(guardOffersRules(own));
  ExecInfo debian = unsignedTool;
  debian.isPlatform = true;
  EXPECT_FALSE(guardOffersRules(debian));
  EXPECT_TRUE(guardOffersRules(unsignedTool)) << "no team and not the system's: a menu";
}

// The path rule per kind of program: a store's programs get their app's folder, which every
// update of the app replaces; a package's program and a user's own file get the file alone.
TEST(GuardSectionTexts, TheRuleMenusPathRuleCoversAStoreAppsFolderAndOtherwiseTheFile) {
  ProgramFileFactsSettings stores;
  stores.flatpakSystem = "/var/lib/flatpak";
  stores.flatpakUser = "/home/ann/.local/share/flatpak";
  stores.snapRoot = "/snap";
  const struct {
    const char* kind;
    const char* path;
    const char* signingID;
    std::vector<std::string> menu;
  } cases[] = {
      {"a package's program",
       "/usr/share/code/code",
       "deb.code.code",
       {"This exact build: ab12", "This path: /usr/share/code/code"}},
      {"a Flatpak of the system",
       "/var/lib/flatpak/app/org.mozilla.firefox/x86_64/stable/3f1a/files/lib/firefox/firefox",
       nullptr,
       {"This exact build: ab12", "This path: /var/lib/flatpak/app/org.mozilla.firefox/"}},
      {"a Flatpak of the user",
       "/home/ann/.local/share/flatpak/app/com.spotify.Client/x86_64/stable/active/files/extra/spotify",
       nullptr,
       {"This exact build: ab12", "This path: /home/ann/.local/share/flatpak/app/com.spotify.Client/"}},
      {"a Snap",
       "/snap/spotify/72/usr/share/spotify/spotify",
       nullptr,
       {"This exact build: ab12", "This path: /snap/spotify/"}},
      {"a user's own file", "/home/ann/bin/tool", nullptr, {"This exact build: ab12", "This path: /home/ann/bin/tool"}},
      {"a Flatpak runtime's program, no app",
       "/var/lib/flatpak/runtime/org.gnome.Platform/x86_64/45/active/files/bin/sh",
       nullptr,
       {"This exact build: ab12",
        "This path: /var/lib/flatpak/runtime/org.gnome.Platform/x86_64/45/active/files/bin/sh"}},
      {"a folder that only begins like /snap",
       "/snapshots/tool",
       nullptr,
       {"This exact build: ab12", "This path: /snapshots/tool"}},
      {"the Snap folder's own file", "/snap/README", nullptr, {"This exact build: ab12", "This path: /snap/README"}},
  };
  for (const auto& c : cases) {
    ExecInfo exec;
    exec.path = c.path;
    if (c.signingID) exec.signingID = c.signingID;
    exec.cdhash = "ab12";
    std::vector<std::string> menu;
    for (const GuardRule& rule : guardRuleCandidates(exec, GuardRule::Action::block, Date{1}, nullptr, stores)) {
      EXPECT_EQ(rule.action, GuardRule::Action::block) << c.kind;
      menu.push_back(guardRuleKindPhrase(rule.kind) + ": " + rule.displayValue());
    }
    EXPECT_EQ(menu, c.menu) << c.kind;
  }
}

TEST(GuardSectionTexts, TheReasonLineShowsRefusalsAndAllowedRuleOrWarningReasonsOnly) {
  GuardEvent event = launch("/x", 1);
  event.reason = GuardDecisionReason::allowedByMode;
  EXPECT_EQ(guardReasonLine(event), std::nullopt);
  event.reason = GuardDecisionReason::platform;
  EXPECT_EQ(guardReasonLine(event), std::nullopt);
  event.reason = GuardDecisionReason::allowRule;
  EXPECT_EQ(guardReasonLine(event), "Allowed by your rule");
  event.allowed = false;
  event.reason = GuardDecisionReason::notAllowlisted;
  EXPECT_EQ(guardReasonLine(event), "Not on the allowlist");
  EXPECT_EQ(guardCategoryTag(SigningCategory::localSigning), (GuardTag{"User-changeable", Tone::Amber, false}));
  EXPECT_EQ(guardCategoryTag(SigningCategory::developerID), (GuardTag{"Known maker", Tone::Secondary, true}));
}

// The categories a program on this computer can get are named in this system's words.
TEST(GuardSectionTexts, EveryOriginsCategoryIsNamedInThisSystemsWords) {
  using Origin = ProgramOrigin;
  for (const Origin origin : {Origin::invalid, Origin::distribution, Origin::storeProgram, Origin::signedRepository,
                              Origin::namedInIdentityList, Origin::unlistedPackage, Origin::userChangeable,
                              Origin::unsignedRepository, Origin::unsignedProgram}) {
    const GuardTag tag = guardCategoryTag(signingCategory(origin));
    EXPECT_FALSE(testing::namesAnotherSystem(tag.title)) << tag.title;
  }
  for (const GuardDecisionReason reason : {GuardDecisionReason::trustedSigner, GuardDecisionReason::platform}) {
    EXPECT_FALSE(testing::namesAnotherSystem(std::string(guardReasonLabel(reason)))) << guardReasonLabel(reason);
  }
}

TEST(GuardSectionTexts, RulesAreListedNewestFirstEqualTimesInTheirOrder) {
  std::vector<GuardRule> rules(3);
  rules[0].value = "old", rules[0].created = Date{1};
  rules[1].value = "tie-a", rules[1].created = Date{5};
  rules[2].value = "tie-b", rules[2].created = Date{5};
  std::vector<std::string> values;
  for (const GuardRule& rule : guardRulesNewestFirst(rules)) values.push_back(rule.value);
  EXPECT_EQ(values, (std::vector<std::string>{"tie-a", "tie-b", "old"}));
}

class ProcessGuardSection : public ::testing::Test {
 protected:
  ProcessGuardSection() {
    guard.setActive(true);
    guard.setUnitState(SystemUnitState::Case::active);
    guard.setConnected(true);
    guard.receiveStatus(GuardStatus{GuardClientState::running, std::nullopt, GuardMode::protect, true, "1", 7, 1});
  }
  ProcessGuardSectionModel::Environment environment() {
    ProcessGuardSectionModel::Environment e;
    e.clock = clock;
    e.defaults = defaults;
    e.installed = [] { return true; };
    e.activate = [this] { ++activations; };
    e.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return e;
  }
  static QStringList keys(KeyedListModel* rows) {
    QStringList out;
    for (int i = 0; i < rows->count(); ++i) out << rows->get(i).value("key").toString();
    return out;
  }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  ProcessGuardCenter guard{false};
  int activations = 0;
};

TEST_F(ProcessGuardSection, TheTimelineHoldsStillAtItsAnchorAndCountsWhatCameAfter) {
  guard.applyFetchedEvents({launch("/home/u/bin/b", 900), launch("/home/u/bin/a", 800)});
  ProcessGuardSectionModel section(&guard, environment());
  section.setLayout(ProcessGuardSectionModel::Timeline);
  ASSERT_EQ(section.anchor(), Date{1000}) << "brought on screen: anchored now";
  EXPECT_EQ(section.launchPane(), ProcessGuardSectionModel::TimelineLaunches);
  guard.receiveEvents({launch("/home/u/bin/c", 1001), launch("/usr/bin/git", 1002)});
  section.flush();
  EXPECT_EQ(section.timelineRows()->count(), 2) << "later launches are not inserted";
  EXPECT_EQ(section.newLaunchesText(), "Show 2 new launches");
  section.setOnlyBlocked(true);
  EXPECT_FALSE(section.hasNewLaunches()) << "only those that pass the filter count";
  section.setOnlyBlocked(false);
  section.setLayout(ProcessGuardSectionModel::Grouped);
  EXPECT_EQ(section.groupedRows()->count(), 4) << "by app shows them at once";
  section.setLayout(ProcessGuardSectionModel::Timeline);
  EXPECT_EQ(section.newLaunchesText(), "Show 2 new launches") << "the old anchor stays";
  clock->advanceNow(std::chrono::seconds(5));
  section.showNewLaunches();
  EXPECT_FALSE(section.hasNewLaunches());
  EXPECT_EQ(section.timelineRows()->count(), 4);
  EXPECT_EQ(defaults->stringValue("corvane.guard.launchLayout"), "timeline");
  ProcessGuardSectionModel again(&guard, environment());
  EXPECT_EQ(again.layout(), ProcessGuardSectionModel::Timeline) << "the layout is kept";
}

TEST_F(ProcessGuardSection, AGroupOpensToShowItsProgramsAndTheRuleMenuAddsOneRulePerIdentity) {
  // Two names of one program (links to it) share its desktop entry, and so its group.
  const std::filesystem::path viewerDir = folder.path() / "Viewer";
  std::filesystem::create_directories(viewerDir);
  std::filesystem::create_directories(folder.path() / "share/applications");
  std::ofstream(viewerDir / "viewer") << "#!/bin/sh\n";
  std::filesystem::create_symlink(viewerDir / "viewer", viewerDir / "helper");
  const std::string entry = (folder.path() / "share/applications/viewer.desktop").string();
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" << (viewerDir / "viewer").string()
                       << "\n";
  DesktopEntryIndex::Settings settings;
  settings.dataDirectories = {folder.path() / "share"};
  guard.setProgramEntries(std::make_shared<DesktopEntryIndex>(settings));
  const std::string viewer = (viewerDir / "viewer").string(), helper = (viewerDir / "helper").string();
  guard.applyFetchedEvents({launch(viewer, 900, false), launch(helper, 800)});
  ProcessGuardSectionModel section(&guard, environment());
  const QString key = QString::fromStdString(entry);
  EXPECT_EQ(keys(section.groupedRows()), QStringList{"g|" + key});
  const QVariantMap group = section.groupedRows()->get(0);
  EXPECT_EQ(group.value("section").toString(), "0") << "a blocked launch: the Blocked section";
  EXPECT_EQ(group.value("blockedText").toString(), "1 blocked");
  EXPECT_EQ(group.value("accessibleValue").toString(), "Collapsed");
  EXPECT_EQ(section.sectionHeader("0").value("count").toString(), "1 app, 2 launches");
  section.toggleGroup(key);
  EXPECT_EQ(keys(section.groupedRows()), (QStringList{"g|" + key, "p|" + key + "|" + QString::fromStdString(helper),
                                                      "p|" + key + "|" + QString::fromStdString(viewer)}));
  EXPECT_EQ(section.groupedRows()->get(2).value("reason").toString(), "Unsigned code downloaded from the internet");

  const QString menu = group.value("menuPath").toString();
  section.addRule(menu, 0, static_cast<int>(GuardRule::Kind::pathPrefix));
  section.addRule(menu, 1, static_cast<int>(GuardRule::Kind::pathPrefix));
  ASSERT_EQ(guard.config().rules.size(), 1u) << "a block rule replaces the allow rule of the same identity";
  EXPECT_EQ(guard.config().rules[0].action, GuardRule::Action::block);
  EXPECT_EQ(guard.config().rules[0].value, helper) << "the group menu covers its primary program, no folder";
  EXPECT_EQ(section.paneOptions()[1].toMap().value("title").toString(), "Rules 1");
}

TEST_F(ProcessGuardSection, TheRuleMenuOfAFlatpakAllowsItsAppsFolder) {
  const std::string flatpak = (folder.path() / "flatpak").string();
  guard.applyFetchedEvents({launch(flatpak + "/app/org.example.Viewer/x86_64/stable/9c/files/bin/viewer", 900, false)});
  ProcessGuardSectionModel::Environment stores = environment();
  stores.stores.flatpakSystem = flatpak;
  ProcessGuardSectionModel section(&guard, std::move(stores));
  const QVariantMap group = section.groupedRows()->get(0);
  QStringList titles;
  for (const QVariant& item : group.value("menuItems").toList()) titles << item.toMap().value("title").toString();
  EXPECT_TRUE(titles.contains(QString::fromStdString("This path: " + flatpak + "/app/org.example.Viewer/")))
      << titles.join(", ").toStdString();
  section.addRule(group.value("menuPath").toString(), 0, static_cast<int>(GuardRule::Kind::pathPrefix));
  ASSERT_EQ(guard.config().rules.size(), 1u);
  EXPECT_EQ(guard.config().rules[0].action, GuardRule::Action::allow);
  EXPECT_EQ(guard.config().rules[0].value, flatpak + "/app/org.example.Viewer/");
}

TEST_F(ProcessGuardSection, TheRulesPaneSwitchesAndDeletesAndEmptiesToNoRules) {
  ProcessGuardSectionModel section(&guard, environment());
  EXPECT_EQ(section.paneOptions()[1].toMap().value("title").toString(), "Rules 0");
  GuardRule rule;
  rule.id = Uuid::random();
  rule.kind = GuardRule::Kind::signingID;
  rule.value = "deb.code.code";
  rule.teamID = "";
  rule.created = Date{5};
  guard.addRule(rule);
  section.flush();
  ASSERT_TRUE(section.hasRules());
  EXPECT_EQ(section.ruleRows()->get(0).value("value").toString(), "deb.code.code ()");
  section.setRuleEnabled(QString::fromStdString(rule.id.text()), false);
  EXPECT_FALSE(section.ruleRows()->get(0).value("enabled").toBool()) << "switched off, kept in its place";
  EXPECT_EQ(section.paneOptions()[1].toMap().value("title").toString(), "Rules 1") << "disabled rules count";
  section.removeRule(QString::fromStdString(rule.id.text()));
  EXPECT_FALSE(section.hasRules());
}

TEST_F(ProcessGuardSection, TheHeaderFollowsSetUpModeAndLockdown) {
  ProcessGuardSectionModel section(&guard, environment());
  EXPECT_FALSE(section.showsSetup());
  EXPECT_EQ(section.detail(), "7 launches, 1 blocked");
  EXPECT_FALSE(section.canClear());
  EXPECT_EQ(section.emptyTitle(), "No launches yet");
  section.chooseMode(static_cast<int>(GuardMode::lockdown));
  EXPECT_EQ(guard.config().mode, GuardMode::lockdown);
  EXPECT_TRUE(section.showsLockdownWarning());
  EXPECT_TRUE(section.modes()[2].toMap().value("chosen").toBool());
  section.chooseMode(static_cast<int>(GuardMode::off));
  EXPECT_EQ(guard.config().mode, GuardMode::lockdown) << "off is no mode to choose";

  guard.setUnitState(SystemUnitState::Case::needsApproval);
  guard.receiveStatus(GuardStatus{GuardClientState::starting, std::nullopt, GuardMode::protect, true, "1", 7, 1});
  section.flush();
  EXPECT_TRUE(section.showsSetup());
  EXPECT_EQ(section.detail(), "not watching yet") << "even with counts";
  EXPECT_EQ(section.steps()[1].toMap().value("stateText").toString(), "Current step");
  ASSERT_TRUE(section.hasIssue());
  section.runIssueAction();
  EXPECT_EQ(activations, 1) << "the banner's button enables the unit";
}

TEST_F(ProcessGuardSection, DemoModesButtonDoesNothingAndItsLaunchesFillTheList) {
  ProcessGuardCenter demo(true);
  demo.setActive(true);
  ProcessGuardSectionModel section(&demo, environment());
  // The launches the screenshots show too, newest first, the two refusals among them.
  EXPECT_EQ(paths(demo.log().events), paths(demoGuardLaunches(Date::now())));
  std::set<std::string> refused;
  for (const GuardEvent& event : demo.log().events) {
    if (!event.allowed) refused.insert(event.exec.path);
  }
  EXPECT_EQ(refused, (std::set<std::string>{"/home/demo/Downloads/invoice-viewer", "/tmp/.x/update"}));
  EXPECT_EQ(section.detail(), "4,821 launches, 2 blocked");
  EXPECT_EQ(section.launchPane(), ProcessGuardSectionModel::GroupedLaunches);
  section.runIssueAction();
  EXPECT_EQ(activations, 0);
}

// A filesystem the guard could not mark: nothing is to be granted, so the section's step, the
// module's page, its line in the module list and the banner say the one same thing.
TEST_F(ProcessGuardSection, AFilesystemLeftUnmarkedReadsTheSameWhereverTheGuardShows) {
  const std::string unmarked = "Launches from /media/usb are not watched.";
  guard.receiveStatus(
      GuardStatus{GuardClientState::needsFullDiskAccess, unmarked, GuardMode::protect, true, "1", 7, 1});
  guard.report(GuardSetupStage::active, GuardClientState::needsFullDiskAccess, GuardMode::protect);
  ProcessGuardSectionModel section(&guard, environment());
  ProcessGuardDetailModel page(&guard, [] { return true; });
  ModuleStatusInputs in;
  in.installed = in.enabled = true;
  in.guardChain = guard.healthChain(true);
  const std::string line = moduleStatusLine(ModuleManifest::manifest(ModuleID::processGuard), in).text;

  const QVariantMap step = section.steps()[2].toMap();
  const QVariantMap pageStep = page.steps()[2].toMap();
  const std::string detail = step.value("detail").toString().toStdString();
  EXPECT_EQ(line, guardUnwatchedFilesystems);
  EXPECT_TRUE(detail.starts_with(line)) << detail;
  EXPECT_EQ(pageStep.value("detail").toString(), step.value("detail").toString());
  EXPECT_EQ(pageStep.value("title").toString(), step.value("title").toString().mid(3)) << "the same step, unnumbered";
  EXPECT_EQ(pageStep.value("state").toString(), "current");
  ASSERT_TRUE(guard.healthIssue());
  EXPECT_TRUE(guard.healthIssue()->text.starts_with(line)) << guard.healthIssue()->text;
  EXPECT_TRUE(guard.healthIssue()->text.ends_with(unmarked)) << "the guard names what it left out";
  EXPECT_FALSE(guard.healthIssue()->actionTitle) << "no button: there is nothing to grant";
  for (const std::string& text :
       {line, detail, pageStep.value("stateText").toString().toStdString(), guard.healthIssue()->text}) {
    for (const char* untrue : {"ermission", "Full Disk", "allow the guard", "In progress"}) {
      EXPECT_EQ(text.find(untrue), std::string::npos) << untrue << " in: " << text;
    }
  }
  // Every step reads alike on both: the page draws the section's chain.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(page.steps()[i].toMap().value("title").toString(),
              section.steps()[i].toMap().value("title").toString().mid(3));
  }
}

// The pictures' launches are what the guard decides in the mode shown: Lockdown refuses ad hoc and
// unsigned programs the user did not allow, and the timeline never names one of them "Ran".
TEST_F(ProcessGuardSection, TheLockdownTimelineNamesWhatLockdownRefusesBlocked) {
  GuardRule editor;
  editor.id = Uuid::random();
  editor.kind = GuardRule::Kind::signingID;
  editor.value = "deb.code.code";
  guard.addRule(editor);
  guard.setMode(GuardMode::lockdown);
  guard.applyFetchedEvents(demoGuardLaunches(Date{990}, GuardMode::lockdown, guard.config().rules));
  ProcessGuardSectionModel section(&guard, environment());
  section.setHideSystem(false);
  section.setLayout(ProcessGuardSectionModel::Timeline);
  std::map<std::string, std::set<std::string>> decisions;
  for (int i = 0; i < section.timelineRows()->count(); ++i) {
    const QVariantMap row = section.timelineRows()->get(i);
    decisions[row.value("path").toString().toStdString()].insert(row.value("decision").toString().toStdString());
  }
  using Decisions = std::set<std::string>;
  EXPECT_EQ(decisions["/home/demo/.local/bin/jq"], Decisions{"Blocked"}) << "ad hoc, not allowed";
  EXPECT_EQ(decisions["/home/demo/go/bin/gopls"], Decisions{"Blocked"}) << "ad hoc, not allowed";
  EXPECT_EQ(decisions["/usr/local/bin/kubectl"], Decisions{"Blocked"}) << "unsigned";
  EXPECT_EQ(decisions["/usr/lib/firefox/firefox"], Decisions{"Blocked"}) << "neither store nor system software";
  EXPECT_EQ(decisions["/usr/share/code/code"], Decisions{"Ran"}) << "the user's allow rule";
  EXPECT_EQ(decisions["/usr/bin/git"], Decisions{"Ran"}) << "the system's own";
  // In Protect the same programs give the section's two refusals and nothing else.
  std::set<std::string> refused;
  for (const GuardEvent& event : demoGuardLaunches(Date{990}, GuardMode::protect)) {
    if (!event.allowed) refused.insert(event.exec.path);
  }
  EXPECT_EQ(refused, (std::set<std::string>{"/home/demo/Downloads/invoice-viewer", "/tmp/.x/update"}));
}

TEST_F(ProcessGuardSection, TheViewDrawsTheSectionAndItsControlsReachTheModel) {
  guard.applyFetchedEvents({launch("/home/u/Downloads/viewer", 900, false), launch("/home/u/bin/tool", 800)});
  ProcessGuardSectionModel section(&guard, environment());
  testing::ViewHarness harness;
  ASSERT_TRUE(
      harness.load("Corvane.Guard", "ProcessGuardSectionView",
                   {{"model", QVariant::fromValue(static_cast<QObject*>(&section))}, {"width", 960}, {"height", 720}}));
  EXPECT_EQ(harness.property("guardTitle", "detail").toString(), "7 launches, 1 blocked");
  EXPECT_TRUE(harness.findObject("guardGroup-viewer"));
  ASSERT_TRUE(harness.click("guardOnlyBlocked"));
  EXPECT_TRUE(section.onlyBlocked());
  section.selectPane(ProcessGuardSectionModel::Rules);
  EXPECT_TRUE(harness.property("guardNoRules", "visible").toBool());
}

// The banner's button as the application composes it for an owner who is not root: the systemd
// services holding both switch programs, the guard's unit behind the centre. The guard's own
// switch runs, never the filter's, and the section says afterwards what systemd says of the unit:
// a unit that stays stopped or fails is named as such, never "Connecting" for good.
TEST(ProcessGuardSectionUnit, TheBannerRunsTheGuardsSwitchAndTheSectionFollowsTheUnit) {
  testing::TempFolder folder;
  std::filesystem::create_directories(folder / "run-systemd");
  const auto clock = std::make_shared<ManualClock>(Date{1000});
  const auto scheduler = std::make_shared<ManualScheduler>(clock);
  std::deque<std::string> unitStates;
  std::vector<std::string> switched;
  SystemdServicesOptions options;
  options.systemdRunDirectory = folder / "run-systemd";
  options.etcDirectory = folder / "etc";
  options.effectiveUID = 1000;
  options.worker = scheduler;
  options.runner = [&](const std::filesystem::path&, const std::vector<std::string>& arguments,
                       const SubprocessOptions&) -> std::expected<SubprocessResult, SubprocessError> {
    EXPECT_EQ(arguments.front(), "show") << "the application only looks; the switch programs change";
    EXPECT_EQ(arguments.back(), "quillot.corvane.guard.service");
    SubprocessResult result;
    if (!unitStates.empty()) {
      result.output = unitStates.front();
      if (unitStates.size() > 1) unitStates.pop_front();
    }
    return result;
  };
  options.protectionSwitch = [&](const std::string& argument) -> std::expected<void, PrivilegedCommandError> {
    switched.push_back("filter " + argument);
    return {};
  };
  options.guardSwitch = [&](const std::string& argument) -> std::expected<void, PrivilegedCommandError> {
    switched.push_back("guard " + argument);
    return {};
  };
  const auto services = std::make_shared<SystemdUnitServices>(scheduler, options);
  ProcessGuardCenter guard(false);
  GuardUnit unit(&guard, services);
  ProcessGuardSectionModel::Environment environment;
  environment.clock = clock;
  environment.installed = [] { return true; };
  environment.activate = [&unit] { unit.activate(); };
  ProcessGuardSectionModel section(&guard, std::move(environment));
  const auto settle = [&] {
    scheduler->runPending();
    section.flush();
  };

  const std::string disabled = "LoadState=loaded\nActiveState=inactive\nUnitFileState=disabled\n";
  const std::string stopped = "LoadState=loaded\nActiveState=inactive\nUnitFileState=enabled\n";
  const std::string failed = "LoadState=loaded\nActiveState=failed\nUnitFileState=enabled\n";
  const std::string running = "LoadState=loaded\nActiveState=active\nUnitFileState=enabled\n";
  unitStates = {disabled};
  guard.setActive(true);
  settle();
  EXPECT_EQ(section.issueText().toStdString(),
            "Corvane Guard is installed but switched off. Switching it on asks for the administrator's password.");
  EXPECT_EQ(section.issueAction(), "Switch On");

  struct Step {
    const char* name;
    std::string after;  // what systemd says of the unit once the switch ran
    const char* text;
    const char* action;
  };
  const Step steps[] = {
      {"stays stopped", stopped, "Corvane Guard could not start: its service is switched on but does not run.",
       "Try Again"},
      {"fails", failed,
       "Corvane Guard could not start: its service failed. The system's journal says why (journalctl -u "
       "quillot.corvane.guard.service).",
       "Try Again"},
      {"runs", running, "Connecting to Corvane Guard.", ""},
  };
  std::vector<std::string> expected;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The look before switching finds the unit as the last step left it.
    unitStates = {unitStates.front(), step.after};
    section.runIssueAction();
    settle();
    expected.push_back("guard on");
    EXPECT_EQ(switched, expected) << "the guard's switch, once a press, and never the filter's";
    EXPECT_EQ(section.issueText().toStdString(), step.text);
    EXPECT_EQ(section.issueAction().toStdString(), step.action);
  }
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The Processes section says which path decides, and what that path cannot see.
TEST(GuardDecisionPathTextTest, SaysWhichPathDecidesAndWhatItCannotSee) {
  GuardStatus status{GuardClientState::running, std::nullopt, GuardMode::protect, true, "1", 7, 1};
  EXPECT_EQ(guardDecisionPathText(std::nullopt), "");
  EXPECT_EQ(guardDecisionPathText(status), "") << "a guard that does not say";
  status.decidedInKernel = true;
  const std::string kernel = guardDecisionPathText(status);
  EXPECT_NE(kernel.find("kernel"), std::string::npos) << kernel;
  EXPECT_NE(kernel.find("memfd included"), std::string::npos) << kernel;
  status.decidedInKernel = false;
  const std::string fanotify = guardDecisionPathText(status);
  EXPECT_NE(fanotify.find("fanotify"), std::string::npos) << fanotify;
  for (const char* gap : {"user namespace", "FUSE", "memfd", "sh script"}) {
    EXPECT_NE(fanotify.find(gap), std::string::npos) << gap;
  }
}

}  // namespace
}  // namespace corvane
