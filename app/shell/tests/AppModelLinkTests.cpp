// The root model's link into the kit: the restrictions and app-wide verdicts it mirrors from the
// rules client, what the kit's lock banners change through it, and the update lock's unlocking.

#include <QSignalSpy>

#include "FakeUpdateLockFilter.hpp"
#include "ShellTestFixture.hpp"
#include "corvane/app/kit/LockBanners.hpp"
#include "corvane/app/shell/AppModelLink.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

struct AppModelLinks : testing::ShellTest {
  AppModelLinks()
      : app(manualEnvironment(/*demo=*/true)),
        model(app.model()),
        link(model,
             {&model.centres().rules(), model.centres().client(), model.centres().rulesLink(), clock, defaults}) {
    model.centres().rules().setLink(rulesLink);
  }

  CorvaneApp app;
  AppModel& model;
  AppModelLink link;
  std::shared_ptr<testing::RecordingRulesLink> rulesLink = std::make_shared<testing::RecordingRulesLink>();
  std::vector<FilterSettings>& sentSettings = rulesLink->settings;
  std::vector<std::vector<Rule>>& sentRules = rulesLink->rules;
};

TEST_F(AppModelLinks, MirrorsTheRestrictionsAndSignalsTheirChange) {
  QSignalSpy changed(&link, &RootModelLink::changed);
  FilterSettings settings = model.centres().rules().settings();
  settings.networkLock = true;
  settings.updateLockUntil = clock->now() + 600;
  model.centres().rules().receiveSettings(settings);
  EXPECT_GE(changed.size(), 1);
  EXPECT_EQ(link.restrictions(), (NetworkRestrictions{true, false, clock->now() + 600}));
  EXPECT_EQ(link.now(), clock->now());
  EXPECT_EQ(link.updateLock(), std::nullopt);
}

TEST_F(AppModelLinks, TheBannersTurnOffEndsTheNetworkLockAndSendsTheWholeSettings) {
  FilterSettings settings = model.centres().rules().settings();
  settings.networkLock = true;
  settings.travelMode = true;
  settings.reAskInterval = 900;
  model.centres().rules().receiveSettings(settings);
  LockBannerModel banner;
  banner.setLink(&link);
  EXPECT_EQ(banner.kind(), LockBannerKind::networkLock);
  banner.turnOff();
  ASSERT_EQ(sentSettings.size(), 1u);
  EXPECT_FALSE(sentSettings[0].networkLock);
  EXPECT_TRUE(sentSettings[0].travelMode);
  EXPECT_EQ(sentSettings[0].reAskInterval, 900);  // the rest of the copy unchanged
  EXPECT_EQ(banner.kind(), LockBannerKind::travelMode);
}

TEST_F(AppModelLinks, AppWideVerdictsGoThroughTheModel) {
  AppIdentity mail;
  mail.signingIdentifier = "com.acme.mail";
  mail.path = "/usr/lib/mail";
  EXPECT_EQ(link.appVerdict(mail), std::nullopt);
  link.setAppVerdict(Verdict::deny, mail);
  ASSERT_EQ(sentRules.size(), 1u);
  EXPECT_EQ(link.appVerdict(mail), Verdict::deny);
  link.setAppVerdict(std::nullopt, mail);
  EXPECT_EQ(link.appVerdict(mail), std::nullopt);
}

TEST_F(AppModelLinks, WithoutAFilterClientUnlockingFailsAndLogsAndASuccessForgetsTheStoredLock) {
  // Demo mode has no filter client.
  EXPECT_FALSE(link.hasFilterClient());
  ScopedLogCapture log;
  unlockUpdateNow(link);
  EXPECT_TRUE(log.sink().contains("unlock failed: filter not reachable; the lock expires by itself"));
  bool answered = false;
  link.liftUpdateLock(std::chrono::milliseconds(3000), [&](bool success) {
    answered = true;
    EXPECT_FALSE(success);
  });
  EXPECT_TRUE(answered);

  ASSERT_TRUE(defaults->setString(AppModelLink::updateLockKey, "2026-01-01T00:00:00Z").has_value());
  QSignalSpy changed(&link, &RootModelLink::changed);
  link.unlockUpdate(true);
  EXPECT_FALSE(defaults->contains(AppModelLink::updateLockKey));
  EXPECT_EQ(changed.size(), 1);
}

TEST_F(AppModelLinks, WithACoordinatorTheBannerReadsItsRecordAndUnlocksThroughIt) {
  ASSERT_TRUE(
      defaults->setValue(UpdateLockCoordinator::recordKey, UpdateLockRecord{clock->now() + 1800, true}.toJson()));
  UpdateLockCoordinator coordinator(defaults, clock, scheduler);
  auto filter = std::make_shared<testing::FakeUpdateLockFilter>();
  coordinator.attach(filter);
  filter->failSettings();
  EXPECT_EQ(link.updateLock(), std::nullopt) << "no record until the coordinator is given";
  link.setUpdateLockCoordinator(&coordinator);
  EXPECT_EQ(link.updateLock(), (UpdateLockState{true}));
  LockBannerModel banner;
  banner.setUpdateOnly(true);
  banner.setLink(&link);
  EXPECT_TRUE(banner.offersRestart());

  QSignalSpy changed(&link, &RootModelLink::changed);
  std::optional<bool> outcome;
  link.liftUpdateLock(std::chrono::milliseconds(3000), [&](bool ok) { outcome = ok; });
  ASSERT_EQ(filter->locksAsked.size(), 1u);
  EXPECT_EQ(filter->locksAsked[0], std::nullopt);
  filter->answerLock(true);
  EXPECT_EQ(outcome, true);
  EXPECT_EQ(link.updateLock(), std::nullopt);
  EXPECT_FALSE(defaults->contains(UpdateLockCoordinator::recordKey));
  EXPECT_GE(changed.size(), 1);
}

}  // namespace
}  // namespace corvane
