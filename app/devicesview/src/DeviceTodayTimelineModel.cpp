#include "corvane/app/devicesview/DeviceTodayTimelineModel.hpp"

#include <cstdio>

#include "corvane/app/devicesview/DeviceTimeline.hpp"
#include "corvane/app/devicesview/DeviceUsageTexts.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

DeviceTodayTimelineModel::DeviceTodayTimelineModel(DeviceViewsEnvironment* environment, QObject* parent)
    : QObject(parent), environment_(environment) {
  redraw_.setInterval(redrawMilliseconds);
  connect(&redraw_, &QTimer::timeout, this, &DeviceTodayTimelineModel::refresh);
  redraw_.start();
  if (DeviceCenter* center = environment->devices()) {
    connect(center, &DeviceCenter::sessionsChanged, this, &DeviceTodayTimelineModel::refresh);
  }
  refresh();
}

QString DeviceTodayTimelineModel::help() const {
  return QStringLiteral(
             "Built from the camera and microphone history, so it covers only what the last %1 events still hold.")
      .arg(DeviceCenter::historyCapacity);
}

QStringList DeviceTodayTimelineModel::hours() const {
  QStringList labels;
  for (const int hour : {0, 6, 12, 18, 24}) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:00", hour);
    labels.push_back(QString::fromLatin1(text));
  }
  return labels;
}

void DeviceTodayTimelineModel::refresh() {
  if (!environment_) return;
  const Date now = environment_->now();
  const DayInterval day = calendarDay(now);
  DeviceCenter* center = environment_->devices();
  const std::vector<DeviceSession> none;
  const std::vector<DeviceSession>& sessions = center ? center->sessions() : none;
  std::vector<QVariantMap> lanes;
  for (const CaptureDevice device : {CaptureDevice::camera, CaptureDevice::microphone}) {
    const auto segments = DeviceTimelineSegment::segments(device, sessions, day, now);
    QVariantList bars;
    for (const DeviceTimelineSegment& bar : segments) {
      const double start = dayFraction(day, bar.start);
      bars.push_back(QVariantMap{{"start", start},
                                 {"span", dayFraction(day, bar.end) - start},
                                 {"live", bar.isLive},
                                 {"tone", QVariant::fromValue(bar.isLive ? Tone::AmberMark : Tone::Secondary)}});
    }
    const QString title = QString::fromStdString(devicetexts::deviceTitle(device));
    lanes.push_back(QVariantMap{{"key", device == CaptureDevice::camera ? "camera" : "microphone"},
                                {"title", title},
                                {"symbol", device == CaptureDevice::camera ? "camera" : "mic"},
                                {"accessibleName", title + QStringLiteral(" today")},
                                {"summary", QString::fromStdString(laneSummary(segments))},
                                {"bars", bars}});
  }
  const double marker = dayFraction(day, now);
  lanes_.setRows(std::move(lanes));
  if (marker == marker_) return;
  marker_ = marker;
  Q_EMIT changed();
}

}  // namespace corvane
