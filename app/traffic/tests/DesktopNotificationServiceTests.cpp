// Budget alerts over a private D-Bus bus started by the test, with a stand-in notification
// service on it: the alert arrives once, and with no service the centre reports alerts blocked.

#include "corvane/app/traffic/DesktopNotificationService.hpp"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QVariantMap>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "QtPrivateBus.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/traffic/DataBudgetCenter.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using testing::processEventsUntil;

// What a desktop's notification daemon is asked, kept.
class StandInNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Call {
    QString appName;
    QString summary;
    QString body;
    QVariantMap hints;
  };
  std::vector<Call> calls;

 public Q_SLOTS:
  uint Notify(const QString& appName, uint /*replacesId*/, const QString& /*icon*/, const QString& summary,
              const QString& body, const QStringList& /*actions*/, const QVariantMap& hints, int /*timeout*/) {
    calls.push_back({appName, summary, body, hints});
    return static_cast<uint>(calls.size());
  }
  QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

class DesktopNotificationServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus.ready()) GTEST_SKIP() << "dbus-daemon could not be started, so no private bus is there to test on.";
    client = std::make_unique<QDBusConnection>(bus.connect());
    serviceSide = std::make_unique<QDBusConnection>(bus.connect());
    ASSERT_TRUE(client->isConnected());
    ASSERT_TRUE(serviceSide->isConnected());
  }

  void startService() {
    ASSERT_TRUE(serviceSide->registerObject(QString::fromLatin1(DesktopNotificationService::objectPath), &service,
                                            QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceSide->registerService(QString::fromLatin1(DesktopNotificationService::serviceName)));
  }

  // A round trip to the service, after which every earlier call to it has arrived.
  void roundTrip() {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(DesktopNotificationService::serviceName),
        QString::fromLatin1(DesktopNotificationService::objectPath),
        QString::fromLatin1(DesktopNotificationService::serviceName), QStringLiteral("GetCapabilities"));
    bool answered = false;
    QDBusPendingCallWatcher watcher(client->asyncCall(call));
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
    ASSERT_TRUE(processEventsUntil([&] { return answered; }));
  }

  std::unique_ptr<DataBudgetCenter> makeCenter() {
    DataBudgetCenter::Parts parts;
    parts.feed = &feed;
    parts.clock = clock;
    parts.calendar = fixedOffsetBudgetCalendar(0);
    parts.write = [](const DataBudgetState&) { return true; };
    parts.notifier = std::make_shared<DesktopNotificationService>(*client);
    return std::make_unique<DataBudgetCenter>(std::move(parts));
  }

  void publish(double rate) {
    TrafficSnapshot snapshot;
    snapshot.generatedAt = clock->now();
    snapshot.downBytesPerSecond = rate;
    snapshot.topApps.push_back(AppTraffic{"thunderbird", std::nullopt, "/usr/lib/thunderbird/thunderbird", 0, rate});
    feed.publish(snapshot);
    clock->advance(std::chrono::seconds(1));
  }

  testing::QtPrivateBus bus;
  std::unique_ptr<QDBusConnection> client;
  std::unique_ptr<QDBusConnection> serviceSide;
  StandInNotifications service;
  TrafficFeed feed;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(*parseIso8601("2026-03-16T10:00:00Z"));
};

TEST_F(DesktopNotificationServiceTest, ABudgetCrossingPostsExactlyOneNotification) {
  startService();
  auto center = makeCenter();
  center->setActive(true);
  ASSERT_TRUE(processEventsUntil([&] { return center->authorization() == NotificationAuthorization::authorized; }));
  EXPECT_FALSE(center->notificationsBlocked());
  center->setBudget("/usr/lib/thunderbird/thunderbird", 250'000'000);
  for (int i = 0; i < 5; ++i) publish(100'000'000);
  ASSERT_TRUE(processEventsUntil([&] { return !service.calls.empty(); }));
  roundTrip();
  ASSERT_EQ(service.calls.size(), 1u);
  const StandInNotifications::Call& call = service.calls[0];
  EXPECT_EQ(call.appName, "Corvane");
  EXPECT_EQ(call.summary, "Data budget reached");
  EXPECT_EQ(call.body, "thunderbird has used 300 MB of its 250 MB monthly budget.");
  EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), "quillot.corvane");
  EXPECT_EQ(call.hints.value(QStringLiteral("x-corvane-identifier")).toString(),
            "databudget.2026-03./usr/lib/thunderbird/thunderbird");
}

TEST_F(DesktopNotificationServiceTest, WithNoServiceAlertsAreBlockedUntilOneStarts) {
  auto center = makeCenter();
  center->setActive(true);
  ASSERT_TRUE(processEventsUntil([&] { return center->notificationsBlocked(); }));
  EXPECT_EQ(center->authorization(), NotificationAuthorization::denied);
  // A notification daemon that starts later clears the warning by itself.
  startService();
  ASSERT_TRUE(processEventsUntil([&] { return !center->notificationsBlocked(); }));
  EXPECT_EQ(center->authorization(), NotificationAuthorization::authorized);
}

// A notification daemon that the bus starts on the first call to its name, as many desktops have:
// it owns no name until then, and the alert starts it.
TEST(DesktopNotificationActivation, AServiceTheBusStartsOnDemandCountsAndTheAlertStartsIt) {
  if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) != 0) {
    GTEST_SKIP() << "python3-dbusmock is not installed (scripts/bootstrap installs it).";
  }
  testing::TempFolder folder;
  const std::filesystem::path services = folder.path() / "services";
  std::filesystem::create_directories(services);
  const std::filesystem::path calls = folder.path() / "calls.log";
  std::ofstream(services / "org.freedesktop.Notifications.service")
      << "[D-BUS Service]\nName=org.freedesktop.Notifications\n"
      << "Exec=/usr/bin/python3 -m dbusmock --template notification_daemon -l " << calls.string() << "\n";
  testing::QtPrivateBus bus(services);
  if (!bus.ready()) GTEST_SKIP() << "dbus-daemon could not be started, so no private bus is there to test on.";
  QDBusConnection client = bus.connect();
  ASSERT_TRUE(client.isConnected());
  ASSERT_FALSE(client.interface()->isServiceRegistered(QString::fromLatin1(DesktopNotificationService::serviceName)));

  TrafficFeed feed;
  auto clock = std::make_shared<ManualClock>(*parseIso8601("2026-03-16T10:00:00Z"));
  std::vector<DataBudgetState> writes;
  DataBudgetCenter::Parts parts;
  parts.feed = &feed;
  parts.clock = clock;
  parts.calendar = fixedOffsetBudgetCalendar(0);
  parts.write = [&](const DataBudgetState& state) {
    writes.push_back(state);
    return true;
  };
  parts.notifier = std::make_shared<DesktopNotificationService>(client);
  DataBudgetCenter center(std::move(parts));
  center.setActive(true);
  ASSERT_TRUE(processEventsUntil([&] { return center.authorization() != NotificationAuthorization::notDetermined; }));
  EXPECT_EQ(center.authorization(), NotificationAuthorization::authorized);
  EXPECT_FALSE(center.notificationsBlocked());

  center.setBudget("/usr/bin/curl", 1000);
  TrafficSnapshot snapshot;
  snapshot.generatedAt = clock->now();
  snapshot.downBytesPerSecond = 5000;
  snapshot.topApps.push_back(AppTraffic{"curl", std::nullopt, "/usr/bin/curl", 0, 5000});
  feed.publish(snapshot);
  clock->advance(std::chrono::seconds(1));
  snapshot.generatedAt = clock->now();
  feed.publish(snapshot);
  const auto logged = [&] {
    std::ifstream in(calls);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  ASSERT_TRUE(processEventsUntil([&] { return logged().find("Notify \"Corvane\"") != std::string::npos; },
                                 std::chrono::seconds(20)))
      << logged();
  // Taken by the service: the mark is in the file.
  ASSERT_TRUE(
      processEventsUntil([&] { return !writes.empty() && writes.back().period.alerted.contains("/usr/bin/curl"); }));
}

}  // namespace
}  // namespace corvane

#include "DesktopNotificationServiceTests.moc"
