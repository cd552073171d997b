#pragma once
// The Inbound section's view model: the listening sockets of the module manager's last scan,
// grouped by program and filtered, with their block state, and the actions that ask the module
// manager to scan, switch the module on, block or unblock. Its only state of its own is the
// filter and the time of the last tick (every 30 seconds while listeners are known), which keeps
// remaining times current. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <map>
#include <string>

#include "corvane/app/inbound/InboundTexts.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

class InboundSectionModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString listenerCount READ listenerCount NOTIFY changed)
  Q_PROPERTY(QString explanation READ explanation CONSTANT)
  Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
  Q_PROPERTY(bool moduleOn READ moduleOn NOTIFY changed)
  Q_PROPERTY(QString bannerText READ bannerText CONSTANT)
  Q_PROPERTY(QString rescanLabel READ rescanLabel CONSTANT)
  Q_PROPERTY(QString turnOnLabel READ turnOnLabel CONSTANT)
  Q_PROPERTY(bool hasListeners READ hasListeners NOTIFY changed)
  Q_PROPERTY(QString placeholderTitle READ placeholderTitle NOTIFY changed)
  Q_PROPERTY(QString placeholderDescription READ placeholderDescription NOTIFY changed)
  Q_PROPERTY(QString filter READ filter NOTIFY changed)
  // {key, id, value, title, detail, red, tint, selected} for "listening", "reachable" and "blocked".
  Q_PROPERTY(corvane::KeyedListModel* counters READ counters CONSTANT)
  // {key, id, name, pidText, portCount, rows}, in display order; rows: a list of its own of {key, id,
  // endpoint, reachable, tone, protocol, scope, status, blocked, statusTone, menuHeading}. Keyed by
  // group and listener, so a tick that moves one remaining time changes that row alone and a row's
  // open Block menu stays open.
  Q_PROPERTY(corvane::KeyedListModel* groups READ groups CONSTANT)
  Q_PROPERTY(QString noMatchText READ noMatchText CONSTANT)
  Q_PROPERTY(QStringList durations READ durations CONSTANT)
  Q_PROPERTY(QString blockLabel READ blockLabel CONSTANT)
  Q_PROPERTY(QString blockTooltip READ blockTooltip CONSTANT)
  Q_PROPERTY(QString unblockLabel READ unblockLabel CONSTANT)

 public:
  static constexpr int tickMilliseconds = 30'000;

  InboundSectionModel(ModuleManager* modules, ClockPtr clock, QObject* parent = nullptr);

  QString title() const { return QStringLiteral("Inbound"); }
  QString listenerCount() const { return listenerCount_; }
  QString explanation() const;
  bool scanning() const { return scanning_; }
  bool moduleOn() const { return moduleOn_; }
  QString bannerText() const;
  QString rescanLabel() const { return QStringLiteral("Rescan"); }
  QString turnOnLabel() const { return QStringLiteral("Turn On"); }
  bool hasListeners() const { return hasListeners_; }
  QString placeholderTitle() const;
  QString placeholderDescription() const;
  QString filter() const { return QString::fromUtf8(rawValue(filter_).data(), qsizetype(rawValue(filter_).size())); }
  KeyedListModel* counters() { return &counters_; }
  KeyedListModel* groups() { return &groups_; }
  QString noMatchText() const { return QStringLiteral("No listener matches this filter."); }
  QStringList durations() const;
  QString blockLabel() const { return QStringLiteral("Block"); }
  QString blockTooltip() const { return QStringLiteral("Block inbound connections to this port"); }
  QString unblockLabel() const { return QStringLiteral("Unblock"); }

  // The section came on screen: a scan starts unless one runs.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void rescan();
  Q_INVOKABLE void turnOn();
  // "listening", "reachable" or "blocked"; anything else changes nothing.
  Q_INVOKABLE void selectFilter(const QString& filter);
  // The row's port and transport blocked for the duration at `index` in `durations`.
  Q_INVOKABLE void block(const QString& rowId, int index);
  Q_INVOKABLE void unblock(const QString& rowId);
  // One timeline tick: the rows are worked out again at the clock's time.
  Q_INVOKABLE void tick();

 Q_SIGNALS:
  void changed();

 private:
  void rebuild();

  QPointer<ModuleManager> modules_;
  ClockPtr clock_;
  InboundFilter filter_ = InboundFilter::listening;
  Date now_;
  QTimer ticker_;
  std::map<std::string, Listener> rowsById_;
  QString listenerCount_;
  bool scanning_ = false;
  bool moduleOn_ = false;
  bool hasListeners_ = false;
  KeyedMapRows counters_{{"key", "id", "value", "title", "detail", "red", "tint", "selected"}};
  KeyedMapRows groups_{{"key", "id", "name", "pidText", "portCount", "rows"}};
  // Each shown group's rows, by group id; children of this model.
  std::map<QString, KeyedMapRows*> groupRows_;
};

}  // namespace corvane
