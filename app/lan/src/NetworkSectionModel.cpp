#include "corvane/app/lan/NetworkSectionModel.hpp"

#include "corvane/app/kit/Tone.hpp"

namespace corvane {
namespace {

const QList<QByteArray> rowRoles{
    "symbol",         "name",     "gatewayTag", "newTag",          "ip",        "mac",      "makerLine",
    "makerTooltip",   "kind",     "services",   "servicesTooltip", "firstSeen", "lastSeen", "seenLabel",
    "accessibleName", "washTone", "symbolTone"};

}  // namespace

NetworkSectionModel::NetworkSectionModel(LANMonitor* monitor, std::shared_ptr<const OUIDatabase> makers,
                                         QObject* parent)
    : QObject(parent),
      monitor_(monitor),
      makers_(makers ? std::move(makers) : std::make_shared<const OUIDatabase>()),
      newRows_(std::make_unique<KeyedMapRows>(rowRoles)),
      knownRows_(std::make_unique<KeyedMapRows>(rowRoles)),
      ageRedraw_(new QTimer(this)) {
  ageRedraw_->setObjectName(QStringLiteral("ageRedraw"));
  ageRedraw_->setInterval(ageRedrawMilliseconds);
  connect(ageRedraw_, &QTimer::timeout, this, &NetworkSectionModel::redrawAges);
  ageRedraw_->start();
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(0);
  connect(&coalesce_, &QTimer::timeout, this, &NetworkSectionModel::flush);
  for (auto signal : {&LANMonitor::devicesChanged, &LANMonitor::newDeviceIDsChanged, &LANMonitor::scanningChanged,
                      &LANMonitor::accessRestrictedChanged, &LANMonitor::probingChanged}) {
    connect(monitor_, signal, this, &NetworkSectionModel::schedule);
  }
  if (LANDeviceNotifier* notifier = monitor_->notifier()) {
    connect(notifier, &LANDeviceNotifier::enabledChanged, this, &NetworkSectionModel::schedule);
    connect(notifier, &LANDeviceNotifier::authorizationChanged, this, &NetworkSectionModel::schedule);
  }
  flush();
}

NetworkSectionModel::Body NetworkSectionModel::body() const {
  switch (content_.body) {
    case NetworkSectionBody::guide: return GuideBody;
    case NetworkSectionBody::list: return ListBody;
    case NetworkSectionBody::empty: return EmptyBody;
  }
  return EmptyBody;
}

bool NetworkSectionModel::notifyEnabled() const {
  const LANDeviceNotifier* notifier = monitor_->notifier();
  return notifier != nullptr && notifier->isEnabled();
}

void NetworkSectionModel::schedule() {
  if (!coalesce_.isActive()) coalesce_.start();
}

std::vector<QVariantMap> NetworkSectionModel::rows(const std::vector<LANDevice>& devices, bool isNew) const {
  const Date now = monitor_->clock() ? monitor_->clock()->now() : Date::now();
  std::vector<QVariantMap> out;
  for (const LANDevice& device : devices) {
    const LANDeviceRowContent row = LANDeviceRowContent::make(device, isNew, *makers_, now);
    out.push_back(QVariantMap{
        {"key", q(row.key)},
        {"symbol", q(row.symbol)},
        {"name", q(row.name)},
        {"gatewayTag", row.gatewayTag},
        {"newTag", row.newTag},
        {"ip", q(row.ip)},
        {"mac", q(row.mac)},
        {"makerLine", q(row.makerLine.value_or(""))},
        {"makerTooltip", q(row.makerTooltip.value_or(""))},
        {"kind", q(row.kind)},
        {"services", q(row.services)},
        {"servicesTooltip", q(row.servicesTooltip)},
        {"firstSeen", q(row.firstSeen)},
        {"lastSeen", q(row.lastSeen)},
        {"seenLabel", q(row.seenLabel)},
        {"accessibleName", q(row.accessibleName)},
        // New rows are washed amber with an amber symbol; known ones are clear with the accent.
        {"washTone", QVariant::fromValue(isNew ? Tone::AmberTint : Tone::Clear)},
        {"symbolTone", QVariant::fromValue(isNew ? Tone::AmberMark : Tone::Accent)},
    });
  }
  return out;
}

QStringList NetworkSectionModel::headers() const {
  namespace t = networktexts;
  return {t::headerDevice,   t::headerIP,        t::headerMAC,     t::headerKind,
          t::headerServices, t::headerFirstSeen, t::headerLastSeen};
}

void NetworkSectionModel::setTableWidth(double width) {
  const LANColumns next = LANColumns::forWidth(width);
  if (next == columns_) return;
  columns_ = next;
  Q_EMIT columnsChanged();
}

void NetworkSectionModel::flush() {
  coalesce_.stop();
  NetworkSectionInputs inputs;
  inputs.devices = monitor_->devices();
  inputs.newDeviceIDs = monitor_->newDeviceIDs();
  inputs.isScanning = monitor_->isScanning();
  inputs.isAccessRestricted = monitor_->isAccessRestricted();
  inputs.probing = monitor_->probing();
  if (const LANDeviceNotifier* notifier = monitor_->notifier()) {
    inputs.notifyEnabled = notifier->isEnabled();
    inputs.authorization = notifier->authorization();
  }
  inputs.query = query_.toStdString();
  NetworkSectionContent next = NetworkSectionContent::make(inputs, *makers_);
  const bool notify = inputs.notifyEnabled;
  if (next == content_ && notify == shownNotify_ && query_ == shownQuery_) return;
  content_ = std::move(next);
  shownNotify_ = notify;
  shownQuery_ = query_;
  newRows_->setRows(rows(content_.newDevices, true));
  knownRows_->setRows(rows(content_.knownDevices, false));
  Q_EMIT changed();
}

void NetworkSectionModel::redrawAges() {
  // The list keeps its rows: only the cells whose age text moved on change.
  newRows_->setRows(rows(content_.newDevices, true));
  knownRows_->setRows(rows(content_.knownDevices, false));
}

void NetworkSectionModel::appear() {
  monitor_->viewAppeared();
  if (monitor_->devices().empty()) monitor_->scanNow();
  if (LANDeviceNotifier* notifier = monitor_->notifier()) notifier->refreshAuthorization();
}

void NetworkSectionModel::scanNow() { monitor_->scanNow(); }
void NetworkSectionModel::markAllSeen() { monitor_->markAllSeen(); }

void NetworkSectionModel::markSeen(const QString& mac) {
  for (const LANDevice& device : monitor_->devices()) {
    if (device.mac == mac.toStdString()) monitor_->markSeen(device);
  }
}

void NetworkSectionModel::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  schedule();
}

void NetworkSectionModel::setNotifyEnabled(bool on) {
  if (LANDeviceNotifier* notifier = monitor_->notifier()) notifier->setEnabled(on);
}

}  // namespace corvane
