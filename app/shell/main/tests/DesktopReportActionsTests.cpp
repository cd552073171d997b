// Showing a problem report in the file manager, on a message bus of the test's own: the file
// manager's ShowItems gets the report's address, and without a file manager, or when it fails,
// the report's folder is opened instead.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "DesktopReportActions.hpp"
#include "PrivateMessageBus.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"

namespace corvane {

// The file manager's interface as a desktop's file manager offers it; notes what it was asked.
class FakeFileManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  bool fails = false;
  std::vector<std::pair<QStringList, QString>> shown;

 public Q_SLOTS:
  Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId) {
    shown.emplace_back(uris, startupId);
    if (fails) sendErrorReply(QDBusError::Failed, QStringLiteral("The folder could not be shown."));
  }
};

// Stands for the desktop's opener of file addresses.
class OpenedAddresses : public QObject {
  Q_OBJECT

 public:
  std::vector<QUrl> opened;

 public Q_SLOTS:
  void open(const QUrl& url) { opened.push_back(url); }
};

namespace {

class DesktopReportActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    report = folder.path() / "reports" / "Corvane-report-20250115T103000.txt";
  }
  void TearDown() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDBusConnection::disconnectFromBus(clientName);
    QDBusConnection::disconnectFromBus(fileManagerName);
  }

  QDBusConnection connect(const QString& name) {
    return QDBusConnection::connectToBus(QString::fromStdString(bus.address()), name);
  }

  // The file manager on its own connection, owning its well-known name.
  void offerFileManager() {
    QDBusConnection connection = connect(fileManagerName);
    ASSERT_TRUE(connection.isConnected());
    ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                          QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  }

  testing::TempFolder folder;
  // A bus that does not start fails the test as it is made.
  testing::PrivateMessageBus bus{folder.path()};
  const QString clientName = QStringLiteral("corvane-reveal-client-%1").arg(::getpid());
  const QString fileManagerName = QStringLiteral("corvane-reveal-file-manager-%1").arg(::getpid());
  FakeFileManager fileManager;
  OpenedAddresses opener;
  std::filesystem::path report;
};

TEST_F(DesktopReportActionsTest, TheFileManagerIsAskedToShowTheReportItself) {
  offerFileManager();
  program::DesktopReportActions actions(connect(clientName));
  actions.revealFile(report);
  ASSERT_TRUE(testing::processEventsUntil([&] { return !fileManager.shown.empty(); }));
  ASSERT_EQ(fileManager.shown.size(), 1u);
  const QString address = QUrl::fromLocalFile(QString::fromStdString(report.string())).toString();
  EXPECT_EQ(fileManager.shown[0].first, QStringList{address});
  EXPECT_EQ(fileManager.shown[0].second, QString());
  testing::drainMainThread();
  EXPECT_TRUE(opener.opened.empty()) << "the folder is opened only when the file manager cannot show the file";
}

TEST_F(DesktopReportActionsTest, WithoutAFileManagerOrWhenItFailsTheFolderIsOpened) {
  const QUrl folderAddress = QUrl::fromLocalFile(QString::fromStdString(report.parent_path().string()));
  {
    program::DesktopReportActions actions(connect(clientName));
    actions.revealFile(report);
    ASSERT_TRUE(testing::processEventsUntil([&] { return !opener.opened.empty(); }));
    EXPECT_EQ(opener.opened, std::vector<QUrl>{folderAddress}) << "no file manager on the bus";
  }
  opener.opened.clear();
  fileManager.fails = true;
  offerFileManager();
  program::DesktopReportActions actions(connect(clientName));
  actions.revealFile(report);
  ASSERT_TRUE(testing::processEventsUntil([&] { return !opener.opened.empty(); }));
  EXPECT_EQ(fileManager.shown.size(), 1u);
  EXPECT_EQ(opener.opened, std::vector<QUrl>{folderAddress}) << "the file manager refused";
}

}  // namespace
}  // namespace corvane

#include "DesktopReportActionsTests.moc"
