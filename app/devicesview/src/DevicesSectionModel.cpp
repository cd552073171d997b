#include "corvane/app/devicesview/DevicesSectionModel.hpp"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include "corvane/app/devicesview/DeviceUsageTexts.hpp"
#include "corvane/app/kit/TimeTexts.hpp"

namespace corvane {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// "10:42" today, else the short date and the time.
QString startedText(Date start, Date now) {
  const auto local = [](Date date) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(date.unixTime() * 1000)));
  };
  const QDateTime when = local(start);
  const QLocale locale = QLocale::system();
  const QString time = when.time().toString(hourMinuteFormat(locale));
  if (when.date() == local(now).date()) return time;
  return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral(" ") + time;
}

}  // namespace

DevicesSectionModel::DevicesSectionModel(DeviceViewsEnvironment* environment, QObject* parent)
    : QObject(parent),
      environment_(environment),
      camera_(std::make_unique<LiveDeviceCardModel>(environment, CaptureDevice::camera, environment->isGeekMode())),
      microphone_(
          std::make_unique<LiveDeviceCardModel>(environment, CaptureDevice::microphone, environment->isGeekMode())),
      timeline_(std::make_unique<DeviceTodayTimelineModel>(environment)),
      history_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"key", "iconPath", "showsIcon", "title", "device",
                                                                "deviceSymbol", "started", "duration"})) {
  if (DeviceCenter* center = environment->devices()) {
    connect(center, &DeviceCenter::sessionsChanged, this, &DevicesSectionModel::refresh);
    connect(center, &DeviceCenter::monitoringEnabledChanged, this, &DevicesSectionModel::refresh);
  }
  connect(environment, &DeviceViewsEnvironment::modeChanged, this, [this] {
    if (!environment_) return;
    camera_->setDense(environment_->isGeekMode());
    microphone_->setDense(environment_->isGeekMode());
  });
  refresh();
}

QString DevicesSectionModel::offTitle() const { return QString::fromUtf8(devicetexts::monitoringOffText); }

QString DevicesSectionModel::offText() const {
  return QStringLiteral(
      "Corvane does not watch which apps use your camera and microphone, and records no history. Nothing "
      "recorded before is lost.");
}

void DevicesSectionModel::refresh() {
  if (!environment_) return;
  DeviceCenter* center = environment_->devices();
  const Date now = environment_->now();
  std::vector<QVariantMap> rows;
  if (center) {
    std::vector<DeviceSession> ended = center->history();
    std::ranges::stable_sort(ended, [](const DeviceSession& a, const DeviceSession& b) { return a.start > b.start; });
    for (const DeviceSession& session : ended) {
      const DeviceUsage& usage = session.usage;
      const std::string path = usage.app && usage.app->path ? *usage.app->path : std::string();
      const bool camera = usage.device == CaptureDevice::camera;
      rows.push_back(QVariantMap{
          {"key", q(usageKey(usage)) + QStringLiteral("@") + QString::number(session.start.sinceReference, 'f', 3)},
          {"iconPath", q(path)},
          {"showsIcon", usage.attribution != AttributionConfidence::unknown && !path.empty()},
          {"title", q(devicetexts::capitalizedPhrase(usage))},
          {"device", q(devicetexts::deviceTitle(usage.device))},
          {"deviceSymbol", camera ? "camera" : "mic"},
          {"started", startedText(session.start, now)},
          {"duration", q(devicetexts::usageDurationText(session.end.value_or(session.start) - session.start))},
      });
    }
  }
  history_->setRows(std::move(rows));
  const bool monitoring = center == nullptr || center->monitoringEnabled();
  const bool has = history_->count() > 0;
  if (monitoring == monitoring_ && has == hadHistory_) return;
  monitoring_ = monitoring;
  hadHistory_ = has;
  Q_EMIT changed();
}

void DevicesSectionModel::turnOnMonitoring() {
  if (DeviceCenter* center = environment_ ? environment_->devices() : nullptr) center->setMonitoringEnabled(true);
}

void DevicesSectionModel::clearHistory() {
  if (DeviceCenter* center = environment_ ? environment_->devices() : nullptr) center->clearHistory();
}

}  // namespace corvane
