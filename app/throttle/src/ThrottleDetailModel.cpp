#include "corvane/app/throttle/ThrottleDetailModel.hpp"

#include <QVariantMap>
#include <utility>

namespace corvane {

QVariant ThrottleLimitRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const ThrottleDetailContent::Row& row = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole: return QString::fromStdString(row.id.text());
    case AppKeyRole: return QString::fromStdString(row.appKey);
    case LabelRole: return QString::fromStdString(row.label);
    case RateTextRole: return QString::fromStdString(row.rateText);
    case EnabledRole: return row.enabled;
    case SharingRole: return QString::fromStdString(row.sharing.value_or(""));
    default: return {};
  }
}

QHash<int, QByteArray> ThrottleLimitRowsModel::roleNames() const {
  return {{IdRole, "key"},          {AppKeyRole, "appKey"},  {LabelRole, "label"}, {RateTextRole, "rateText"},
          {EnabledRole, "enabled"}, {SharingRole, "sharing"}};
}

ThrottleDetailModel::ThrottleDetailModel(ThrottleCenter* centre,
                                         std::function<std::vector<FlowEvent>()> recentConnections, QObject* parent)
    : QObject(parent), centre_(centre), recentConnections_(std::move(recentConnections)), limits_(this) {
  if (centre_) {
    for (auto signal : {&ThrottleCenter::configChanged, &ThrottleCenter::messageChanged, &ThrottleCenter::planChanged,
                        &ThrottleCenter::statusChanged}) {
      connect(centre_, signal, this, &ThrottleDetailModel::refresh);
    }
    connect(&centre_->helper(), &ThrottleHelperClient::stateChanged, this, &ThrottleDetailModel::refresh);
  }
  refresh();
}

void ThrottleDetailModel::refresh() {
  limits_.replaceRows(centre_ ? ThrottleDetailContent::rows(centre_->config(), centre_->endpoints())
                              : std::vector<ThrottleDetailContent::Row>{});
  Q_EMIT changed();
}

bool ThrottleDetailModel::showsShaperBanner() const {
  return !centre_ || ThrottleDetailContent::showsShaperBanner(centre_->helper().state());
}

bool ThrottleDetailModel::capEnabled() const { return centre_ && centre_->config().cap.enabled; }

QString ThrottleDetailModel::capRateText() const {
  return QString::fromStdString(ThrottleDetailContent::rateText(centre_ ? centre_->config().cap.rate : ThrottleRate()));
}

Tone ThrottleDetailModel::capRateTone() const {
  return ThrottleDetailContent::capTone(centre_ ? centre_->config().cap : ThrottleCap{});
}

double ThrottleDetailModel::sliderPosition() const {
  return centre_ ? centre_->config().cap.rate.sliderPosition() : 0.0;
}

void ThrottleDetailModel::setCapEntry(const QString& entry) {
  if (entry == capEntry_) return;
  capEntry_ = entry;
  Q_EMIT changed();
}

bool ThrottleDetailModel::canSet() const {
  return centre_ && ThrottleDetailContent::canSet(capEntry_.toStdString(), centre_->config().preferredUnit);
}

QVariantList ThrottleDetailModel::unitOptions() const {
  QVariantList options;
  for (RateUnit unit : RateUnitInfo::all) {
    options.append(QVariantMap{{"value", static_cast<int>(unit)}, {"title", text(RateUnitInfo::shortText(unit))}});
  }
  return options;
}

int ThrottleDetailModel::preferredUnit() const {
  return static_cast<int>(centre_ ? centre_->config().preferredUnit : RateUnit::megabitsPerSecond);
}

bool ThrottleDetailModel::hasLimits() const { return centre_ && !centre_->config().apps.empty(); }

bool ThrottleDetailModel::showsMessage() const { return centre_ && centre_->message().has_value(); }

QString ThrottleDetailModel::messageText() const {
  return centre_ ? QString::fromStdString(centre_->message().value_or("")) : QString();
}

void ThrottleDetailModel::install() {
  if (!centre_ || installing_) return;
  installing_ = true;
  Q_EMIT changed();
  QPointer<ThrottleDetailModel> self = this;
  centre_->helper().registerHelper([self] {
    if (!self) return;
    self->installing_ = false;
    if (self->centre_) self->centre_->push();
    Q_EMIT self->changed();
  });
}

void ThrottleDetailModel::setCapEnabled(bool enabled) {
  if (centre_) centre_->setCapEnabled(enabled);
}

void ThrottleDetailModel::moveSlider(double position) {
  if (centre_) centre_->setCapRate(ThrottleRate::fromSlider(position).bitsPerSecond);
}

void ThrottleDetailModel::setPreferredUnit(int unit) {
  for (RateUnit known : RateUnitInfo::all)
    if (static_cast<int>(known) == unit && centre_) centre_->setPreferredUnit(known);
}

void ThrottleDetailModel::submitCapEntry() {
  if (!centre_) return;
  const std::optional<std::int64_t> bits =
      ThrottleDetailContent::capEntry(capEntry_.toStdString(), centre_->config().preferredUnit);
  if (!bits) return;
  centre_->setCapRate(*bits);
  if (!centre_->config().cap.enabled) centre_->setCapEnabled(true);
  setCapEntry(QString());
}

QVariantList ThrottleDetailModel::offeredPrograms() const {
  QVariantList offered;
  if (!centre_ || !recentConnections_) return offered;
  for (const auto& program : ThrottleDetailContent::offeredPrograms(recentConnections_(), centre_->config())) {
    offered.append(
        QVariantMap{{"key", QString::fromStdString(program.key)}, {"label", QString::fromStdString(program.label)}});
  }
  return offered;
}

void ThrottleDetailModel::addLimit(const QString& key, const QString& label) {
  if (!centre_) return;
  centre_->setLimit(key.toStdString(), label.toStdString(), ThrottleDetailContent::startingRate(centre_->config()));
}

void ThrottleDetailModel::setLimitEnabled(const QString& appKey, bool enabled) {
  if (centre_) centre_->setLimitEnabled(appKey.toStdString(), enabled);
}

void ThrottleDetailModel::removeLimit(const QString& appKey) {
  if (centre_) centre_->removeLimit(appKey.toStdString());
}

}  // namespace corvane
