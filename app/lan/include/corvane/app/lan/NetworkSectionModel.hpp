#pragma once
// The Network section's view model over the LAN monitor: the texts, states and rows the view draws,
// from NetworkSectionContent, recomputed when the monitor, its notifier or the search changes
// (coalesced to one per event-loop turn; flush() for tests). The rows' ages ("now", "2m ago") are
// redrawn every 5 s besides, since nothing else changes while a device sits in the list. Its
// invokables go to the monitor and the notifier. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/lan/LANMonitor.hpp"
#include "corvane/app/lan/NetworkSectionContent.hpp"
#include "corvane/app/lan/OUIDatabase.hpp"

namespace corvane {

class NetworkSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The main window makes the Network section's model.")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString detail READ detail NOTIFY changed)
  Q_PROPERTY(bool showsSearch READ showsSearch NOTIFY changed)
  Q_PROPERTY(QString query READ query NOTIFY changed)
  Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
  Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
  Q_PROPERTY(QString probingNote READ probingNote NOTIFY changed)
  Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
  Q_PROPERTY(QString progressText READ progressText CONSTANT)
  Q_PROPERTY(QString scanButtonTitle READ scanButtonTitle NOTIFY changed)
  Q_PROPERTY(Body body READ body NOTIFY changed)
  Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
  Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY changed)
  Q_PROPERTY(QString guideHeading READ guideHeading CONSTANT)
  Q_PROPERTY(QString guideText READ guideText CONSTANT)
  Q_PROPERTY(bool hasNew READ hasNew NOTIFY changed)
  Q_PROPERTY(QString newTitle READ newTitle NOTIFY changed)
  Q_PROPERTY(QString newExplanation READ newExplanation CONSTANT)
  Q_PROPERTY(QString markAllSeenLabel READ markAllSeenLabel CONSTANT)
  Q_PROPERTY(QString seenLabel READ seenLabel CONSTANT)
  Q_PROPERTY(QString knownTitle READ knownTitle CONSTANT)
  Q_PROPERTY(QString knownCount READ knownCount NOTIFY changed)
  Q_PROPERTY(QString knownNote READ knownNote NOTIFY changed)
  Q_PROPERTY(QString notifyTitle READ notifyTitle CONSTANT)
  Q_PROPERTY(bool notifyEnabled READ notifyEnabled NOTIFY changed)
  Q_PROPERTY(bool notificationsBlocked READ notificationsBlocked NOTIFY changed)
  Q_PROPERTY(QString blockedNote READ blockedNote NOTIFY changed)
  Q_PROPERTY(bool showsServices READ showsServices NOTIFY columnsChanged)
  Q_PROPERTY(bool showsFirstSeen READ showsFirstSeen NOTIFY columnsChanged)
  Q_PROPERTY(double columnSpacing READ columnSpacing NOTIFY columnsChanged)
  Q_PROPERTY(double macWidth READ macWidth NOTIFY columnsChanged)
  Q_PROPERTY(QStringList headers READ headers CONSTANT)
  Q_PROPERTY(QString kindTooltip READ kindTooltip CONSTANT)
  Q_PROPERTY(QString gatewayTag READ gatewayTag CONSTANT)
  Q_PROPERTY(QString newTag READ newTag CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* newRows READ newRows CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* knownRows READ knownRows CONSTANT)

 public:
  enum Body { GuideBody, ListBody, EmptyBody };
  Q_ENUM(Body)

  static constexpr int ageRedrawMilliseconds = 5000;

  NetworkSectionModel(LANMonitor* monitor, std::shared_ptr<const OUIDatabase> makers, QObject* parent = nullptr);

  QString title() const { return q(content_.title); }
  QString detail() const { return q(content_.detail.value_or("")); }
  bool showsSearch() const { return content_.showsSearch; }
  QString query() const { return query_; }
  QString searchPlaceholder() const { return networktexts::searchPlaceholder; }
  QString explanation() const { return q(content_.explanation); }
  // Why no probes go out; empty while they do.
  QString probingNote() const { return q(content_.probingNote.value_or("")); }
  bool showsProgress() const { return content_.showsProgress; }
  QString progressText() const { return networktexts::scanning; }
  QString scanButtonTitle() const { return q(content_.scanButtonTitle); }
  Body body() const;
  QString emptyTitle() const { return q(content_.emptyTitle); }
  QString emptyDescription() const { return q(content_.emptyDescription); }
  QString guideHeading() const { return networktexts::guideHeading; }
  QString guideText() const { return networktexts::guideText; }
  bool hasNew() const { return content_.newTitle.has_value(); }
  QString newTitle() const { return q(content_.newTitle.value_or("")); }
  QString newExplanation() const { return networktexts::newExplanation; }
  QString markAllSeenLabel() const { return networktexts::markAllSeen; }
  QString seenLabel() const { return QStringLiteral("Seen"); }
  QString knownTitle() const { return networktexts::knownTitle; }
  QString knownCount() const { return q(content_.knownCount); }
  QString knownNote() const { return q(content_.knownNote.value_or("")); }
  QString notifyTitle() const { return networktexts::notifyTitle; }
  bool notifyEnabled() const;
  bool notificationsBlocked() const { return content_.notificationsBlocked; }
  QString blockedNote() const { return q(content_.blockedNote.value_or("")); }
  bool showsServices() const { return columns_.showsServices; }
  bool showsFirstSeen() const { return columns_.showsFirstSeen; }
  double columnSpacing() const { return columns_.spacing; }
  double macWidth() const { return columns_.macWidth; }
  // Device, IP, MAC, Kind, Bonjour services, First seen, Last seen.
  QStringList headers() const;
  QString kindTooltip() const { return networktexts::kindTooltip; }
  QString gatewayTag() const { return networktexts::gatewayTag; }
  QString newTag() const { return networktexts::newTag; }
  KeyedListModel* newRows() const { return newRows_.get(); }
  KeyedListModel* knownRows() const { return knownRows_.get(); }

  // The section came on screen: the monitor may rescan, the permission is read again.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void scanNow();
  Q_INVOKABLE void markAllSeen();
  Q_INVOKABLE void markSeen(const QString& mac);
  Q_INVOKABLE void setQuery(const QString& query);
  Q_INVOKABLE void setNotifyEnabled(bool on);
  // The width the device tables have, which decides their columns.
  Q_INVOKABLE void setTableWidth(double width);

  // Recomputes now what a change scheduled.
  void flush();
  // The rows again at the clock's present moment (the redraw timer, "ageRedraw", calls it).
  void redrawAges();

 Q_SIGNALS:
  void changed();
  void columnsChanged();

 private:
  static QString q(const std::string& text) { return QString::fromStdString(text); }
  void schedule();
  std::vector<QVariantMap> rows(const std::vector<LANDevice>& devices, bool isNew) const;

  LANMonitor* monitor_;
  std::shared_ptr<const OUIDatabase> makers_;
  QString query_;
  NetworkSectionContent content_;
  // What the last change told, beside the content: the switch and the search text.
  bool shownNotify_ = false;
  QString shownQuery_ = QStringLiteral("\n");
  std::unique_ptr<KeyedMapRows> newRows_;
  std::unique_ptr<KeyedMapRows> knownRows_;
  LANColumns columns_ = LANColumns::forWidth(1000);
  QTimer coalesce_;
  QTimer* ageRedraw_;
};

}  // namespace corvane
