#include "corvane/app/kit/LockBanners.hpp"

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

LockBannerKind lockBannerKind(const NetworkRestrictions& restrictions, const std::optional<UpdateLockState>& record,
                              Date now) {
  if (restrictions.updateLockUntil && *restrictions.updateLockUntil > now) {
    return updateBannerKind(record);
  }
  if (restrictions.networkLock) return LockBannerKind::networkLock;
  if (restrictions.travelMode) return LockBannerKind::travelMode;
  // Nothing holds: the strip shows nothing rather than claim travel mode.
  return LockBannerKind::none;
}

LockBannerKind updateBannerKind(const std::optional<UpdateLockState>& record) {
  return record && record->restartPending ? LockBannerKind::restartPending : LockBannerKind::updating;
}

QString lockBannerSymbol(LockBannerKind kind) {
  switch (kind) {
    case LockBannerKind::none: return {};
    case LockBannerKind::networkLock: return QStringLiteral("lock.shield.fill");
    case LockBannerKind::travelMode: return QStringLiteral("airplane");
    case LockBannerKind::updating:
    case LockBannerKind::restartPending: return QStringLiteral("arrow.triangle.2.circlepath");
  }
  return {};
}

QString lockBannerText(LockBannerKind kind) {
  switch (kind) {
    case LockBannerKind::none: return {};
    case LockBannerKind::networkLock:
      return QStringLiteral("Network Lock is on. This computer is cut off from the network, allowed apps included.");
    case LockBannerKind::travelMode:
      return QStringLiteral("Travel Mode is on. Only connections a rule allows get through.");
    case LockBannerKind::updating:
      return QStringLiteral(
          "Updating Corvane. The network is paused while the filter is replaced and comes back on its own.");
    case LockBannerKind::restartPending:
      return QStringLiteral(
          "Restart this computer to finish updating Corvane. The network stays paused until the new filter runs.");
  }
  return {};
}

QColor lockBannerColor(LockBannerKind kind, bool dark) {
  return brandColor(kind == LockBannerKind::networkLock ? BrandColor::red : BrandColor::amber, dark);
}

bool lockBannerOffersRestart(LockBannerKind kind) { return kind == LockBannerKind::restartPending; }

std::pair<bool, bool> restrictionsAfterTurnOff(const NetworkRestrictions& restrictions) {
  if (restrictions.networkLock) return {false, restrictions.travelMode};
  return {false, false};
}

void unlockUpdateNow(RootModelLink& link) {
  link.setUpdateInstalling(false);
  if (!link.hasFilterClient()) {
    link.unlockUpdate(false);
    return;
  }
  // The link may be gone by the time the filter answers: then the answer is dropped.
  link.liftUpdateLock(unlockTimeout, [weak = QPointer<RootModelLink>(&link)](bool success) {
    if (weak) weak->unlockUpdate(success);
  });
}

std::vector<AppVerdictOption> appVerdictOptions(bool simple) {
  return {{Verdict::allow, simple ? QStringLiteral("Allow") : QStringLiteral("Allow all")},
          {Verdict::ask, QStringLiteral("Ask")},
          {Verdict::deny, simple ? QStringLiteral("Block") : QStringLiteral("Deny all")}};
}

Verdict appVerdictSelection(const std::optional<Verdict>& appVerdict) { return appVerdict.value_or(Verdict::ask); }

std::optional<Verdict> appVerdictToSet(Verdict chosen) {
  if (chosen == Verdict::ask) return std::nullopt;
  return chosen;
}

LockBannerModel::LockBannerModel(QObject* parent) : AppearanceFollower(parent) { recompute(); }

void LockBannerModel::setLink(RootModelLink* link) {
  if (link_ == link) return;
  if (linkConnection_) disconnect(linkConnection_);
  if (goneConnection_) disconnect(goneConnection_);
  link_ = link;
  if (link_) {
    linkConnection_ = connect(link_, &RootModelLink::changed, this, &LockBannerModel::recompute);
    // A link that goes takes its banner with it.
    goneConnection_ = connect(link_, &QObject::destroyed, this, [this] {
      link_ = nullptr;
      recompute();
    });
  }
  Q_EMIT linkChanged();
  recompute();
}

void LockBannerModel::setUpdateOnly(bool value) {
  if (value == updateOnly_) return;
  updateOnly_ = value;
  Q_EMIT changed();
  recompute();
}

void LockBannerModel::recompute() {
  LockBannerKind kind = LockBannerKind::none;
  if (link_) {
    kind = updateOnly_ ? updateBannerKind(link_->updateLock())
                       : lockBannerKind(link_->restrictions(), link_->updateLock(), link_->now());
  }
  const QColor color = lockBannerColor(kind, appearance().dark);
  if (kind == kind_ && color == color_) return;
  kind_ = kind;
  color_ = color;
  Q_EMIT changed();
}

void LockBannerModel::turnOff() {
  if (!link_) return;
  const auto [networkLock, travelMode] = restrictionsAfterTurnOff(link_->restrictions());
  link_->setRestrictions(networkLock, travelMode);
}

void LockBannerModel::restartNow() {
  if (link_) link_->restartMachine();
}

void LockBannerModel::unlockNow() {
  if (link_) unlockUpdateNow(*link_);
}

AppVerdictPickerModel::AppVerdictPickerModel(QObject* parent) : QObject(parent) {}

void AppVerdictPickerModel::setLink(RootModelLink* link) {
  if (link_ == link) return;
  if (linkConnection_) disconnect(linkConnection_);
  link_ = link;
  if (link_) linkConnection_ = connect(link_, &RootModelLink::changed, this, &AppVerdictPickerModel::changed);
  Q_EMIT linkChanged();
  Q_EMIT changed();
}

void AppVerdictPickerModel::setIdentityMap(const QVariantMap& identity) {
  if (identity == identityMap_) return;
  identityMap_ = identity;
  const auto optionalText = [&](const char* key) -> std::optional<std::string> {
    const QString value = identity.value(QString::fromLatin1(key)).toString();
    if (value.isEmpty()) return std::nullopt;
    return value.toStdString();
  };
  identity_ = AppIdentity{optionalText("signingIdentifier"), optionalText("teamIdentifier"),
                          identity.value(QStringLiteral("path")).toString().toStdString(), std::nullopt};
  Q_EMIT changed();
}

void AppVerdictPickerModel::setSimple(bool value) {
  if (value == simple_) return;
  simple_ = value;
  Q_EMIT changed();
}

QVariantList AppVerdictPickerModel::options() const {
  QVariantList list;
  for (const AppVerdictOption& option : appVerdictOptions(simple_)) {
    list.append(QVariantMap{
        {QStringLiteral("value"), static_cast<int>(option.verdict)},
        {QStringLiteral("title"), option.title},
        {QStringLiteral("tone"), QVariant::fromValue(option.verdict == Verdict::allow  ? Tone::Accent
                                                     : option.verdict == Verdict::deny ? Tone::Red
                                                                                       : Tone::AmberMark)}});
  }
  return list;
}

int AppVerdictPickerModel::selection() const {
  return static_cast<int>(appVerdictSelection(link_ ? link_->appVerdict(identity_) : std::nullopt));
}

void AppVerdictPickerModel::choose(int verdict) {
  if (!link_ || verdict < 0 || verdict > 2) return;
  link_->setAppVerdict(appVerdictToSet(static_cast<Verdict>(verdict)), identity_);
}

}  // namespace corvane
