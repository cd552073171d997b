#include "corvane/app/lan/NetworkSectionModel.hpp"

namespace corvane {
namespace {

const QList<QByteArray> rowRoles{"name", "kind", "ip", "mac", "maker", "services", "isGateway"};

}  // namespace

NetworkSectionModel::NetworkSectionModel(LANMonitor* monitor, std::shared_ptr<const OUIDatabase> makers,
                                         QObject* parent)
    : QObject(parent),
      monitor_(monitor),
      makers_(makers ? std::move(makers) : std::make_shared<const OUIDatabase>()),
      newRows_(std::make_unique<KeyedMapRows>(rowRoles)),
      knownRows_(std::make_unique<KeyedMapRows>(rowRoles)) {
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(0);
  connect(&coalesce_, &QTimer::timeout, this, &NetworkSectionModel::flush);
  for (auto signal : {&LANMonitor::devicesChanged, &LANMonitor::newDeviceIDsChanged, &LANMonitor::scanningChanged,
                      &LANMonitor::accessRestrictedChanged, &LANMonitor::probesSkippedChanged}) {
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

std::vector<QVariantMap> NetworkSectionModel::rows(const std::vector<LANDevice>& devices) const {
  std::vector<QVariantMap> out;
  for (const LANDevice& device : devices) {
    QStringList services;
    for (const std::string& service : device.services) services << q(LANDevice::serviceName(service));
    out.push_back(QVariantMap{
        {"key", q(device.mac)},
        {"name", q(device.displayName())},
        {"kind", q(std::string(label(device.kind(*makers_))))},
        {"ip", q(device.ip)},
        {"mac", q(device.mac)},
        // A locally administered address names no maker: say so rather than leave a gap.
        {"maker", device.hasPrivateAddress() ? QStringLiteral("Private address")
                                             : q(makers_->vendor(device.mac).value_or("Unknown maker"))},
        {"services", services.join(QStringLiteral(", "))},
        {"isGateway", device.isGateway},
    });
  }
  return out;
}

void NetworkSectionModel::flush() {
  coalesce_.stop();
  NetworkSectionInputs inputs;
  inputs.devices = monitor_->devices();
  inputs.newDeviceIDs = monitor_->newDeviceIDs();
  inputs.isScanning = monitor_->isScanning();
  inputs.isAccessRestricted = monitor_->isAccessRestricted();
  inputs.probesSkipped = monitor_->probesSkipped();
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
  newRows_->setRows(rows(content_.newDevices));
  knownRows_->setRows(rows(content_.knownDevices));
  Q_EMIT changed();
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
