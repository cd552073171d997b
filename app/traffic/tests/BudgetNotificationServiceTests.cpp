// Budget alerts over a private D-Bus bus started by the test, with a stand-in notification
// service on it: the alert arrives once, and with no service the centre reports alerts blocked.

#include "corvane/app/traffic/BudgetNotificationService.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QVariantMap>

#include "QtTestSupport.hpp"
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

// A bus daemon of this test's own, stopped with it.
class PrivateBus {
 public:
  PrivateBus() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000) || !daemon_.waitForReadyRead(10000)) return;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }
  bool ready() const { return !address_.isEmpty(); }
  // A new connection to the bus, named uniquely in this process.
  QDBusConnection connect() {
    names_.push_back(QStringLiteral("budget-test-%1-%2").arg(::getpid()).arg(names_.size()));
    return QDBusConnection::connectToBus(address_, names_.back());
  }

 private:
  QProcess daemon_;
  QString address_;
  std::vector<QString> names_;
};

class BudgetNotificationServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus.ready()) GTEST_SKIP() << "dbus-daemon could not be started, so no private bus is there to test on.";
    client = std::make_unique<QDBusConnection>(bus.connect());
    serviceSide = std::make_unique<QDBusConnection>(bus.connect());
    ASSERT_TRUE(client->isConnected());
    ASSERT_TRUE(serviceSide->isConnected());
  }

  void startService() {
    ASSERT_TRUE(serviceSide->registerObject(QString::fromLatin1(BudgetNotificationService::objectPath), &service,
                                            QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceSide->registerService(QString::fromLatin1(BudgetNotificationService::serviceName)));
  }

  // A round trip to the service, after which every earlier call to it has arrived.
  void roundTrip() {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(BudgetNotificationService::serviceName),
        QString::fromLatin1(BudgetNotificationService::objectPath),
        QString::fromLatin1(BudgetNotificationService::serviceName), QStringLiteral("GetCapabilities"));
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
    parts.notifier = std::make_shared<BudgetNotificationService>(*client);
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

  PrivateBus bus;
  std::unique_ptr<QDBusConnection> client;
  std::unique_ptr<QDBusConnection> serviceSide;
  StandInNotifications service;
  TrafficFeed feed;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(*parseIso8601("2026-03-16T10:00:00Z"));
};

TEST_F(BudgetNotificationServiceTest, ABudgetCrossingPostsExactlyOneNotification) {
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

TEST_F(BudgetNotificationServiceTest, WithNoServiceAlertsAreBlockedUntilOneStarts) {
  auto center = makeCenter();
  center->setActive(true);
  ASSERT_TRUE(processEventsUntil([&] { return center->notificationsBlocked(); }));
  EXPECT_EQ(center->authorization(), NotificationAuthorization::denied);
  // A notification daemon that starts later clears the warning by itself.
  startService();
  ASSERT_TRUE(processEventsUntil([&] { return !center->notificationsBlocked(); }));
  EXPECT_EQ(center->authorization(), NotificationAuthorization::authorized);
}

}  // namespace
}  // namespace corvane

#include "BudgetNotificationServiceTests.moc"
