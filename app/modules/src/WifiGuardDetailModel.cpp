#include "corvane/app/modules/WifiGuardDetailModel.hpp"

#include <algorithm>
#include <utility>

#include "corvane/app/modules/ModulesCatalogModel.hpp"

namespace corvane {
namespace {

std::string kindWord(NetworkKind kind) {
  switch (kind) {
    case NetworkKind::wifi: return "Wi-Fi";
    case NetworkKind::wired: return "Wired";
    case NetworkKind::other: return "Network";
  }
  return "Network";
}

std::string onInterface(NetworkKind kind, const std::string& interface) {
  return interface.empty() ? kindWord(kind) : kindWord(kind) + " on " + interface;
}

}  // namespace

std::vector<TrustedNetworkRow> trustedNetworkRows(const std::set<std::string>& ids) {
  std::vector<TrustedNetworkRow> rows;
  for (const TrustedNetwork& n : TrustedNetwork::list(ids)) {
    rows.push_back({n.id, onInterface(n.kind, n.interface), n.gateway ? "Gateway " + *n.gateway : "No gateway"});
  }
  return rows;
}

CurrentNetworkLine currentNetworkLine(const std::optional<NetworkIdentity>& network,
                                      const std::set<std::string>& trusted) {
  if (!network) return {"No network", {}, std::nullopt};
  CurrentNetworkLine line;
  if (!network->label.empty()) {
    line.text = network->label;
  } else if (auto parsed = TrustedNetwork::parse(network->id())) {
    line.text = onInterface(parsed->kind, parsed->interface);
    if (parsed->gateway) line.text += ", gateway " + *parsed->gateway;
  } else {
    line.text = kindWord(network->kind);
  }
  if (network->kind != NetworkKind::wifi) {
    line.verdict = "Wired, trusted by default";
    line.tone = workingTone;
  } else if (trusted.contains(network->id())) {
    line.verdict = "Trusted network";
    line.tone = workingTone;
  } else {
    line.verdict = "Untrusted network, guard is on";
    line.tone = needsUserTone;
  }
  return line;
}

QVariant TrustedNetworkRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const TrustedNetworkRow& row = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole: return QString::fromStdString(row.id);
    case TitleRole: return QString::fromStdString(row.title);
    case DetailRole: return QString::fromStdString(row.detail);
    default: return {};
  }
}

QHash<int, QByteArray> TrustedNetworkRowsModel::roleNames() const {
  return {{IdRole, "networkId"}, {TitleRole, "title"}, {DetailRole, "detail"}};
}

WifiGuardDetailModel::WifiGuardDetailModel(WifiGuardCenter* guard, QObject* parent)
    : QObject(parent), guard_(guard), networks_(this) {
  if (guard_) connect(guard_, &WifiGuardCenter::networksChanged, this, &WifiGuardDetailModel::refresh);
  refresh();
}

int WifiGuardDetailModel::currentTone() const { return dotTone(current_.tone); }

void WifiGuardDetailModel::refresh() {
  static const std::set<std::string> none;
  const std::set<std::string>& trusted = guard_ ? guard_->trusted() : none;
  networks_.replaceRows(trustedNetworkRows(trusted));
  CurrentNetworkLine current = currentNetworkLine(guard_ ? guard_->currentNetwork() : std::nullopt, trusted);
  if (current == current_ && hasTrusted() == hadTrusted_) return;
  current_ = std::move(current);
  hadTrusted_ = hasTrusted();
  Q_EMIT changed();
}

void WifiGuardDetailModel::forget(const QString& id) {
  if (guard_) guard_->forget(id.toStdString());
}

}  // namespace corvane
