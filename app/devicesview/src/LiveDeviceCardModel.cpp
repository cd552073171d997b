#include "corvane/app/devicesview/LiveDeviceCardModel.hpp"

#include "corvane/app/devicesview/DeviceUsageTexts.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

const QList<QByteArray> rowRoles{"key",           "iconPath",   "showsIcon",   "iconSize",    "title",
                                 "markVisible",   "markSymbol", "markTone",    "markHelp",    "markAccessible",
                                 "tagVisible",    "tagSymbol",  "tagLabel",    "tagTone",     "tagHelp",
                                 "tagAccessible", "elapsed",    "dense",       "processLine", "pathLine",
                                 "hasPath",       "deviceLine", "quitEnabled", "quitTooltip", "quitTitle"};

}  // namespace

LiveDeviceCardModel::LiveDeviceCardModel(DeviceViewsEnvironment* environment, CaptureDevice device, bool dense,
                                         QObject* parent)
    : QObject(parent),
      environment_(environment),
      device_(device),
      dense_(dense),
      rows_(std::make_unique<KeyedMapRows>(rowRoles)) {
  elapsed_.setInterval(elapsedMilliseconds);
  connect(&elapsed_, &QTimer::timeout, this, &LiveDeviceCardModel::refresh);
  elapsed_.start();
  if (DeviceCenter* center = environment->devices()) {
    connect(center, &DeviceCenter::usagesChanged, this, &LiveDeviceCardModel::refresh);
    connect(center, &DeviceCenter::sessionsChanged, this, &LiveDeviceCardModel::refresh);
    connect(center, &DeviceCenter::monitoringEnabledChanged, this, &LiveDeviceCardModel::refresh);
    connect(center, &DeviceCenter::simulatedAttributionAvailableChanged, this, &LiveDeviceCardModel::refresh);
    connect(center, &DeviceCenter::cameraAttributionChanged, this, &LiveDeviceCardModel::refresh);
  }
  connect(environment, &DeviceViewsEnvironment::modeChanged, this, &LiveDeviceCardModel::failureChanged);
  refresh();
}

QString LiveDeviceCardModel::title() const { return q(devicetexts::deviceTitle(device_)); }

void LiveDeviceCardModel::setDense(bool dense) {
  if (dense == dense_) return;
  dense_ = dense;
  refresh();
  Q_EMIT changed();
}

QString LiveDeviceCardModel::symbol() const {
  const bool camera = device_ == CaptureDevice::camera;
  if (active_) return camera ? QStringLiteral("camera.fill") : QStringLiteral("mic.fill");
  return camera ? QStringLiteral("camera") : QStringLiteral("mic");
}

Tone LiveDeviceCardModel::symbolTone() const { return active_ ? Tone::AmberMark : Tone::Secondary; }

Tone LiveDeviceCardModel::statusTone() const { return active_ ? Tone::Amber : Tone::Secondary; }

QString LiveDeviceCardModel::idleText() const { return q(devicetexts::idleText(device_)); }

QString LiveDeviceCardModel::hintText() const { return q(devicetexts::cameraHint(dense_)); }

void LiveDeviceCardModel::refresh() {
  if (!environment_) return;
  DeviceCenter* center = environment_->devices();
  static const std::vector<DeviceUsage> none;
  static const std::vector<DeviceSession> noSessions;
  const std::vector<DeviceUsage>& usages = center ? center->usages(device_) : none;
  const std::vector<DeviceSession>& sessions = center ? center->sessions() : noSessions;
  const Date now = environment_->now();
  std::vector<QVariantMap> rows;
  for (const DeviceUsage& usage : usages) {
    using enum AttributionConfidence;
    std::string iconPath;
    if (usage.app && usage.app->path && !usage.app->path->empty()) {
      iconPath = *usage.app->path;
    } else if (usage.app && usage.app->bundleIdentifier) {
      iconPath = environment_->applicationPath(*usage.app->bundleIdentifier).value_or("");
    }
    const devicetexts::ConfidenceLook tag = devicetexts::confidenceLook(usage.attribution);
    const bool nameable = devicetexts::isNameable(usage);
    const std::string path = usage.app && usage.app->path ? *usage.app->path : std::string();
    rows.push_back(QVariantMap{
        {"key", q(usageKey(usage))},
        {"iconPath", q(iconPath)},
        {"showsIcon", usage.attribution != unknown && !iconPath.empty()},
        {"iconSize", dense_ ? 28 : 32},
        {"title", q(dense_ ? devicetexts::namedProgram(usage) : devicetexts::capitalizedPhrase(usage))},
        {"markVisible", !dense_ && usage.attribution != exact},
        {"markSymbol", QStringLiteral("questionmark.circle")},
        {"markTone", QVariant::fromValue(usage.attribution == unknown ? Tone::AmberMark : Tone::Secondary)},
        {"markHelp", q(tag.help)},
        {"markAccessible",
         usage.attribution == unknown ? QStringLiteral("Unknown app") : QStringLiteral("Attribution inferred")},
        {"tagVisible", dense_},
        {"tagSymbol", q(tag.symbol)},
        {"tagLabel", q(tag.label)},
        {"tagTone", QVariant::fromValue(tag.amber ? Tone::AmberMark : Tone::Secondary)},
        {"tagHelp", q(tag.help)},
        {"tagAccessible", QStringLiteral("Attribution ") + q(tag.label).toLower()},
        {"elapsed", q(devicetexts::elapsedText(usage, now, sessions))},
        {"dense", dense_},
        {"processLine", q(devicetexts::processLine(usage))},
        {"pathLine", q(path)},
        {"hasPath", !path.empty()},
        {"deviceLine", q(devicetexts::deviceLine(usage))},
        {"quitEnabled", nameable},
        {"quitTooltip", q(devicetexts::forceQuitTooltip(usage))},
        {"quitTitle", QString::fromUtf8(devicetexts::forceQuitTitle)},
    });
  }
  rows_->setRows(std::move(rows));
  const bool active = !usages.empty();
  const QString status = q(devicetexts::cardStatus(usages.size()));
  // The card's centre says whether attribution is available; simulated, it is the demo's switch.
  const bool attribution = center == nullptr || center->isCameraAttributionAvailable();
  const bool running = center != nullptr && center->monitoringEnabled();
  const bool hint = device_ == CaptureDevice::camera && running && !attribution;
  usages_ = usages;
  if (active == active_ && status == status_ && hint == showsHint_) return;
  active_ = active;
  status_ = status;
  showsHint_ = hint;
  Q_EMIT changed();
}

QString LiveDeviceCardModel::failureTitle() const { return QString::fromUtf8(devicetexts::failureTitle); }

QString LiveDeviceCardModel::failureMessage() const {
  if (!failure_ || !failedUsage_) return {};
  return q(devicetexts::terminateMessage(*failure_, devicetexts::namedProgram(*failedUsage_)));
}

bool LiveDeviceCardModel::failureOffersForce() const {
  return failure_ && failure_->kind == TerminateError::Kind::protectedProcess && environment_ &&
         environment_->isGeekMode();
}

QString LiveDeviceCardModel::forceAnywayTitle() const { return QString::fromUtf8(devicetexts::forceAnywayTitle); }

QString LiveDeviceCardModel::okTitle() const { return QString::fromUtf8(devicetexts::okTitle); }

QString LiveDeviceCardModel::cancelTitle() const { return QString::fromUtf8(devicetexts::cancelTitle); }

QString LiveDeviceCardModel::confirmTitle() const {
  return confirming_ ? q(devicetexts::confirmationTitle(*confirming_)) : QString();
}

QString LiveDeviceCardModel::confirmMessage() const {
  return confirming_ ? q(devicetexts::confirmationMessage(*confirming_)) : QString();
}

QString LiveDeviceCardModel::confirmAction() const {
  return confirming_ ? q(devicetexts::confirmationAction(*confirming_)) : QString();
}

void LiveDeviceCardModel::askForceQuit(const QString& key) {
  for (const DeviceUsage& usage : usages_) {
    if (q(usageKey(usage)) != key) continue;
    // The button is disabled for what cannot be named; a stale press does nothing.
    if (!devicetexts::isNameable(usage)) return;
    confirming_ = usage;
    Q_EMIT confirmingChanged();
    return;
  }
}

void LiveDeviceCardModel::confirmForceQuit() {
  if (!confirming_) return;
  const DeviceUsage usage = *confirming_;
  confirming_.reset();
  Q_EMIT confirmingChanged();
  run(usage, false);
}

void LiveDeviceCardModel::cancelForceQuit() {
  if (!confirming_) return;
  confirming_.reset();
  Q_EMIT confirmingChanged();
}

void LiveDeviceCardModel::forceQuitAnyway() {
  if (!failureOffersForce() || !failedUsage_) return;
  const DeviceUsage usage = *failedUsage_;
  failure_.reset();
  failedUsage_.reset();
  Q_EMIT failureChanged();
  run(usage, true);
}

void LiveDeviceCardModel::dismissFailure() {
  if (!failure_) return;
  failure_.reset();
  failedUsage_.reset();
  Q_EMIT failureChanged();
}

void LiveDeviceCardModel::run(const DeviceUsage& usage, bool force) {
  DeviceCenter* center = environment_ ? environment_->devices() : nullptr;
  if (!center || !usage.app) return;
  const auto done = center->terminate(*usage.app, force);
  if (done) return;
  failedUsage_ = usage;
  failure_ = done.error();
  Q_EMIT failureChanged();
}

}  // namespace corvane
