#include <QSignalSpy>

#include "TrayPanelTestFixture.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::TrayPanelFixture;

TEST_F(TrayPanelFixture, AClosedPanelSchedulesNothingAndStandsStill) {
  logFlow(Verdict::deny);
  EXPECT_EQ(scheduler->activeTimers(), 0u);
  QSignalSpy pulse(panel.get(), &TrayPanelModel::pulseChanged);
  QSignalSpy figures(panel.get(), &TrayPanelModel::figuresChanged);
  scheduler->advance(120s);
  EXPECT_EQ(pulse.count(), 0);
  EXPECT_EQ(figures.count(), 0);
  EXPECT_EQ(interfaceReads, 0);
}

TEST_F(TrayPanelFixture, OpeningStartsTheLiveRowsAndClosingStopsThemAll) {
  panel->panelShown(false);
  EXPECT_TRUE(panel->recentTimeline().visible());
  EXPECT_TRUE(panel->pulseTimeline().visible());
  EXPECT_FALSE(panel->statusTimeline().visible()) << "the 1 s line is the geek header's";
  EXPECT_EQ(link.reconnects, 1);
  EXPECT_EQ(interfaceReads, 1) << "interface sampling starts with a reading at once";
  EXPECT_TRUE(throughput->isRunning()) << "no throughput sample yet: the monitor starts";
  EXPECT_EQ(panel->pulse().size(), 90);

  scheduler->advance(3s);
  EXPECT_EQ(interfaceReads, 4);

  panel->panelHidden();
  scheduler->advance(60s);
  EXPECT_EQ(interfaceReads, 4) << "closing stops interface sampling";
  EXPECT_FALSE(panel->recentTimeline().visible());
  EXPECT_FALSE(panel->pulseTimeline().visible());
  EXPECT_TRUE(throughput->isRunning()) << "the throughput monitor keeps running";
}

TEST_F(TrayPanelFixture, AltHeldAtOpeningPeeksAtTheGeekPanelForThatOpeningOnly) {
  EXPECT_EQ(panel->panelWidth(), TrayPanelModel::simpleWidth);
  panel->panelShown(true);
  EXPECT_TRUE(panel->geek());
  EXPECT_TRUE(panel->peek());
  EXPECT_EQ(panel->panelWidth(), TrayPanelModel::geekWidth);
  EXPECT_TRUE(panel->statusTimeline().visible());
  EXPECT_FALSE(panel->pulseTimeline().visible());
  EXPECT_TRUE(link.modesSet.empty()) << "the stored mode is not touched";
  panel->panelHidden();
  panel->panelShown(false);
  EXPECT_FALSE(panel->geek());
  EXPECT_EQ(panel->panelWidth(), TrayPanelModel::simpleWidth);
}

TEST_F(TrayPanelFixture, ChoosingAModeDuringAPeekStoresItAndEndsThePeek) {
  panel->panelShown(true);
  panel->setGeekMode(false);
  EXPECT_EQ(link.modesSet, std::vector<bool>{false});
  EXPECT_FALSE(panel->peek());
  EXPECT_FALSE(panel->geek());
  panel->setGeekMode(true);
  EXPECT_TRUE(panel->geek());
  EXPECT_FALSE(panel->peek());
}

TEST_F(TrayPanelFixture, HeaderFollowsTheStatusAndThePrompts) {
  for (int i = 0; i < 12; ++i) logFlow(i < 3 ? Verdict::deny : Verdict::allow);
  EXPECT_EQ(panel->statusLine(), "12 connections, 3 blocked");
  EXPECT_EQ(panel->headerSymbol(), "shield.lefthalf.filled");
  EXPECT_FALSE(panel->promptsWaiting());

  waitingPrompts(3);
  EXPECT_TRUE(panel->promptsWaiting());
  EXPECT_EQ(panel->waitingText(), "3");
  EXPECT_EQ(panel->waitingAccessibility(), "3 waiting for a decision. Show the prompt.");
  QSignalSpy posted(panel.get(), &TrayPanelModel::showPromptPosted);
  panel->showWaitingPrompts();
  EXPECT_EQ(posted.count(), 1);

  link.inputs.protectedSince = clock->now() - 90;
  panel->panelShown(true);
  EXPECT_EQ(panel->waitingText(), "3 waiting");
  EXPECT_EQ(panel->statusLine(), "protected for 1 m");
  scheduler->advance(60s);
  EXPECT_EQ(panel->statusLine(), "protected for 2 m") << "the geek line ticks every second";

  link.set(ProtectionStatus::Case::travel);
  EXPECT_EQ(panel->headerSymbol(), "airplane");
  EXPECT_EQ(panel->badgeTone(), Tone::Amber);
}

TEST_F(TrayPanelFixture, FiguresAreCachedUntilTheLogChanges) {
  link.geek = true;
  logFlow(Verdict::deny, "/usr/bin/curl", "a.example.com");
  logFlow(Verdict::allow, "/usr/bin/firefox", "b.example.com");
  panel->panelShown(false);
  const int afterOpening = panel->figureRebuilds();
  ASSERT_EQ(panel->figures().size(), 5);
  EXPECT_EQ(panel->figures()[0].toMap()["value"].toString(), "2");
  EXPECT_EQ(panel->figures()[1].toMap()["delta"].toString(), "50.0%");
  EXPECT_EQ(panel->figures()[3].toMap()["delta"].toString(), "1 domains");
  bool someSwatch = false;
  for (const QVariant& figure : panel->figures()) {
    const QVariantMap cell = figure.toMap();
    const int swatch = cell["swatch"].toInt();
    someSwatch = someSwatch || swatch >= 0;
    EXPECT_EQ(cell["swatchFill"].toInt(), swatch >= 0 ? swatch : static_cast<int>(Tone::Clear)) << "no swatch: nothing";
  }
  EXPECT_TRUE(someSwatch);

  scheduler->advance(30s);
  EXPECT_EQ(panel->figureRebuilds(), afterOpening) << "ticks over an unchanged log recount nothing";
  EXPECT_EQ(panel->figures()[0].toMap()["delta"].toString(), "+2/min");
  scheduler->advance(35s);
  EXPECT_EQ(panel->figures()[0].toMap()["delta"].toString(), "+0/min") << "the last minute moves on";

  logFlow(Verdict::allow, "/usr/bin/spotify");
  EXPECT_EQ(panel->figureRebuilds(), afterOpening + 1);
  EXPECT_EQ(panel->figures()[2].toMap()["value"].toString(), "3");

  waitingPrompts(2);
  EXPECT_EQ(panel->figures()[4].toMap()["value"].toString(), "2");
  EXPECT_EQ(panel->figureRebuilds(), afterOpening + 1) << "a prompt is not a change of the log";
}

TEST_F(TrayPanelFixture, ModeSwitchesConfirmBeforeSwitchingOnAndReachTheSettings) {
  QSignalSpy confirming(panel.get(), &TrayPanelModel::confirmingChanged);
  panel->requestMode(0, true);
  EXPECT_EQ(panel->confirming(), 0);
  EXPECT_EQ(panel->card()["title"].toString(), "Turn on Travel Mode?");
  EXPECT_TRUE(root.restrictionsSet.empty()) << "nothing is applied before the confirmation";

  panel->requestMode(1, true);
  EXPECT_EQ(panel->confirming(), 1);
  panel->confirmMode();
  EXPECT_EQ(panel->confirming(), -1);
  ASSERT_EQ(root.restrictionsSet.size(), 1u);
  EXPECT_EQ(root.restrictionsSet[0], std::make_pair(true, false));
  EXPECT_TRUE(panel->lockRowMap()["highlighted"].toBool());
  EXPECT_EQ(panel->lockRowMap()["symbolTone"].toInt(), panel->lockRowMap()["tone"].toInt())
      << "a highlighted row's symbol takes its tone";

  panel->requestMode(1, false);
  ASSERT_EQ(root.restrictionsSet.size(), 2u);
  EXPECT_FALSE(panel->lockRowMap()["highlighted"].toBool());
  EXPECT_EQ(panel->lockRowMap()["symbolTone"].toInt(), static_cast<int>(Tone::Secondary));
  EXPECT_EQ(root.restrictionsSet[1], std::make_pair(false, false)) << "switching off applies at once";

  panel->modeShortcut(0);
  EXPECT_EQ(panel->confirming(), 0);
  panel->setProtection(false);
  EXPECT_EQ(panel->confirming(), -1) << "protection off closes the card unapplied";
  EXPECT_EQ(link.protectionSet, std::vector<bool>{false});
  EXPECT_EQ(root.restrictionsSet.size(), 2u);
  EXPECT_GT(confirming.count(), 0);
}

TEST_F(TrayPanelFixture, DisabledRowsIgnoreSwitchesAndShortcuts) {
  link.enabled = false;
  link.set(ProtectionStatus::Case::off);
  panel->modeShortcut(0);
  panel->modeShortcut(1);
  panel->requestMode(1, true);
  EXPECT_EQ(panel->confirming(), -1);
  EXPECT_TRUE(root.restrictionsSet.empty());
  EXPECT_DOUBLE_EQ(panel->travelRowMap()["opacity"].toDouble(), 0.45);

  link.managed = true;
  link.enabled = true;
  link.set(ProtectionStatus::Case::protected_);
  panel->setProtection(false);
  EXPECT_TRUE(link.protectionSet.empty()) << "a managed filter's switch is disabled";
  EXPECT_EQ(panel->protectionRowMap()["subtitle"].toString(), "Managed by your organization.");
}

TEST_F(TrayPanelFixture, UpdateLockRowAndItsUnlock) {
  EXPECT_FALSE(panel->updateLockShown());
  NetworkRestrictions locked;
  locked.updateLockUntil = root.clock + 600;
  root.set(locked);
  EXPECT_TRUE(panel->updateLockShown());
  EXPECT_EQ(panel->updateLockTitle(), "Paused for the update");
  EXPECT_FALSE(panel->restartShown());
  root.record = UpdateLockState{true};
  EXPECT_EQ(panel->updateLockTitle(), "Paused until restart");
  EXPECT_TRUE(panel->restartShown());

  panel->unlockNow();
  EXPECT_EQ(root.installingSet, std::vector<bool>{false});
  ASSERT_EQ(root.lifts.size(), 1u);
  EXPECT_EQ(root.lifts[0], 3000ms);
  EXPECT_TRUE(root.unlocks.empty()) << "the outcome waits for the filter's answer";
  root.pendingLift(true);
  EXPECT_EQ(root.unlocks, std::vector<bool>{true});

  root.client = false;
  panel->unlockNow();
  EXPECT_EQ(root.unlocks, (std::vector<bool>{true, false})) << "without a client: a failure at once";
  panel->restartNow();
  EXPECT_EQ(root.restarts, 1);
}

TEST_F(TrayPanelFixture, RecentRowsAndSetupRow) {
  EXPECT_EQ(panel->recentPlaceholder(), "No connections yet. They show up here as apps reach out.");
  for (int i = 0; i < 7; ++i) logFlow(Verdict::allow, "/usr/bin/curl", "host" + std::to_string(i) + ".example");
  ASSERT_EQ(panel->recentRows()->count(), 5);
  EXPECT_EQ(panel->recentRows()->get(0)["remote"].toString(), "host6.example");
  EXPECT_TRUE(panel->recentPlaceholder().isEmpty());

  link.enabled = false;
  link.set(ProtectionStatus::Case::off);
  EXPECT_EQ(panel->recentRows()->count(), 0);
  EXPECT_EQ(panel->recentPlaceholder(), "Connections show up here once protection is on.");

  link.facts = {SystemUnitState::Case::needsApproval};
  link.set(ProtectionStatus::Case::needsApproval);
  EXPECT_TRUE(panel->isSetupUnfinished());
  EXPECT_EQ(panel->setupSubtitle(), "Three of four steps left, about a minute.");
  QSignalSpy closing(panel.get(), &TrayPanelModel::closePanelRequested);
  panel->openSetupGuide();
  EXPECT_EQ(closing.count(), 1);
  EXPECT_EQ(link.setupGuides, 1);
}

TEST_F(TrayPanelFixture, DeviceRowsTellWhoUsesWhatAndForHowLong) {
  EXPECT_EQ(panel->deviceRows()->count(), 0);
  DeviceUsage zoom;
  zoom.device = CaptureDevice::microphone;
  zoom.app = AttributedApp{};
  zoom.app->displayName = "Zoom";
  zoom.attribution = AttributionConfidence::exact;
  devices.simulate({zoom}, CaptureDevice::microphone, clock->now());
  ASSERT_EQ(panel->deviceRows()->count(), 1);
  EXPECT_EQ(panel->deviceRows()->get(0)["title"].toString(), "Microphone");
  EXPECT_EQ(panel->deviceRows()->get(0)["summary"].toString(), "Zoom, 0 s");

  panel->panelShown(false);
  scheduler->advance(125s);
  EXPECT_EQ(panel->deviceRows()->get(0)["summary"].toString(), "Zoom, 2 min");
}

}  // namespace
}  // namespace corvane
