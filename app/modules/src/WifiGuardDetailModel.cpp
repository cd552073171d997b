#include "corvane/app/modules/WifiGuardDetailModel.hpp"

#include <set>
#include <utility>

namespace corvane {
namespace {

constexpr std::size_t shownOffenders = 8;

std::string kindWord(NetworkKind kind) {
  switch (kind) {
    case NetworkKind::wifi: return "Wi-Fi";
    case NetworkKind::wired: return "Wired";
    case NetworkKind::other: return "Network";
  }
  return "Network";
}

std::string verdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return "Allow";
    case Verdict::deny: return "Block";
    case Verdict::ask: return "Ask";
  }
  return "Ask";
}

std::string lower(std::string word) {
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

Tone verdictTone(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return Tone::Accent;
    case Verdict::deny: return Tone::Red;
    case Verdict::ask: return Tone::AmberMark;
  }
  return Tone::AmberMark;
}

}  // namespace

WifiGuardSnapshot WifiGuardSnapshot::of(const WifiGuardCenter& center) {
  WifiGuardSnapshot snapshot;
  if (const auto& network = center.currentNetwork()) {
    snapshot.link = network->kind != NetworkKind::wifi ? Link::wired
                    : center.isGuarding()              ? Link::untrusted
                                                       : Link::trusted;
    snapshot.currentID = network->id();
    snapshot.network = TrustedNetwork::parse(*snapshot.currentID);
    snapshot.security = center.currentSecurity();
  }
  snapshot.guarding = center.stance().has_value();
  if (center.stance()) snapshot.usualDefault = center.stance()->savedDefaultVerdict;
  snapshot.currentDefault = center.currentDefault();
  if (snapshot.link == Link::untrusted) snapshot.offenders = UnencryptedFlow::offenders(center.recentEvents());
  snapshot.trusted = TrustedNetwork::list(center.trusted());
  snapshot.notificationsBlocked = center.notificationsBlocked();
  snapshot.kept = center.keptNotice();
  return snapshot;
}

NetworkTitle networkTitle(const std::optional<TrustedNetwork>& network) {
  if (!network) return {"Network", ""};
  if (network->gateway) return {kindWord(network->kind) + ", gateway ", *network->gateway};
  return {kindWord(network->kind) + " on ", network->interface};
}

WifiGuardPanelLook WifiGuardPanelLook::of(const WifiGuardSnapshot& s) {
  using Link = WifiGuardSnapshot::Link;
  WifiGuardPanelLook look;
  look.title = networkTitle(s.network);
  switch (s.link) {
    case Link::none:
      look.symbol = "wifi.slash";
      look.symbolTone = Tone::Secondary;
      look.title = {"No network", ""};
      look.status = "Not connected to a network.";
      break;
    case Link::wired:
      look.symbol = "network";
      look.symbolTone = Tone::Accent;
      look.status = "Wired, trusted by default.";
      break;
    case Link::untrusted:
      look.symbol = "wifi";
      look.symbolTone = Tone::Amber;
      look.status = "Untrusted; guard is on.";
      look.amberEdge = true;
      look.button = "Trust This Network";
      break;
    case Link::trusted:
      look.symbol = "wifi";
      look.symbolTone = Tone::Accent;
      look.status = "Trusted.";
      look.button = "Untrust";
      look.idle = "The guard is idle on trusted networks. Rules and the default stay as you set them.";
      break;
  }
  if ((s.link == Link::untrusted || s.link == Link::trusted) && s.security) {
    look.security = "Security: " + std::string(wifiSecurityLabel(*s.security)) +
                    (isUnprotected(*s.security) ? ". Anyone nearby can read what is not encrypted." : ".");
    look.securityTone = isUnprotected(*s.security) ? Tone::Amber : Tone::Secondary;
  }
  if (s.link == Link::untrusted) {
    look.untrusted = true;
    const std::string current = lower(verdictWord(s.currentDefault));
    if (s.guarding) {
      look.stanceTag = "Default " + current;
      look.stanceTagTone = verdictTone(s.currentDefault);
      look.stanceText = "tightened while on this network.";
      if (s.usualDefault && *s.usualDefault != s.currentDefault) {
        look.stanceText += " Your usual default is " + verdictWord(*s.usualDefault) + " and comes back when you leave.";
      }
    } else {
      look.stanceText = "Stance unchanged; the default is already " + current + ".";
    }
    if (!s.offenders.empty()) {
      std::set<std::string> apps;
      for (const UnencryptedFlow& flow : s.offenders) apps.insert(flow.appName);
      look.offendersHeading =
          std::to_string(apps.size()) + " app" + (apps.size() == 1 ? "" : "s") + " sending plain HTTP";
      for (std::size_t i = 0; i < s.offenders.size() && i < shownOffenders; ++i) {
        const UnencryptedFlow& flow = s.offenders[i];
        look.offenders.push_back({flow.id(), flow.appName, flow.host, std::to_string(flow.count)});
      }
    }
  }
  look.banner = s.notificationsBlocked;
  look.notice = s.kept;
  for (const TrustedNetwork& network : s.trusted) {
    look.trusted.push_back({network.id, network.kind == NetworkKind::wifi ? "wifi" : "network", networkTitle(network),
                            s.currentID && *s.currentID == network.id,
                            "Untrust " + network.gateway.value_or(network.interface)});
  }
  return look;
}

QVariant OffenderRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const OffenderRow& row = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole: return QString::fromStdString(row.id);
    case AppRole: return QString::fromStdString(row.appName);
    case HostRole: return QString::fromStdString(row.host);
    case TimesRole: return QString::fromStdString(row.times);
    default: return {};
  }
}

QHash<int, QByteArray> OffenderRowsModel::roleNames() const {
  return {{IdRole, "offenderId"}, {AppRole, "appName"}, {HostRole, "host"}, {TimesRole, "times"}};
}

QVariant TrustedNetworkRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const TrustedNetworkRow& row = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole: return QString::fromStdString(row.id);
    case SymbolRole: return QString::fromStdString(row.symbol);
    case WordsRole: return QString::fromStdString(row.title.words);
    case ValueRole: return QString::fromStdString(row.title.value);
    case CurrentRole: return row.current;
    case UntrustNameRole: return QString::fromStdString(row.untrustName);
    default: return {};
  }
}

QHash<int, QByteArray> TrustedNetworkRowsModel::roleNames() const {
  return {{IdRole, "networkId"},     {SymbolRole, "symbol"},   {WordsRole, "titleWords"},
          {ValueRole, "titleValue"}, {CurrentRole, "current"}, {UntrustNameRole, "untrustName"}};
}

WifiGuardDetailModel::WifiGuardDetailModel(WifiGuardCenter* guard, FilterSettingsState* rules,
                                           std::function<void()> openNotifications, QObject* parent)
    : QObject(parent),
      guard_(guard),
      openNotifications_(std::move(openNotifications)),
      offenders_(this),
      networks_(this) {
  if (guard_) {
    connect(guard_, &WifiGuardCenter::networksChanged, this, &WifiGuardDetailModel::refresh);
    connect(guard_, &WifiGuardCenter::offendersMayHaveChanged, this, &WifiGuardDetailModel::refresh);
  }
  if (rules) connect(rules, &FilterSettingsState::settingsChanged, this, &WifiGuardDetailModel::refresh);
  refresh();
}

void WifiGuardDetailModel::refresh() {
  WifiGuardPanelLook look = guard_ ? WifiGuardPanelLook::of(WifiGuardSnapshot::of(*guard_)) : WifiGuardPanelLook{};
  if (!guard_) look = WifiGuardPanelLook::of(WifiGuardSnapshot{});
  networks_.replaceRows(look.trusted);
  offenders_.replaceRows(look.offenders);
  if (!first_ && look == look_) return;
  first_ = false;
  look_ = std::move(look);
  Q_EMIT changed();
}

void WifiGuardDetailModel::pressButton() {
  if (!guard_ || !look_.button) return;
  guard_->setCurrentTrusted(look_.untrusted);
}

void WifiGuardDetailModel::untrust(const QString& id) {
  if (guard_) guard_->untrust(id.toStdString());
}

void WifiGuardDetailModel::openNotificationSettings() {
  if (openNotifications_) openNotifications_();
}

}  // namespace corvane
