// The lock banners and the program verdict picker over a fake root model link: which banner
// holds, what "Turn Off" and "Unlock Now" do, and the picker's words, selection and choice.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "FakeModelLink.hpp"
#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/LockBanners.hpp"

namespace corvane {
namespace {

using testing::FakeModelLink;

constexpr Date now{1000};

TEST(LockBannerKind, TheUpdateLockGoesFirstThenTheNetworkLockThenTravelMode) {
  struct Case {
    const char* what;
    NetworkRestrictions restrictions;
    std::optional<UpdateLockState> record;
    LockBannerKind kind;
  } const cases[] = {
      {"nothing", {}, std::nullopt, LockBannerKind::none},
      {"travel mode", {false, true, std::nullopt}, std::nullopt, LockBannerKind::travelMode},
      {"both locks: the network lock", {true, true, std::nullopt}, std::nullopt, LockBannerKind::networkLock},
      {"update lock with network lock", {true, false, now + 60}, std::nullopt, LockBannerKind::updating},
      {"update lock, record without restart",
       {false, false, now + 60},
       UpdateLockState{false},
       LockBannerKind::updating},
      {"update lock, restart pending", {false, false, now + 60}, UpdateLockState{true}, LockBannerKind::restartPending},
      {"update lock past: the network lock",
       {true, false, now - 1},
       UpdateLockState{true},
       LockBannerKind::networkLock},
      {"update lock ending now holds no more", {false, true, now}, std::nullopt, LockBannerKind::travelMode},
      {"update lock past, nothing else", {false, false, now - 1}, std::nullopt, LockBannerKind::none},
  };
  for (const Case& c : cases) EXPECT_EQ(lockBannerKind(c.restrictions, c.record, now), c.kind) << c.what;
}

TEST(LockBannerTexts, EachKindItsSymbolSentenceColourAndButtons) {
  EXPECT_EQ(lockBannerSymbol(LockBannerKind::networkLock), "lock.shield.fill");
  EXPECT_EQ(lockBannerText(LockBannerKind::networkLock),
            "Network Lock is on. This computer is cut off from the network, allowed apps included.");
  EXPECT_EQ(lockBannerColor(LockBannerKind::networkLock, true), brandColor(BrandColor::red, true));
  EXPECT_EQ(lockBannerSymbol(LockBannerKind::travelMode), "airplane");
  EXPECT_EQ(lockBannerText(LockBannerKind::travelMode),
            "Travel Mode is on. Only connections a rule allows get through.");
  EXPECT_EQ(lockBannerColor(LockBannerKind::travelMode, false), brandColor(BrandColor::amber, false));
  EXPECT_EQ(lockBannerSymbol(LockBannerKind::updating), "arrow.triangle.2.circlepath");
  EXPECT_EQ(lockBannerText(LockBannerKind::updating),
            "Updating Corvane. The network is paused while the filter is replaced and comes back on its own.");
  EXPECT_FALSE(lockBannerOffersRestart(LockBannerKind::updating));
  EXPECT_EQ(lockBannerText(LockBannerKind::restartPending),
            "Restart this computer to finish updating Corvane. The network stays paused until the new filter runs.");
  EXPECT_TRUE(lockBannerOffersRestart(LockBannerKind::restartPending));
  EXPECT_EQ(lockBannerColor(LockBannerKind::restartPending, true), brandColor(BrandColor::amber, true));
}

TEST(LockBannerTurnOff, TurnsOffTheNetworkLockFirstAndNeverBoth) {
  EXPECT_EQ(restrictionsAfterTurnOff({true, true, std::nullopt}), std::make_pair(false, true));
  EXPECT_EQ(restrictionsAfterTurnOff({true, false, std::nullopt}), std::make_pair(false, false));
  EXPECT_EQ(restrictionsAfterTurnOff({false, true, std::nullopt}), std::make_pair(false, false));

  FakeModelLink link;
  link.values = {true, true, std::nullopt};
  LockBannerModel model;
  model.setLink(&link);
  EXPECT_EQ(model.kind(), LockBannerKind::networkLock);
  QSignalSpy changed(&model, &LockBannerModel::changed);
  model.turnOff();
  ASSERT_EQ(link.restrictionsSet.size(), 1u);
  EXPECT_EQ(link.restrictionsSet[0], std::make_pair(false, true));
  // The next banner is travel mode, in amber.
  EXPECT_EQ(model.kind(), LockBannerKind::travelMode);
  EXPECT_EQ(model.color(), brandColor(BrandColor::amber, false));
  EXPECT_EQ(changed.size(), 1);
  model.turnOff();
  EXPECT_FALSE(model.shown());
}

TEST(UnlockUpdateNow, LiftsTheLockWithinThreeSecondsAndUnlocksWithItsOutcome) {
  for (const bool success : {true, false}) {
    FakeModelLink link;
    unlockUpdateNow(link);
    EXPECT_EQ(link.installingSet, std::vector<bool>{false});
    ASSERT_EQ(link.lifts.size(), 1u);
    EXPECT_EQ(link.lifts[0], std::chrono::milliseconds(3000));
    EXPECT_TRUE(link.unlocks.empty());  // not before the filter answers
    link.pendingLift(success);
    EXPECT_EQ(link.unlocks, std::vector<bool>{success});
  }
}

TEST(UnlockUpdateNow, WithoutAFilterClientTheUnlockFailsAtOnceAndAGoneLinkIgnoresTheAnswer) {
  FakeModelLink alone;
  alone.client = false;
  unlockUpdateNow(alone);
  EXPECT_TRUE(alone.lifts.empty());
  EXPECT_EQ(alone.unlocks, std::vector<bool>{false});
  EXPECT_EQ(alone.installingSet, std::vector<bool>{false});

  std::function<void(bool)> late;
  {
    auto link = std::make_unique<FakeModelLink>();
    unlockUpdateNow(*link);
    late = link->pendingLift;
  }
  late(true);  // the link is gone: nothing happens, nothing crashes
}

TEST(LockBannerModel, TheUpdateBannersModelAlwaysTellsOfTheUpdate) {
  FakeModelLink link;
  link.values = {true, true, std::nullopt};  // no update lock: the network banner's choice
  LockBannerModel model;
  model.setUpdateOnly(true);
  model.setLink(&link);
  EXPECT_EQ(model.kind(), LockBannerKind::updating);
  link.record = UpdateLockState{true};
  Q_EMIT link.changed();
  EXPECT_EQ(model.kind(), LockBannerKind::restartPending);
  EXPECT_EQ(model.color(), brandColor(BrandColor::amber, false));
}

TEST(LockBannerModel, RestartAndUnlockReachTheLinkAndAGoneLinkHidesTheBanner) {
  auto link = std::make_unique<FakeModelLink>();
  link->values.updateLockUntil = link->clock + 60;
  link->record = UpdateLockState{true};
  LockBannerModel model;
  model.setLink(link.get());
  EXPECT_TRUE(model.updating());
  EXPECT_TRUE(model.offersRestart());
  model.restartNow();
  EXPECT_EQ(link->restarts, 1);
  model.unlockNow();
  EXPECT_EQ(link->lifts.size(), 1u);
  link.reset();
  EXPECT_FALSE(model.shown());
  model.turnOff();  // no link: nothing to do
  model.unlockNow();
  EXPECT_EQ(model.link(), nullptr);
}

TEST(AppVerdictPicker, WordsPerModeAndAskStandsForNoAppWideRule) {
  EXPECT_EQ(appVerdictOptions(false),
            (std::vector<AppVerdictOption>{
                {Verdict::allow, "Allow all"}, {Verdict::ask, "Ask"}, {Verdict::deny, "Deny all"}}));
  EXPECT_EQ(appVerdictOptions(true), (std::vector<AppVerdictOption>{
                                         {Verdict::allow, "Allow"}, {Verdict::ask, "Ask"}, {Verdict::deny, "Block"}}));
  EXPECT_EQ(appVerdictSelection(std::nullopt), Verdict::ask);
  EXPECT_EQ(appVerdictSelection(Verdict::deny), Verdict::deny);
  EXPECT_EQ(appVerdictToSet(Verdict::ask), std::nullopt);
  EXPECT_EQ(appVerdictToSet(Verdict::allow), Verdict::allow);
}

TEST(AppVerdictPicker, ChoosingSetsTheProgramsAppWideVerdictAndFollowsTheLink) {
  FakeModelLink link;
  AppVerdictPickerModel model;
  model.setLink(&link);
  model.setIdentityMap({{"signingIdentifier", "com.example.mail"}, {"teamIdentifier", ""}, {"path", "/usr/bin/mail"}});
  EXPECT_EQ(model.selection(), static_cast<int>(Verdict::ask));
  ASSERT_FALSE(link.verdictsAsked.empty());
  EXPECT_EQ(link.verdictsAsked.back().signingIdentifier, "com.example.mail");
  EXPECT_EQ(link.verdictsAsked.back().teamIdentifier, std::nullopt);  // an empty team is none
  EXPECT_EQ(link.verdictsAsked.back().path, "/usr/bin/mail");
  QSignalSpy changed(&model, &AppVerdictPickerModel::changed);
  model.choose(static_cast<int>(Verdict::deny));
  ASSERT_EQ(link.verdictsSet.size(), 1u);
  EXPECT_EQ(link.verdictsSet[0].first, Verdict::deny);
  EXPECT_EQ(model.selection(), static_cast<int>(Verdict::deny));
  EXPECT_GE(changed.size(), 1);
  model.choose(static_cast<int>(Verdict::ask));
  EXPECT_EQ(link.verdictsSet[1].first, std::nullopt);
  model.choose(7);  // not a verdict
  EXPECT_EQ(link.verdictsSet.size(), 2u);
}

}  // namespace
}  // namespace corvane
