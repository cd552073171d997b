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

int TrustedNetworkRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TrustedNetworkRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const TrustedNetworkRow& row = rows_[static_cast<std::size_t>(index.row())];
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

void TrustedNetworkRowsModel::update(std::vector<TrustedNetworkRow> rows) {
  const auto holds = [](const std::vector<TrustedNetworkRow>& list, const std::string& id) {
    return std::ranges::any_of(list, [&](const TrustedNetworkRow& r) { return r.id == id; });
  };
  for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
    if (holds(rows, rows_[static_cast<std::size_t>(i)].id)) continue;
    beginRemoveRows({}, i, i);
    rows_.erase(rows_.begin() + i);
    endRemoveRows();
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int at = static_cast<int>(i);
    if (i < rows_.size() && rows_[i].id == rows[i].id) {
      if (rows_[i] != rows[i]) {
        rows_[i] = rows[i];
        Q_EMIT dataChanged(index(at), index(at));
      }
      continue;
    }
    const auto found = std::ranges::find_if(rows_.begin() + at, rows_.end(),
                                            [&](const TrustedNetworkRow& r) { return r.id == rows[i].id; });
    if (found != rows_.end()) {
      const int from = static_cast<int>(found - rows_.begin());
      beginMoveRows({}, from, from, {}, at);
      TrustedNetworkRow moved = std::move(*found);
      rows_.erase(found);
      rows_.insert(rows_.begin() + at, std::move(moved));
      endMoveRows();
      if (rows_[i] != rows[i]) {
        rows_[i] = rows[i];
        Q_EMIT dataChanged(index(at), index(at));
      }
      continue;
    }
    beginInsertRows({}, at, at);
    rows_.insert(rows_.begin() + at, rows[i]);
    endInsertRows();
  }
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
  networks_.update(trustedNetworkRows(trusted));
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
