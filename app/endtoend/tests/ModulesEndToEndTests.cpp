// The module manager and the scene profiles against the real filter executable, on the stand-in
// host, in the test's own folders: installing and switching the blocklist and the inbound
// firewall reach the filter's stored settings; Lockdown and then Home each change exactly the
// applied settings in one settings update, and the Now panel names the profile in effect until a
// change made elsewhere makes the set-up custom.

#include <gtest/gtest.h>

#include <memory>

#include "ApplicationEnvironment.hpp"
#include "ApplicationFilter.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/modules/SceneProfilesSectionModel.hpp"
#include "corvane/app/shell/CorvaneApp.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {
namespace {

class ModulesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    daemon = testing::startFilterForApplication(folder.path() / "filter");
    ASSERT_NE(daemon, nullptr);
  }
  // The filter's stored settings, as it wrote them last.
  std::optional<FilterSettings> stored() const {
    auto decoded = json::fromText<FilterSettings>(testing::fileText(daemon->group / "settings.json"));
    if (!decoded) return std::nullopt;
    return *decoded;
  }
  bool storedHolds(const std::function<bool(const FilterSettings&)>& test) const {
    return testing::processEventsUntil([&] {
      auto s = stored();
      return s && test(*s);
    });
  }

  testing::TempFolder folder;
  std::unique_ptr<testing::FilterDaemon> daemon;
  std::shared_ptr<MainThreadScheduler> mainThread = std::make_shared<MainThreadScheduler>();
};

TEST_F(ModulesEndToEnd, ModulesAndProfilesReachTheFilterOneWholeRecordAtATime) {
  CorvaneApp app(testing::applicationEnvironment(folder.path(), mainThread));
  AppModel& model = app.model();
  ASSERT_TRUE(testing::processEventsUntil([&] {
    return model.centres().client()->isConnected() && model.centres().rules().hasFilterSettings();
  })) << daemon->log();
  ModuleManager& modules = model.centres().modules();

  modules.install(ModuleID::trackerBlocker);
  modules.install(ModuleID::inboundFirewall);
  modules.install(ModuleID::dataBudget);
  ASSERT_TRUE(storedHolds([](const FilterSettings& s) { return s.blockTrackers && s.blockInbound; })) << daemon->log();
  modules.setEnabled(ModuleID::inboundFirewall, false);
  ASSERT_TRUE(storedHolds([](const FilterSettings& s) { return s.blockTrackers && !s.blockInbound; })) << daemon->log();
  modules.updateInboundBlock(true, 22, TransportProtocol::tcp, std::nullopt);
  EXPECT_EQ(modules.inboundBlocks().entries.size(), 1u);

  SceneProfilesSectionModel now(&model.centres().sceneProfiles(), &modules, &model.centres().rules().filterSettings());
  const FilterSettings before = model.centres().rules().settings();
  int updates = 0;
  QObject::connect(&model.centres().rules(), &RulesClient::settingsChanged, [&] { ++updates; });
  model.centres().sceneProfiles().apply(SceneProfile::defaults()[3].id);
  EXPECT_EQ(updates, 1) << "one settings update for the whole profile";
  EXPECT_TRUE(modules.isOn(ModuleID::inboundFirewall));
  EXPECT_FALSE(modules.isOn(ModuleID::dataBudget));
  FilterSettings lockdown = before;
  lockdown.defaultVerdict = Verdict::deny;
  lockdown.travelMode = true;
  lockdown.promptTimeout = 30;
  lockdown.reAskInterval = 300;
  lockdown.measureTraffic = false;
  lockdown.blockTrackers = true;
  lockdown.blockInbound = true;
  EXPECT_EQ(model.centres().rules().settings(), lockdown) << "exactly the applied settings changed";
  ASSERT_TRUE(storedHolds([](const FilterSettings& s) {
    return s.defaultVerdict == Verdict::deny && s.travelMode && s.blockInbound && !s.measureTraffic;
  })) << daemon->log();
  EXPECT_EQ(now.nowTitle(), "Lockdown");

  updates = 0;
  model.centres().sceneProfiles().apply(SceneProfile::defaults()[0].id);
  EXPECT_EQ(updates, 1);
  FilterSettings home = lockdown;
  home.defaultVerdict = Verdict::ask;
  home.travelMode = false;
  home.promptTimeout = 60;
  home.blockInbound = false;
  EXPECT_EQ(model.centres().rules().settings(), home);
  ASSERT_TRUE(storedHolds([](const FilterSettings& s) {
    return s.defaultVerdict == Verdict::ask && !s.travelMode && !s.blockInbound && s.promptTimeout == 60;
  })) << daemon->log();
  EXPECT_EQ(now.nowTitle(), "Home");

  model.centres().rules().setReAskInterval(600);  // changed elsewhere: the setup is a custom one now
  EXPECT_EQ(now.nowTitle(), "Custom setup");
  EXPECT_TRUE(now.nowCustom());
}

}  // namespace
}  // namespace corvane
