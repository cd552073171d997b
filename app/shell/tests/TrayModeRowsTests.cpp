#include <gtest/gtest.h>

#include "corvane/app/shell/TrayModeRows.hpp"

namespace corvane {
namespace {

TrayModeInputs working(bool travel = false, bool lock = false) {
  TrayModeInputs inputs;
  inputs.status = ProtectionStatus::Case::protected_;
  inputs.filterEnabled = true;
  inputs.restrictions.travelMode = travel;
  inputs.restrictions.networkLock = lock;
  return inputs;
}

TEST(TrayModeRows, SwitchingOnAsksFirstSwitchingOffAppliesAtOnce) {
  TrayModeConfirmation confirmation;
  const NetworkRestrictions off = working().restrictions;
  EXPECT_EQ(confirmation.requestChange(RestrictionMode::travel, true, off), std::nullopt);
  EXPECT_EQ(confirmation.confirming(), RestrictionMode::travel);

  const std::optional<NetworkRestrictions> confirmed = confirmation.confirm(off);
  ASSERT_TRUE(confirmed);
  EXPECT_TRUE(confirmed->travelMode);
  EXPECT_FALSE(confirmed->networkLock);
  EXPECT_EQ(confirmation.confirming(), std::nullopt);
  // Nothing left to confirm.
  EXPECT_EQ(confirmation.confirm(*confirmed), std::nullopt);

  const std::optional<NetworkRestrictions> switchedOff =
      confirmation.requestChange(RestrictionMode::travel, false, *confirmed);
  ASSERT_TRUE(switchedOff);
  EXPECT_FALSE(switchedOff->travelMode);
  EXPECT_EQ(confirmation.confirming(), std::nullopt);
}

TEST(TrayModeRows, TheOtherModesCardReplacesTheOpenOneAndConfirmsOnlyItself) {
  TrayModeConfirmation confirmation;
  NetworkRestrictions current;
  current.updateLockUntil = Date{123};
  confirmation.requestChange(RestrictionMode::travel, true, current);
  confirmation.requestChange(RestrictionMode::lock, true, current);
  EXPECT_EQ(confirmation.confirming(), RestrictionMode::lock);
  const std::optional<NetworkRestrictions> locked = confirmation.confirm(current);
  ASSERT_TRUE(locked);
  EXPECT_TRUE(locked->networkLock);
  EXPECT_FALSE(locked->travelMode);
  EXPECT_EQ(locked->updateLockUntil, Date{123});
}

TEST(TrayModeRows, CancelAndProtectionOffCloseTheCardUnapplied) {
  TrayModeConfirmation confirmation;
  const NetworkRestrictions current;
  confirmation.requestChange(RestrictionMode::lock, true, current);
  confirmation.cancel();
  EXPECT_EQ(confirmation.confirming(), std::nullopt);
  EXPECT_EQ(confirmation.confirm(current), std::nullopt);

  confirmation.requestChange(RestrictionMode::lock, true, current);
  confirmation.protectionSwitched(true);
  EXPECT_EQ(confirmation.confirming(), RestrictionMode::lock);
  confirmation.protectionSwitched(false);
  EXPECT_EQ(confirmation.confirming(), std::nullopt);

  // Switching the other mode off leaves an open card alone.
  confirmation.requestChange(RestrictionMode::lock, true, current);
  confirmation.requestChange(RestrictionMode::travel, false, current);
  EXPECT_EQ(confirmation.confirming(), RestrictionMode::lock);
}

TEST(TrayModeRows, ShortcutsAskForTheOppositeAndAreInertWhileDisabled) {
  TrayModeConfirmation confirmation;
  EXPECT_EQ(confirmation.shortcut(RestrictionMode::travel, working()), std::nullopt);
  EXPECT_EQ(confirmation.confirming(), RestrictionMode::travel);
  confirmation.cancel();

  const std::optional<NetworkRestrictions> off = confirmation.shortcut(RestrictionMode::lock, working(false, true));
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->networkLock);
  EXPECT_EQ(confirmation.confirming(), std::nullopt);

  TrayModeInputs filterOff = working(true, true);
  filterOff.filterEnabled = false;
  TrayModeInputs unfinished = working(true, true);
  unfinished.status = ProtectionStatus::Case::needsApproval;
  for (const TrayModeInputs& inputs : {filterOff, unfinished}) {
    EXPECT_EQ(confirmation.shortcut(RestrictionMode::travel, inputs), std::nullopt);
    EXPECT_EQ(confirmation.shortcut(RestrictionMode::lock, inputs), std::nullopt);
    EXPECT_EQ(confirmation.confirming(), std::nullopt);
  }
}

TEST(TrayModeRows, ProtectionRowSubtitleAndSwitch) {
  struct Case {
    const char* name;
    ProtectionStatus::Case status;
    bool enabled;
    bool managed;
    std::string subtitle;
    bool on;
    bool switchEnabled;
  };
  const std::vector<Case> cases = {
      {"on", ProtectionStatus::Case::protected_, true, false, "Every outbound connection is checked.", true, true},
      {"off", ProtectionStatus::Case::off, false, false,
       "Nothing is filtered. Rules are not applied. Turning it on closes connections already open.", false, true},
      {"managed", ProtectionStatus::Case::protected_, true, true, "Managed by your organization.", true, false},
      {"managed, unfinished", ProtectionStatus::Case::notInstalled, true, true, "Finish setup to turn the filter on.",
       false, false},
      {"problem", ProtectionStatus::Case::problem, true, false, "Finish setup to turn the filter on.", false, false},
  };
  for (const Case& c : cases) {
    TrayModeInputs inputs;
    inputs.status = c.status;
    inputs.filterEnabled = c.enabled;
    inputs.managedFilter = c.managed;
    const TrayModeRow row = protectionRow(inputs);
    EXPECT_EQ(row.subtitle, c.subtitle) << c.name;
    EXPECT_EQ(row.switchOn, c.on) << c.name;
    EXPECT_EQ(row.highlighted, c.on) << c.name;
    EXPECT_EQ(row.switchEnabled, c.switchEnabled) << c.name;
    EXPECT_FALSE(row.accentBar) << c.name;
    EXPECT_EQ(row.opacity, 1) << c.name;
    EXPECT_TRUE(row.keyCap.empty()) << c.name;
  }
}

TEST(TrayModeRows, ModeRowsFollowTheirSettingAndDimWhileDisabled) {
  const TrayModeRow travelOn = modeRow(RestrictionMode::travel, working(true, false));
  EXPECT_EQ(travelOn.subtitle, "Only what a rule allows. Nothing is asked.");
  EXPECT_TRUE(travelOn.switchOn);
  EXPECT_TRUE(travelOn.highlighted);
  EXPECT_TRUE(travelOn.accentBar);
  EXPECT_EQ(travelOn.keyCap, "Ctrl+Shift+T");
  EXPECT_EQ(travelOn.tone, Tone::Amber);

  EXPECT_EQ(modeRow(RestrictionMode::travel, working(true, true)).subtitle, "Overridden while Network Lock is on.");
  EXPECT_EQ(modeRow(RestrictionMode::travel, working(false, true)).subtitle,
            "Only what a rule allows. Nothing is asked.");

  const TrayModeRow lockOff = modeRow(RestrictionMode::lock, working(true, false));
  EXPECT_FALSE(lockOff.switchOn);
  EXPECT_FALSE(lockOff.highlighted);
  EXPECT_FALSE(lockOff.accentBar);
  EXPECT_EQ(lockOff.keyCap, "Ctrl+Shift+L");
  EXPECT_EQ(lockOff.tone, Tone::Red);
  EXPECT_EQ(lockOff.opacity, 1);

  TrayModeInputs disabled = working(true, true);
  disabled.filterEnabled = false;
  for (RestrictionMode mode : {RestrictionMode::travel, RestrictionMode::lock}) {
    const TrayModeRow row = modeRow(mode, disabled);
    EXPECT_TRUE(row.switchOn);
    EXPECT_FALSE(row.highlighted);
    EXPECT_FALSE(row.accentBar);
    EXPECT_FALSE(row.switchEnabled);
    EXPECT_DOUBLE_EQ(row.opacity, 0.45);
  }
}

TEST(TrayModeRows, CardsAndTheUpdateLockNotice) {
  const TrayModeCard travel = modeCard(RestrictionMode::travel);
  EXPECT_EQ(travel.title, "Turn on Travel Mode?");
  EXPECT_EQ(travel.confirmTitle, "Turn On Travel Mode");
  EXPECT_TRUE(travel.darkInk);
  const TrayModeCard lock = modeCard(RestrictionMode::lock);
  EXPECT_EQ(lock.title, "Lock the network?");
  EXPECT_EQ(lock.confirmTitle, "Lock Network");
  EXPECT_FALSE(lock.darkInk);
  EXPECT_EQ(travel.confirmInk(), Tone::DarkInk);
  EXPECT_EQ(lock.confirmInk(), Tone::White);
  EXPECT_EQ(lock.fill, Tone::Red);

  const Date now{1000};
  NetworkRestrictions restrictions;
  EXPECT_FALSE(updateLockNoticeShown(restrictions, now));
  restrictions.updateLockUntil = now + 1;
  EXPECT_TRUE(updateLockNoticeShown(restrictions, now));
  restrictions.updateLockUntil = now;
  EXPECT_FALSE(updateLockNoticeShown(restrictions, now));
}

}  // namespace
}  // namespace corvane
