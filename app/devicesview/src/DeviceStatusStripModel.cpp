#include "corvane/app/devicesview/DeviceStatusStripModel.hpp"

#include "corvane/app/devicesview/DeviceUsageTexts.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

DeviceStatusStripModel::DeviceStatusStripModel(DeviceViewsEnvironment* environment, QObject* parent)
    : QObject(parent), environment_(environment) {
  redraw_.setInterval(redrawMilliseconds);
  connect(&redraw_, &QTimer::timeout, this, &DeviceStatusStripModel::refresh);
  redraw_.start();
  connect(environment, &DeviceViewsEnvironment::modeChanged, this, &DeviceStatusStripModel::refresh);
  if (DeviceCenter* center = environment->devices()) {
    connect(center, &DeviceCenter::usagesChanged, this, &DeviceStatusStripModel::refresh);
    connect(center, &DeviceCenter::sessionsChanged, this, &DeviceStatusStripModel::refresh);
    connect(center, &DeviceCenter::monitoringEnabledChanged, this, &DeviceStatusStripModel::refresh);
  }
  refresh();
}

QString DeviceStatusStripModel::offText() const { return QString::fromUtf8(devicetexts::monitoringOffText); }

void DeviceStatusStripModel::refresh() {
  if (!environment_) return;
  DeviceCenter* center = environment_->devices();
  const Date now = environment_->now();
  const bool monitoring = center == nullptr || center->monitoringEnabled();
  bool lit = false;
  std::vector<QVariantMap> halves;
  for (const CaptureDevice device : {CaptureDevice::camera, CaptureDevice::microphone}) {
    static const std::vector<DeviceUsage> none;
    const std::vector<DeviceUsage>& usages = center ? center->usages(device) : none;
    const bool inUse = !usages.empty();
    lit = lit || inUse;
    const bool camera = device == CaptureDevice::camera;
    const std::string summary =
        devicetexts::usageSummaryText(usages, now, center ? center->sessions() : std::vector<DeviceSession>{});
    halves.push_back(QVariantMap{
        {"key", camera ? "camera" : "microphone"},
        {"symbol", inUse ? (camera ? "camera.fill" : "mic.fill") : (camera ? "camera" : "mic")},
        {"symbolTone", QVariant::fromValue(inUse ? Tone::AmberMark : Tone::Secondary)},
        {"title", q(devicetexts::deviceTitle(device))},
        {"summary", q(summary)},
        {"summaryTone", QVariant::fromValue(inUse ? Tone::Primary : Tone::Secondary)},
        {"inUse", inUse},
    });
  }
  const QString button = environment_->isGeekMode() ? QStringLiteral("Camera & Mic") : QStringLiteral("Details");
  halves_.setRows(std::move(halves));
  if (monitoring == monitoring_ && lit == edgeLit_ && button == buttonTitle_) return;
  monitoring_ = monitoring;
  edgeLit_ = lit;
  buttonTitle_ = button;
  Q_EMIT changed();
}

void DeviceStatusStripModel::openDetails() {
  if (environment_) environment_->openDevicesSection();
}

}  // namespace corvane
