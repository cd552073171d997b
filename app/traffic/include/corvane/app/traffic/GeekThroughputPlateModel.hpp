#pragma once
// The view model of the geek throughput plate (GeekThroughputPlate.qml): the plate's state and
// texts, the Autoscale choice (stored as "corvane.throughputAutoscale", on by default) and the
// chart's geometry in the plot size the view reports. Recomputed once per burst of monitor
// changes (flush() for tests).

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <optional>

#include "corvane/app/traffic/GeekPlates.hpp"
#include "corvane/app/traffic/ThroughputMonitor.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class GeekThroughputPlateModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(bool hasSubtitle READ hasSubtitle NOTIFY changed)
  Q_PROPERTY(int state READ state NOTIFY changed)
  Q_PROPERTY(bool live READ live NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QString downRate READ downRate NOTIFY changed)
  Q_PROPERTY(QString upRate READ upRate NOTIFY changed)
  Q_PROPERTY(QString downLegendLabel READ downLegendLabel NOTIFY changed)
  Q_PROPERTY(QString upLegendLabel READ upLegendLabel NOTIFY changed)
  Q_PROPERTY(QString chartLabel READ chartLabel NOTIFY changed)
  Q_PROPERTY(bool autoscale READ autoscale NOTIFY changed)
  Q_PROPERTY(QString autoscaleTitle READ autoscaleTitle CONSTANT)
  Q_PROPERTY(QString autoscaleHelp READ autoscaleHelp CONSTANT)
  Q_PROPERTY(double scaleTop READ scaleTop NOTIFY changed)
  Q_PROPERTY(QVariantList downLine READ downLine NOTIFY chartChanged)
  Q_PROPERTY(QVariantList upLine READ upLine NOTIFY chartChanged)
  Q_PROPERTY(QVariantList downArea READ downArea NOTIFY chartChanged)
  Q_PROPERTY(bool hasLastPoint READ hasLastPoint NOTIFY chartChanged)
  Q_PROPERTY(QPointF lastDown READ lastDown NOTIFY chartChanged)
  Q_PROPERTY(QPointF lastUp READ lastUp NOTIFY chartChanged)
  Q_PROPERTY(QVariantList ticks READ ticks NOTIFY chartChanged)
  Q_PROPERTY(QStringList timeLabels READ timeLabels CONSTANT)
  Q_PROPERTY(QString downWord READ downWord CONSTANT)
  Q_PROPERTY(QString upWord READ upWord CONSTANT)

 public:
  enum State { ProtectionOff, NoData, Live };
  Q_ENUM(State)

  // `defaults` may be empty (the choice is then not kept).
  GeekThroughputPlateModel(ThroughputMonitor* monitor, UserDefaultsPtr defaults, bool protectionOff,
                           QObject* parent = nullptr);

  QString title() const { return QStringLiteral("Throughput"); }
  QString subtitle() const { return QString::fromStdString(texts_.subtitle.value_or("")); }
  bool hasSubtitle() const { return texts_.subtitle.has_value(); }
  int state() const { return static_cast<int>(texts_.state); }
  bool live() const { return texts_.state == ThroughputPlateState::live; }
  QString message() const { return QString::fromStdString(texts_.message); }
  QString downRate() const { return QString::fromStdString(texts_.downRate); }
  QString upRate() const { return QString::fromStdString(texts_.upRate); }
  QString downLegendLabel() const { return QString::fromStdString(texts_.downLegendLabel); }
  QString upLegendLabel() const { return QString::fromStdString(texts_.upLegendLabel); }
  QString chartLabel() const { return QString::fromStdString(texts_.chartLabel); }
  bool autoscale() const { return autoscale_; }
  QString autoscaleTitle() const { return QStringLiteral("Autoscale"); }
  QString autoscaleHelp() const {
    return QStringLiteral("Fit the chart scale to the last 30 min peak. Off holds a fixed 1 MB/s scale.");
  }
  double scaleTop() const { return scaleTop_; }
  QVariantList downLine() const { return downLine_; }
  QVariantList upLine() const { return upLine_; }
  QVariantList downArea() const { return downArea_; }
  bool hasLastPoint() const { return hasLast_; }
  QPointF lastDown() const { return lastDown_; }
  QPointF lastUp() const { return lastUp_; }
  QVariantList ticks() const { return ticks_; }
  QStringList timeLabels() const { return {QStringLiteral("30 m"), QStringLiteral("15 m"), QStringLiteral("now")}; }
  QString downWord() const { return QStringLiteral("Down"); }
  QString upWord() const { return QStringLiteral("Up"); }

  Q_INVOKABLE void setAutoscale(bool on);
  // The plot area the chart is drawn in, in points.
  Q_INVOKABLE void setPlotSize(double width, double height);
  void setProtectionOff(bool off);
  // Recomputes now instead of on the next turn of the event loop.
  Q_INVOKABLE void flush();

  static constexpr const char* autoscaleKey = "corvane.throughputAutoscale";

 Q_SIGNALS:
  void changed();
  void chartChanged();

 private:
  void schedule();

  QPointer<ThroughputMonitor> monitor_;
  UserDefaultsPtr defaults_;
  bool protectionOff_ = false;
  bool autoscale_ = true;
  std::optional<bool> shownAutoscale_;
  double plotWidth_ = 0, plotHeight_ = 0;
  QTimer coalesce_;

  ThroughputPlateTexts texts_;
  double scaleTop_ = 0;
  QVariantList downLine_, upLine_, downArea_, ticks_;
  bool hasLast_ = false;
  QPointF lastDown_, lastUp_;
};

}  // namespace corvane
