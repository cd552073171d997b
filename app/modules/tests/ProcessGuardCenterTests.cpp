#include <gtest/gtest.h>
#include <QSignalSpy>

#include <filesystem>
#include <string>

#include "RecordingNotifier.hpp"
#include "TempFolder.hpp"
#include "corvane/app/modules/ProcessGuardCenter.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {
namespace {

GuardEvent event(std::string path, bool platform = false, std::optional<std::string> team = std::nullopt) {
  GuardEvent e;
  e.id = Uuid::random();
  e.exec.path = std::move(path);
  e.exec.cdhash = "hash-of-" + e.exec.path;
  e.exec.category = SigningCategory::none;
  e.exec.isPlatform = platform;
  e.exec.teamID = std::move(team);
  return e;
}

GuardRule pathRule(std::string value, GuardRule::Action action) {
  return GuardRule{
      Uuid::random(), GuardRule::Kind::pathPrefix, std::move(value), std::nullopt, action, std::nullopt, true, Date{1}};
}

class ProcessGuardCenterTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return folder.path() / "guard-config.json"; }
  GuardConfig stored() const { return json::fromText<GuardConfig>(readFile(file()).value()).value(); }
  testing::TempFolder folder;
};

TEST_F(ProcessGuardCenterTest, TheStoredCopyIsReadWithOffAsMonitorAndAnUnreadableOneMovedAside) {
  EXPECT_EQ(ProcessGuardCenter(false, file()).config(), GuardConfig{});
  const GuardRule rule = pathRule("/opt/x", GuardRule::Action::block);
  for (const GuardMode mode : {GuardMode::off, GuardMode::monitor, GuardMode::protect, GuardMode::lockdown}) {
    ASSERT_TRUE(writeFileAtomically(file(), json::toText(GuardConfig{mode, {rule}}).value(), 0600).has_value());
    const ProcessGuardCenter center(false, file());
    EXPECT_EQ(center.config().mode, mode == GuardMode::off ? GuardMode::monitor : mode);
    EXPECT_EQ(center.config().rules, std::vector<GuardRule>{rule});
  }
  ASSERT_TRUE(writeFileAtomically(file(), "{\"mode\":3}", 0600).has_value());
  EXPECT_EQ(ProcessGuardCenter(false, file()).config(), GuardConfig{});
  EXPECT_FALSE(std::filesystem::exists(file())) << "moved aside, never overwritten unread";
}

TEST_F(ProcessGuardCenterTest, EditsAreSavedAndRulesOfOneIdentityReplaced) {
  ProcessGuardCenter center(false, file());
  QSignalSpy changed(&center, &ProcessGuardCenter::configChanged);
  center.setMode(GuardMode::off);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_FALSE(std::filesystem::exists(file()));
  center.setMode(GuardMode::lockdown);
  EXPECT_EQ(stored().mode, GuardMode::lockdown);
  EXPECT_EQ(center.effectiveMode(), GuardMode::lockdown);

  const GuardRule block = pathRule("/opt/x", GuardRule::Action::block);
  center.addRule(block);
  center.addRule(pathRule("/opt/y", GuardRule::Action::block));
  const GuardRule allow = pathRule("/opt/x", GuardRule::Action::allow);
  center.addRule(allow);
  ASSERT_EQ(stored().rules.size(), 2u);
  EXPECT_EQ(stored().rules[1], allow) << "the same identity replaced, the new rule last";

  center.setRuleEnabled(allow.id, false);
  EXPECT_FALSE(stored().rules[1].enabled);
  const int before = changed.count();
  center.setRuleEnabled(Uuid::random(), true);
  EXPECT_EQ(changed.count(), before) << "no rule, no save";
  center.removeRule(allow.id);
  ASSERT_EQ(stored().rules.size(), 1u);
  EXPECT_EQ(stored().rules[0].value, "/opt/y");
}

TEST_F(ProcessGuardCenterTest, AllowEverythingSeenSkipsSystemSoftwareTheProductAndKnownIdentities) {
  ProcessGuardCenter center(false, file());
  center.addRule(pathRule("/opt/known", GuardRule::Action::block));
  GuardEvent known = event("/opt/known");
  known.exec.category = SigningCategory::invalid;  // proposed as a path rule
  center.receiveEvents({event("/usr/bin/git", true), event("/usr/bin/corvanectl", false, std::string(guardOwnTeamID)),
                        known, event("/home/ann/bin/tool"), event("/home/ann/bin/tool"), event("/opt/other")});
  center.allowEverythingSeen(Date{7});
  const std::vector<GuardRule> rules = stored().rules;
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].action, GuardRule::Action::block) << "the rule there keeps the new one out";
  EXPECT_EQ(rules[1].kind, GuardRule::Kind::cdhash);
  EXPECT_EQ(rules[1].value, "hash-of-/opt/other") << "the log's front, the newest, first";
  EXPECT_EQ(rules[1].label, "other");
  EXPECT_EQ(rules[2].value, "hash-of-/home/ann/bin/tool");
  EXPECT_EQ(rules[2].action, GuardRule::Action::allow);
  EXPECT_EQ(rules[2].created, Date{7});
}

TEST_F(ProcessGuardCenterTest, PushedBatchesGoToTheFrontAndFetchedOnesOnlyIntoAnEmptyLog) {
  ProcessGuardCenter center(false, {});
  QSignalSpy changed(&center, &ProcessGuardCenter::logChanged);
  const GuardEvent a = event("/a"), b = event("/b"), c = event("/c");
  center.applyFetchedEvents({b, a});
  center.applyFetchedEvents({c});
  ASSERT_EQ(center.log().events.size(), 2u);
  center.receiveEvents({c});
  center.receiveEvents({});
  EXPECT_EQ(changed.count(), 2);
  ASSERT_EQ(center.log().events.size(), 3u);
  EXPECT_EQ(center.log().events[0], c);
  EXPECT_EQ(center.log().events[2], a);
  std::vector<GuardEvent> many;
  for (std::size_t i = 0; i < ProcessGuardCenter::logCapacity + 5; ++i) many.push_back(event("/p"));
  center.receiveEvents(many);
  EXPECT_EQ(center.log().events.size(), ProcessGuardCenter::logCapacity);
  EXPECT_EQ(center.log().events[0], many.back());
  center.clearLog();
  EXPECT_TRUE(center.log().events.empty());
  EXPECT_EQ(center.log().capacity, ProcessGuardCenter::logCapacity);
}

TEST(BlockedLaunchNoticeTest, OneNamesTheProgramTheReasonAndThePathMoreTheirCountAndThreeNames) {
  GuardEvent one = event("/home/ana/Downloads/invoice-viewer");
  one.allowed = false;
  one.reason = GuardDecision::Reason::untrustedFromInternet;
  const auto single = blockedLaunchNotice({one}, nullptr);
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->title, "Blocked invoice-viewer");
  EXPECT_EQ(single->body,
            QString::fromStdString(std::string(guardReasonLabel(one.reason)) + ". /home/ana/Downloads/invoice-viewer"));
  EXPECT_EQ(single->identifier, QString::fromStdString(one.id.text()));
  EXPECT_EQ(single->thread, "corvane.guard");

  std::vector<GuardEvent> four;
  for (const char* path : {"/tmp/a", "/tmp/b", "/tmp/a", "/tmp/d"}) four.push_back(event(path));
  const auto many = blockedLaunchNotice(four, nullptr);
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(many->title, "Blocked 4 programs");
  EXPECT_EQ(many->body, "a, b, a") << "the first three, not de-duplicated";
  EXPECT_EQ(many->identifier, QString::fromStdString(four[0].id.text()));
  EXPECT_EQ(blockedLaunchNotice({four[0], four[1]}, nullptr)->body, "a, b");
  EXPECT_FALSE(blockedLaunchNotice({}, nullptr).has_value());
}

TEST(BlockedLaunchNoticeTest, APushedBatchWithRefusalsIsAnnouncedOnceWhileTheSwitchIsOn) {
  auto notifier = std::make_shared<testing::RecordingNotifier>();
  ProcessGuardCenter center(false);
  center.setNotifier(notifier);
  GuardEvent allowed = event("/usr/bin/ls", true);
  allowed.allowed = true;
  GuardEvent refused = event("/tmp/x");
  refused.allowed = false;
  refused.reason = GuardDecision::Reason::blockRule;
  center.receiveEvents({allowed});
  EXPECT_TRUE(notifier->posted.empty()) << "nothing refused, nothing said";
  center.receiveEvents({allowed, refused});
  ASSERT_EQ(notifier->posted.size(), 1u);
  EXPECT_EQ(notifier->posted[0].title, "Blocked x");
  center.applyFetchedEvents({refused});
  center.setNotifyBlocked(false);
  center.receiveEvents({refused});
  EXPECT_EQ(notifier->posted.size(), 1u) << "switched off";

  ProcessGuardCenter demo(true);
  demo.setNotifier(notifier);
  demo.receiveEvents({refused});
  EXPECT_EQ(notifier->posted.size(), 1u) << "demo launches are not announced";
}

}  // namespace
}  // namespace corvane
