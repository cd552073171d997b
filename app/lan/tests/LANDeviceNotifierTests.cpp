#include "corvane/app/lan/LANDeviceNotifier.hpp"

#include <gtest/gtest.h>

#include "TempFolder.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

// A notification service whose permission the test sets and which keeps what it is given.
class ScriptedNotifier final : public DesktopNotifier {
 public:
  NotificationAuthorization authorization = NotificationAuthorization::notDetermined;
  bool grants = true;
  int requests = 0;
  std::vector<DesktopNotification> posted;

  void readAuthorization(std::function<void(NotificationAuthorization)> done) override { done(authorization); }
  void requestAuthorization(std::function<void(bool)> done) override {
    ++requests;
    authorization = grants ? NotificationAuthorization::authorized : NotificationAuthorization::denied;
    done(grants);
  }
  void post(const DesktopNotification& notification, std::function<void(bool)> done) override {
    posted.push_back(notification);
    done(true);
  }
};

struct NotifierFixture : ::testing::Test {
  testing::TempFolder folder;
  UserDefaultsPtr defaults =
      std::make_shared<UserDefaults>(folder / "defaults.json", std::make_shared<ManualClock>(Date{760000000}));
  std::shared_ptr<ScriptedNotifier> service = std::make_shared<ScriptedNotifier>();
};

LANDevice studio() {
  LANDevice device{"00:1b:63:00:00:24", "192.168.1.24"};
  device.hostname = "Studio-MacBook.local";
  return device;
}

TEST_F(NotifierFixture, AFreshInstallationPostsNothing) {
  LANDeviceNotifier notifier(service, defaults);
  EXPECT_FALSE(notifier.isEnabled());
  notifier.post(studio());
  EXPECT_TRUE(service->posted.empty());
  EXPECT_EQ(service->requests, 0);
}

TEST_F(NotifierFixture, SwitchingOnAsksOnceAndThenEachNewDeviceIsAnnounced) {
  LANDeviceNotifier notifier(service, defaults);
  notifier.setEnabled(true);
  EXPECT_EQ(defaults->boolValue(LANDeviceNotifier::enabledKey), true);
  EXPECT_EQ(service->requests, 1);
  EXPECT_EQ(notifier.authorization(), NotificationAuthorization::authorized);
  notifier.setEnabled(true);
  EXPECT_EQ(service->requests, 1) << "a decided permission is not asked again";
  notifier.post(studio());
  LANDevice bare{"02:00:00:00:00:09", "192.168.1.9"};
  notifier.post(bare);
  ASSERT_EQ(service->posted.size(), 2u);
  EXPECT_EQ(service->posted[0], (DesktopNotification{"lan.00:1b:63:00:00:24", "New device on your network",
                                                     "Studio-MacBook at 192.168.1.24 just appeared.", "corvane.lan"}));
  EXPECT_EQ(service->posted[1].body, "192.168.1.9 at 192.168.1.9 just appeared.");
  // A later start reads the switch back.
  LANDeviceNotifier again(service, defaults);
  EXPECT_TRUE(again.isEnabled());
  EXPECT_EQ(again.authorization(), NotificationAuthorization::authorized);
}

TEST_F(NotifierFixture, ARefusedOrMissingServicePostsNothing) {
  service->authorization = NotificationAuthorization::denied;
  LANDeviceNotifier notifier(service, defaults);
  notifier.setEnabled(true);
  EXPECT_EQ(service->requests, 0);
  notifier.post(studio());
  EXPECT_TRUE(service->posted.empty());

  service->authorization = NotificationAuthorization::provisional;
  notifier.refreshAuthorization();
  notifier.post(studio());
  EXPECT_EQ(service->posted.size(), 1u) << "provisional permission posts";

  ASSERT_TRUE(defaults->setBool(LANDeviceNotifier::enabledKey, true));
  LANDeviceNotifier none(nullptr, defaults);
  EXPECT_FALSE(none.isEnabled());
  none.post(studio());
}

}  // namespace
}  // namespace corvane
