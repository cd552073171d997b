#pragma once
// The Updates pane of Settings: what it shows, worked out as plain values (updatesPaneContent),
// and its model (UpdatesPaneModel) over the update driver and the managed settings, for
// UpdatesPane.qml. The Settings section's pane host places the view.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>

#include "corvane/app/updates/CorvaneUpdateDriver.hpp"

namespace corvane {

struct UpdatesPaneInputs {
  bool canCheck = false;
  // Already formatted for the user's locale; none before the first check.
  std::optional<std::string> lastCheckText;
  bool automaticChecks = true;
  bool automaticDownloads = false;
  std::string versionText;
  bool geek = false;
  // What an organisation forces, when it does.
  std::optional<bool> managedChecks;
  std::optional<bool> managedInstall;
  bool lockSettings = false;
  std::optional<std::string> packageManagerSource;
  std::string primaryHost;
  std::string fallbackHost;
};

struct UpdatesPaneContent {
  std::string title = "Updates";
  bool packageManaged = false;
  std::string packageManagedLabel;
  std::string packageManagedHelp;
  bool checksOn = false;
  bool checksLocked = false;
  bool downloadsOn = false;
  bool downloadsEnabled = false;
  bool downloadsLocked = false;
  std::string versionText;
  std::string lastCheckedHelp;
  bool checkNowEnabled = false;
  bool showSource = false;
  std::string sourceHelp;
  std::string sourcePrimary;
  std::string sourceFallback;
  std::string lockNotice;
  std::string sourceNotice;

  bool operator==(const UpdatesPaneContent&) const = default;
};

UpdatesPaneContent updatesPaneContent(const UpdatesPaneInputs& inputs);

// The host of a feed address ("https://updates.quillot.net/corvane/appcast.json" gives
// "updates.quillot.net").
std::string hostOf(const std::string& url);

class UpdatesPaneModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application makes the Updates pane's model.")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool packageManaged READ packageManaged NOTIFY changed)
  Q_PROPERTY(QString packageManagedLabel READ packageManagedLabel NOTIFY changed)
  Q_PROPERTY(QString packageManagedHelp READ packageManagedHelp NOTIFY changed)
  Q_PROPERTY(bool checksOn READ checksOn NOTIFY changed)
  Q_PROPERTY(bool checksLocked READ checksLocked NOTIFY changed)
  Q_PROPERTY(bool downloadsOn READ downloadsOn NOTIFY changed)
  Q_PROPERTY(bool downloadsEnabled READ downloadsEnabled NOTIFY changed)
  Q_PROPERTY(bool downloadsLocked READ downloadsLocked NOTIFY changed)
  Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
  Q_PROPERTY(QString lastCheckedHelp READ lastCheckedHelp NOTIFY changed)
  Q_PROPERTY(bool checkNowEnabled READ checkNowEnabled NOTIFY changed)
  Q_PROPERTY(bool showSource READ showSource NOTIFY changed)
  Q_PROPERTY(QString sourceHelp READ sourceHelp NOTIFY changed)
  Q_PROPERTY(QString sourcePrimary READ sourcePrimary NOTIFY changed)
  Q_PROPERTY(QString sourceFallback READ sourceFallback NOTIFY changed)
  Q_PROPERTY(QString lockNotice READ lockNotice NOTIFY changed)
  Q_PROPERTY(QString sourceNotice READ sourceNotice NOTIFY changed)
  Q_PROPERTY(QString checksLabel READ checksLabel CONSTANT)
  Q_PROPERTY(QString downloadsLabel READ downloadsLabel CONSTANT)
  Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)
  Q_PROPERTY(QString lastCheckedLabel READ lastCheckedLabel CONSTANT)
  Q_PROPERTY(QString checkNowTitle READ checkNowTitle CONSTANT)
  Q_PROPERTY(QString sourceLabel READ sourceLabel CONSTANT)
  Q_PROPERTY(QString managedCaption READ managedCaption CONSTANT)
  // The application menu's command, enabled as "Check Now" is.
  Q_PROPERTY(QString commandTitle READ commandTitle CONSTANT)

 public:
  // The automatic switches are read once here, as the pane opens; they change only through it.
  UpdatesPaneModel(CorvaneUpdateDriver* driver, std::string primaryHost, std::string fallbackHost,
                   QObject* parent = nullptr);

  void setGeek(bool geek);
  void setManaged(std::optional<bool> checks, std::optional<bool> install, bool lockSettings);
  const UpdatesPaneContent& content() const { return content_; }

  QString title() const { return q(content_.title); }
  bool packageManaged() const { return content_.packageManaged; }
  QString packageManagedLabel() const { return q(content_.packageManagedLabel); }
  QString packageManagedHelp() const { return q(content_.packageManagedHelp); }
  bool checksOn() const { return content_.checksOn; }
  bool checksLocked() const { return content_.checksLocked; }
  bool downloadsOn() const { return content_.downloadsOn; }
  bool downloadsEnabled() const { return content_.downloadsEnabled; }
  bool downloadsLocked() const { return content_.downloadsLocked; }
  QString versionText() const { return q(content_.versionText); }
  QString lastCheckedHelp() const { return q(content_.lastCheckedHelp); }
  bool checkNowEnabled() const { return content_.checkNowEnabled; }
  bool showSource() const { return content_.showSource; }
  QString sourceHelp() const { return q(content_.sourceHelp); }
  QString sourcePrimary() const { return q(content_.sourcePrimary); }
  QString sourceFallback() const { return q(content_.sourceFallback); }
  QString lockNotice() const { return q(content_.lockNotice); }
  QString sourceNotice() const { return q(content_.sourceNotice); }
  QString checksLabel() const { return QStringLiteral("Check for updates automatically"); }
  QString downloadsLabel() const { return QStringLiteral("Download and install automatically"); }
  QString versionLabel() const { return QStringLiteral("Current version"); }
  QString lastCheckedLabel() const { return QStringLiteral("Last checked"); }
  QString checkNowTitle() const { return QStringLiteral("Check Now"); }
  QString sourceLabel() const { return QStringLiteral("Update source"); }
  QString managedCaption() const { return QStringLiteral("Managed by your organization"); }
  QString commandTitle() const { return QStringLiteral("Check for Updates\u2026"); }

  Q_INVOKABLE void setAutomaticChecks(bool on);
  Q_INVOKABLE void setAutomaticDownloads(bool on);
  Q_INVOKABLE void checkNow();

 Q_SIGNALS:
  void changed();

 private:
  static QString q(const std::string& text) { return QString::fromStdString(text); }
  void recompute();

  QPointer<CorvaneUpdateDriver> driver_;
  UpdatesPaneInputs inputs_;
  UpdatesPaneContent content_;
};

}  // namespace corvane
