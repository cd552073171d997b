#include "corvane/app/traffic/GeekThroughputPlateModel.hpp"

#include <QVariantMap>

namespace corvane {
namespace {

QVariantList pointList(const std::vector<ChartPointXY>& points) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(points.size()));
  for (const ChartPointXY& point : points) list.push_back(QPointF(point.x, point.y));
  return list;
}

}  // namespace

GeekThroughputPlateModel::GeekThroughputPlateModel(ThroughputMonitor* monitor, UserDefaultsPtr defaults,
                                                   bool protectionOff, QObject* parent)
    : QObject(parent), monitor_(monitor), defaults_(std::move(defaults)), protectionOff_(protectionOff) {
  if (defaults_) autoscale_ = defaults_->boolValue(autoscaleKey).value_or(true);
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(0);
  connect(&coalesce_, &QTimer::timeout, this, &GeekThroughputPlateModel::flush);
  if (monitor_) {
    for (auto signal : {&ThroughputMonitor::freshChanged, &ThroughputMonitor::snapshotChanged,
                        &ThroughputMonitor::rawPeakChanged, &ThroughputMonitor::samplesChanged}) {
      connect(monitor_, signal, this, &GeekThroughputPlateModel::schedule);
    }
  }
  flush();
}

void GeekThroughputPlateModel::schedule() {
  if (!coalesce_.isActive()) coalesce_.start();
}

void GeekThroughputPlateModel::setAutoscale(bool on) {
  if (autoscale_ == on) return;
  autoscale_ = on;
  if (defaults_) (void)defaults_->setBool(autoscaleKey, on);
  flush();
}

void GeekThroughputPlateModel::setPlotSize(double width, double height) {
  if (width == plotWidth_ && height == plotHeight_) return;
  plotWidth_ = width;
  plotHeight_ = height;
  flush();
}

void GeekThroughputPlateModel::setProtectionOff(bool off) {
  if (protectionOff_ == off) return;
  protectionOff_ = off;
  flush();
}

void GeekThroughputPlateModel::flush() {
  coalesce_.stop();
  const bool fresh = monitor_ && monitor_->fresh();
  const TrafficSnapshot& snapshot = monitor_ ? monitor_->snapshot() : TrafficSnapshot::empty();
  const ThroughputPlateTexts texts = throughputPlateTexts(protectionOff_, fresh, snapshot);
  const double top = throughputScaleTop(autoscale_, monitor_ ? monitor_->rawPeak() : 0);
  // The autoscale choice itself is part of what `changed` covers.
  const bool textsChanged = !(texts == texts_) || top != scaleTop_ || autoscale_ != shownAutoscale_;
  texts_ = texts;
  scaleTop_ = top;
  shownAutoscale_ = autoscale_;
  if (textsChanged) Q_EMIT changed();

  ThroughputChartGeometry chart;
  if (texts_.state == ThroughputPlateState::live) {
    chart = throughputChart(monitor_->chartPoints(), scaleTop_, plotWidth_, plotHeight_);
  } else {
    chart = throughputChart({}, scaleTop_, plotWidth_, plotHeight_);
  }
  downLine_ = pointList(chart.downLine);
  upLine_ = pointList(chart.upLine);
  downArea_ = pointList(chart.downArea);
  hasLast_ = chart.lastDown.has_value();
  lastDown_ = hasLast_ ? QPointF(chart.lastDown->x, chart.lastDown->y) : QPointF();
  lastUp_ = hasLast_ ? QPointF(chart.lastUp->x, chart.lastUp->y) : QPointF();
  ticks_.clear();
  for (const auto& tick : chart.ticks) {
    ticks_.push_back(
        QVariantMap{{QStringLiteral("y"), tick.y}, {QStringLiteral("label"), QString::fromStdString(tick.label)}});
  }
  Q_EMIT chartChanged();
}

}  // namespace corvane
