// The throttle detail over a demo centre: its model's states and actions, then the view drawn
// offscreen, clicked and grabbed in both appearances.

#include <gtest/gtest.h>

#include "QtTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/throttle/ThrottleDetailModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

FlowEvent logged(std::optional<std::string> identifier, std::string path, std::string address) {
  FlowEvent flow;
  flow.id = Uuid::random();
  flow.app = AppIdentity{std::move(identifier), std::nullopt, std::move(path), std::nullopt};
  flow.remote = {std::move(address), 443};
  flow.direction = FlowDirection::outbound;
  return flow;
}

class ThrottleDetailTest : public ::testing::Test {
 protected:
  ThrottleDetailTest() {
    ThrottleCenter::Setup setup;
    setup.clock = clock;
    setup.mainThread = std::make_shared<ManualScheduler>(clock);
    setup.helper.isDemo = true;
    centre = std::make_unique<ThrottleCenter>(std::move(setup));
    centre->setActive(true);
    detail = std::make_unique<ThrottleDetailModel>(centre.get(), [this] { return log; });
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  std::unique_ptr<ThrottleCenter> centre;
  std::vector<FlowEvent> log;
  std::unique_ptr<ThrottleDetailModel> detail;
};

TEST_F(ThrottleDetailTest, TheModelFollowsTheCentreAndEditsThroughIt) {
  EXPECT_TRUE(detail->showsShaperBanner());
  detail->install();
  EXPECT_FALSE(detail->showsShaperBanner()) << "the demo's shaper is on at once";

  EXPECT_EQ(detail->capRateText(), "Unlimited");
  detail->setCapEntry("2 MB/s");
  EXPECT_TRUE(detail->canSet());
  detail->submitCapEntry();
  EXPECT_EQ(centre->config().cap, (ThrottleCap{true, ThrottleRate(16'000'000)})) << "a typed rate switches the cap on";
  EXPECT_EQ(detail->capEntry(), "");
  EXPECT_EQ(detail->capRateText(), "16 Mb/s");
  EXPECT_EQ(detail->capRateTone(), tones::Tone::Accent);
  EXPECT_DOUBLE_EQ(detail->sliderPosition(), 0.5);

  detail->setCapEntry("letters");
  EXPECT_FALSE(detail->canSet());
  detail->submitCapEntry();
  EXPECT_EQ(detail->capEntry(), "letters") << "what does not read stays typed";
  EXPECT_EQ(centre->config().cap.rate.bitsPerSecond, 16'000'000);

  log = {logged("org.mozilla.firefox", "/usr/lib/firefox/firefox", "151.101.1.91"),
         logged(std::nullopt, "/usr/bin/rsync", "151.101.1.91")};
  const QVariantList offered = detail->offeredPrograms();
  ASSERT_EQ(offered.size(), 2);
  EXPECT_EQ(offered[0].toMap()["label"].toString(), "firefox");
  EXPECT_EQ(detail->limitsExplanation().toStdString(), throttle_texts::noLimitsExplanation);
  detail->addLimit("org.mozilla.firefox", "firefox");
  detail->addLimit("/usr/bin/rsync", "rsync");
  ASSERT_EQ(centre->config().apps.size(), 2u);
  EXPECT_EQ(centre->config().apps[0].rate.bitsPerSecond, 16'000'000) << "a new limit starts at the cap's rate";
  EXPECT_EQ(detail->offeredPrograms().size(), 0) << "a limited program is offered no more";
  EXPECT_EQ(detail->limitsExplanation().toStdString(), throttle_texts::sharedServers);

  for (const FlowEvent& flow : log) centre->observeFlow(flow);
  ASSERT_EQ(detail->limits()->rows().size(), 2u);
  EXPECT_EQ(detail->limits()->rows()[0].sharing, "Shares a server with rsync.");

  detail->setLimitEnabled("/usr/bin/rsync", false);
  EXPECT_FALSE(detail->limits()->rows()[1].enabled);
  detail->removeLimit("org.mozilla.firefox");
  ASSERT_EQ(detail->limits()->rows().size(), 1u);
  EXPECT_EQ(detail->limits()->rows()[0].sharing, std::nullopt);
}

TEST_F(ThrottleDetailTest, TheViewDrawsAndActsInBothAppearances) {
  centre->setCapEnabled(true);
  centre->setCapRate(4'000'000);
  centre->setLimit("org.mozilla.firefox", "firefox", 2'000'000);
  centre->setLimit("/usr/bin/rsync", "rsync", 800'000);
  centre->observeFlow(logged("org.mozilla.firefox", "/usr/lib/firefox/firefox", "185.199.108.153"));
  centre->observeFlow(logged(std::nullopt, "/usr/bin/rsync", "185.199.108.153"));
  for (const bool dark : {false, true}) {
    ViewHarness view({.dark = dark});
    ASSERT_TRUE(view.load("Corvane.Throttle", "ThrottleDetail", {{"model", QVariant::fromValue(detail.get())}}));
    view.root()->setProperty("width", 560);
    view.settle();
    EXPECT_TRUE(view.property("shaperBanner", "visible").toBool());
    EXPECT_EQ(view.property("capRate", "text").toString(), "4 Mb/s");
    EXPECT_FALSE(view.property("throttleMessage", "visible").toBool());
    EXPECT_EQ(view.property("limitsExplanation", "text").toString().toStdString(), throttle_texts::sharedServers);
    view.grab(dark ? "throttle-detail-dark.png" : "throttle-detail-light.png");
  }
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Throttle", "ThrottleDetail", {{"model", QVariant::fromValue(detail.get())}}));
  view.root()->setProperty("width", 560);
  view.settle();
  ASSERT_TRUE(view.click("installShaper"));
  view.settle();
  EXPECT_FALSE(view.property("shaperBanner", "visible").toBool());
  ASSERT_TRUE(view.click("removeLimit"));  // the first row's
  view.settle();
  ASSERT_EQ(centre->config().apps.size(), 1u);
  EXPECT_EQ(centre->config().apps[0].appKey, "/usr/bin/rsync");
}

}  // namespace
}  // namespace corvane
