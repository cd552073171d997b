// New-device notices as a desktop's notification daemon receives them: the LAN monitor, its
// notifier and the application's freedesktop sender, on a bus of the test's own with
// python3-dbusmock's notification daemon as the service. A device that joins after the baseline
// reaches the daemon once, with its texts; a device of the baseline reaches it never.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>
#include <memory>
#include <string>
#include <vector>

#include "QtPrivateBus.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/lan/LANDeviceNotifier.hpp"
#include "corvane/app/lan/LANMonitor.hpp"
#include "corvane/app/traffic/DesktopNotificationService.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using testing::processEventsUntil;

// One call the daemon answered, as its mock interface reports it.
struct DaemonCall {
  QString method;
  QVariantList args;
};

// A bus of this test's own with the mock notification daemon on it; both stop with the object.
class MockNotificationBus {
 public:
  MockNotificationBus() {
    if (!bus_.ready()) return;
    const QString address = bus_.address();
    connection_ = std::make_unique<QDBusConnection>(bus_.connect());
    if (!connection_->isConnected()) return;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    daemon_.setProcessEnvironment(environment);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                   QStringLiteral("notification_daemon")});
    if (!daemon_.waitForStarted(10000)) return;
    ready_ = processEventsUntil([this] {
      return connection_->interface()->isServiceRegistered(
          QString::fromLatin1(DesktopNotificationService::serviceName));
    });
  }
  ~MockNotificationBus() {
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }

  bool ready() const { return ready_; }
  QDBusConnection& connection() { return *connection_; }

  // Every call the daemon has answered so far. Asked on the same connection as the notices are
  // sent on, so every notice sent before this call is in the answer.
  std::vector<DaemonCall> calls() {
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(QString::fromLatin1(DesktopNotificationService::serviceName),
                                       QString::fromLatin1(DesktopNotificationService::objectPath),
                                       QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls"));
    const QDBusMessage reply = connection_->call(ask, QDBus::Block, 10000);
    std::vector<DaemonCall> result;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      ADD_FAILURE() << "GetCalls failed: " << reply.errorMessage().toStdString();
      return result;
    }
    // a(tsav): the time, the method's name and its arguments.
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
      DaemonCall call;
      qulonglong time = 0;
      list.beginStructure();
      list >> time >> call.method;
      list.beginArray();
      while (!list.atEnd()) {
        QDBusVariant value;
        list >> value;
        call.args.push_back(value.variant());
      }
      list.endArray();
      list.endStructure();
      result.push_back(std::move(call));
    }
    list.endArray();
    return result;
  }

  std::vector<DaemonCall> notifyCalls() {
    std::vector<DaemonCall> notices;
    for (DaemonCall& call : calls()) {
      if (call.method == QStringLiteral("Notify")) notices.push_back(std::move(call));
    }
    return notices;
  }

 private:
  testing::QtPrivateBus bus_;
  QProcess daemon_;
  std::unique_ptr<QDBusConnection> connection_;
  bool ready_ = false;
};

LANScanResult seen(const char* mac, const char* ip, std::optional<std::string> hostname = std::nullopt,
                   bool gateway = false) {
  return LANScanResult{mac, ip, "eth0", std::move(hostname), std::nullopt, {}, gateway};
}

class LANNoticeDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) != 0) {
      GTEST_SKIP() << "python3-dbusmock is not installed (scripts/bootstrap installs it), so no notification "
                      "daemon is there to receive the notices.";
    }
    bus = std::make_unique<MockNotificationBus>();
    if (!bus->ready()) GTEST_SKIP() << "dbus-daemon or the mock notification daemon could not be started.";

    notifier =
        std::make_shared<LANDeviceNotifier>(std::make_shared<DesktopNotificationService>(bus->connection()), defaults);
    notifier->setEnabled(true);
    ASSERT_TRUE(processEventsUntil([&] { return notifier->authorization() == NotificationAuthorization::authorized; }))
        << "the running daemon counts as permission";

    LANMonitor::Settings settings;
    settings.reader = [this](std::function<void(LANReading)> done) { done(LANReading{next, false}); };
    settings.clock = clock;
    settings.defaults = defaults.get();
    settings.notifier = notifier;
    monitor = std::make_unique<LANMonitor>(false, std::move(settings));
  }

  void TearDown() override {
    monitor.reset();
    notifier.reset();
  }

  // One scan that reads `results`.
  void scan(std::vector<LANScanResult> results) {
    next = std::move(results);
    clock->advance(std::chrono::seconds(30));
    if (!monitor->isStarted()) {
      monitor->start();
    } else {
      monitor->scanNow();
    }
    ASSERT_FALSE(monitor->isScanning());
  }

  const std::vector<LANScanResult> baseline{seen("00:00:0a:00:00:01", "10.0.0.1", std::nullopt, true),
                                            seen("00:1b:63:00:00:14", "10.0.0.20", "Kitchen-Speaker.local")};

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760000000});
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  std::unique_ptr<MockNotificationBus> bus;
  std::shared_ptr<LANDeviceNotifier> notifier;
  std::unique_ptr<LANMonitor> monitor;
  std::vector<LANScanResult> next;
};

TEST_F(LANNoticeDelivery, ADeviceThatJoinsAfterTheBaselineReachesTheDaemonOnce) {
  scan(baseline);
  ASSERT_TRUE(monitor->hasBaseline());
  std::vector<LANScanResult> withNewcomer = baseline;
  withNewcomer.push_back(seen("00:1b:63:00:00:24", "10.0.0.24", "Studio-MacBook.local"));
  scan(withNewcomer);
  // Seen again: known now, so no second notice.
  scan(withNewcomer);

  ASSERT_TRUE(processEventsUntil([&] { return !bus->notifyCalls().empty(); }));
  const std::vector<DaemonCall> notices = bus->notifyCalls();
  ASSERT_EQ(notices.size(), 1u);
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  const QVariantList& args = notices[0].args;
  ASSERT_EQ(args.size(), 8);
  EXPECT_EQ(args[0].toString(), "Corvane");
  EXPECT_EQ(args[3].toString(), "New device on your network");
  EXPECT_EQ(args[4].toString(), "Studio-MacBook at 10.0.0.24 just appeared.");
}

TEST_F(LANNoticeDelivery, DevicesOfTheBaselinePostNothing) {
  scan(baseline);
  ASSERT_TRUE(monitor->hasBaseline());
  // The same devices, one at a new address: nobody new.
  std::vector<LANScanResult> again = baseline;
  again[1].ip = "10.0.0.21";
  scan(again);
  scan(baseline);
  EXPECT_TRUE(monitor->newDeviceIDs().empty());
  // Asked on the sending connection: any notice posted by the scans would be listed already.
  EXPECT_TRUE(bus->notifyCalls().empty());
  // The daemon does answer: a notice posted now is listed.
  LANDevice later{"02:00:00:00:00:09", "10.0.0.9"};
  notifier->post(later);
  ASSERT_TRUE(processEventsUntil([&] { return !bus->notifyCalls().empty(); }));
  EXPECT_EQ(bus->notifyCalls().at(0).args.at(4).toString(), "10.0.0.9 at 10.0.0.9 just appeared.");
}

}  // namespace
}  // namespace corvane
