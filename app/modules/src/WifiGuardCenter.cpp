#include "corvane/app/modules/WifiGuardCenter.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {

namespace json {
template <>
struct Codec<WifiGuardState> {
  static Value write(const WifiGuardState& state, DateForm) {
    Value trusted = Value::array();
    for (const std::string& id : state.trusted) trusted.push_back(id);
    return Value{{"trusted", trusted}};
  }
  static WifiGuardState read(const Reader& reader, DateForm) {
    WifiGuardState state;
    for (std::string& id :
         readList(reader.array("trusted"), reader.describe("trusted"), [](const Value&item, const std::string&name) {
           if (!item.is_string()) Reader::wrongType(name, "a text", item);
           return item.get<std::string>();
         })) {
      state.trusted.insert(std::move(id));
    }
    return state;
  }
};
}  // namespace json

namespace fs = std::filesystem;

namespace {

std::string verdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return "Allow";
    case Verdict::deny: return "Block";
    case Verdict::ask: return "Ask";
  }
  return "Ask";
}

}  // namespace

std::string NetworkIdentity::id() const {
  const char* kindText = kind == NetworkKind::wifi ? "wifi" : kind == NetworkKind::wired ? "wired" : "other";
  return std::string(kindText) + "|" + signature;
}

std::string NetworkIdentity::labelFor(NetworkKind kind, std::string_view gateway) {
  switch (kind) {
    case NetworkKind::wifi: return gateway.empty() ? "Wi-Fi network" : "Wi-Fi via " + std::string(gateway);
    case NetworkKind::wired: return gateway.empty() ? "Wired network" : "Wired via " + std::string(gateway);
    case NetworkKind::other: return "Network";
  }
  return "Network";
}

NetworkIdentity NetworkIdentity::from(NetworkKind kind, std::string_view interface,
                                      const std::vector<std::string>& gateways) {
  std::string gateway;
  const auto v4 = std::ranges::find_if(gateways, [](const std::string& g) { return g.find(':') == std::string::npos; });
  if (v4 != gateways.end()) {
    gateway = *v4;
  } else if (!gateways.empty()) {
    gateway = gateways.front();
  }
  std::string signature(interface);
  if (!gateway.empty()) signature += "@" + gateway;
  return {kind, std::move(signature), labelFor(kind, gateway)};
}

std::string_view wifiSecurityLabel(WiFiSecurity security) {
  switch (security) {
    case WiFiSecurity::open: return "Open, no password";
    case WiFiSecurity::wep: return "WEP, easily broken";
    case WiFiSecurity::wpa: return "WPA Personal";
    case WiFiSecurity::wpa2: return "WPA2 Personal";
    case WiFiSecurity::wpa3: return "WPA3 Personal";
    case WiFiSecurity::enterprise: return "Enterprise (802.1X)";
    case WiFiSecurity::owe: return "Enhanced Open";
  }
  return "Unknown";
}

bool isUnprotected(WiFiSecurity security) { return security == WiFiSecurity::open || security == WiFiSecurity::wep; }

WifiGuardStore::WifiGuardStore(ClockPtr clock) : clock_(std::move(clock)), logger_("quillot.corvane", "wifiguard") {}

WifiGuardStore::WifiGuardStore(fs::path file, ClockPtr clock)
    : file_(std::move(file)), clock_(std::move(clock)), logger_("quillot.corvane", "wifiguard") {}

fs::path WifiGuardStore::file() const {
  if (file_) return *file_;
  if (auto folder = paths::applicationGroupDirectory()) return *folder / fileName;
  if (auto folder = paths::privateDirectory()) return *folder / fileName;
  return {};
}

WifiGuardState WifiGuardStore::load() {
  const fs::path path = file();
  if (path.empty()) return {};
  auto text = readFile(path);
  if (!text) {
    if (text.error().kind != FileError::Kind::missing) moveAsideUnreadable(path, asidePending_, clock_->now(), logger_);
    return {};
  }
  auto state = json::fromText<WifiGuardState>(*text);
  if (!state) {
    logger_.error("wifi-guard.json could not be read: " + state.error().message);
    moveAsideUnreadable(path, asidePending_, clock_->now(), logger_);
    return {};
  }
  return std::move(*state);
}

bool WifiGuardStore::save(const WifiGuardState& state) {
  const fs::path path = file();
  if (path.empty()) return false;
  if (!clearAsidePending(path, asidePending_, clock_->now(), logger_)) return false;
  auto bytes = json::toText(state);
  if (!bytes) return false;
  if (!createDirectories(path.parent_path())) return false;
  return writeFileAtomically(path, *bytes, 0600).has_value();
}

std::vector<UnencryptedFlow> UnencryptedFlow::offenders(const std::vector<FlowEvent>& events) {
  std::vector<UnencryptedFlow> out;
  std::map<std::string, std::size_t> byKey;
  for (const FlowEvent& event : events) {
    if (event.direction != FlowDirection::outbound || event.remote.port != 80 || event.verdict == Verdict::deny) {
      continue;
    }
    // "/usr/lib/firefox/firefox" gives firefox, "/opt/Tool.app" gives Tool.
    std::string appName = fs::path(event.app.path).stem().string();
    std::string host =
        event.remote.hostname && !event.remote.hostname->empty() ? *event.remote.hostname : event.remote.address;
    std::string key = appName + "|" + host;
    if (const auto known = byKey.find(key); known != byKey.end()) {
      UnencryptedFlow& flow = out[known->second];
      ++flow.count;
      if (event.date > flow.lastSeen) flow.lastSeen = event.date;
      continue;
    }
    byKey.emplace(std::move(key), out.size());
    out.push_back({std::move(appName), std::move(host), 1, event.date});
  }
  std::ranges::stable_sort(out,
                           [](const UnencryptedFlow& a, const UnencryptedFlow& b) { return a.lastSeen > b.lastSeen; });
  return out;
}

WifiGuardCenter::WifiGuardCenter(Parts parts, QObject* parent)
    : ModuleActivity(parent),
      rules_(parts.rules),
      events_(std::move(parts.events)),
      store_(std::move(parts.store)),
      monitorFactory_(std::move(parts.monitor)) {
  if (store_) state_ = store_->load();
  timer_.setInterval(recheckMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &WifiGuardCenter::recheck);
  // Until the filter has reported its settings the copy here holds defaults: the stance waits
  // for the filter's own default verdict.
  if (rules_) {
    connect(rules_, &FilterSettingsState::settingsReported, this, [this] {
      awaitingReport_ = false;
      applyStance();
    });
  }
}

void WifiGuardCenter::setNotifier(DesktopNotifierPtr notifier) {
  if (notifier_) disconnect(notifier_.get(), nullptr, this, nullptr);
  notifier_ = std::move(notifier);
  if (!notifier_) return;
  connect(notifier_.get(), &DesktopNotifier::authorizationMayHaveChanged, this, &WifiGuardCenter::refreshAuthorization);
  if (isActive()) requestAuthorization();
}

// The monitor's thread ends before the centre does, so no reading is handed to a centre gone.
WifiGuardCenter::~WifiGuardCenter() { monitor_.reset(); }

Verdict WifiGuardCenter::currentDefault() const { return rules_ ? rules_->settings().defaultVerdict : Verdict::ask; }

bool WifiGuardCenter::isGuarding() const {
  return currentNetwork_ && currentNetwork_->kind == NetworkKind::wifi &&
         !state_.trusted.contains(currentNetwork_->id());
}

void WifiGuardCenter::activeDidChange() {
  // Switched off or on again, a give-back that did not go through is tried once more.
  keptNotice_.reset();
  if (isActive()) {
    requestAuthorization();
    monitor_.reset();
    if (monitorFactory_) {
      const QPointer<WifiGuardCenter> self(this);
      monitor_ = monitorFactory_([self](std::optional<CurrentNetwork> network) {
        if (self) self->apply(std::move(network));
      });
    }
    timer_.start();
    Q_EMIT networksChanged();
    return;
  }
  timer_.stop();
  monitor_.reset();
  applyStance();
  currentNetwork_.reset();
  currentSecurity_.reset();
  warnedNetworks_.clear();
  Q_EMIT networksChanged();
}

void WifiGuardCenter::apply(std::optional<CurrentNetwork> network) {
  if (!isActive()) return;
  std::optional<NetworkIdentity> identity;
  std::optional<WiFiSecurity> security;
  if (network) {
    identity = std::move(network->identity);
    if (identity->kind == NetworkKind::wifi) security = network->security;
  }
  const bool changed = identity != currentNetwork_ || security != currentSecurity_;
  // Another network: a give-back that did not go through is tried again there.
  if (identity != currentNetwork_) keptNotice_.reset();
  currentNetwork_ = std::move(identity);
  currentSecurity_ = security;
  if (changed) Q_EMIT networksChanged();
  applyStance();
}

void WifiGuardCenter::applyStance() {
  // Nothing is sent before the filter has told its own settings: the defaults held until then
  // would overwrite them.
  if (!rules_ || !rules_->hasFilterSettings()) return;
  // The answer to a give-back under way decides; the settings held meanwhile are the change's own.
  if (givingBack_) return;
  const bool guarding = isActive() && isGuarding();
  const Verdict current = rules_->settings().defaultVerdict;
  const std::optional<WifiGuardStance> before = stance_;
  const bool noticed = keptNotice_.has_value();
  if (guarding) {
    if (!stance_) {
      stance_ = WifiGuardStance{current};
      if (current == Verdict::allow) {
        FilterSettings changed = rules_->settings();
        changed.defaultVerdict = Verdict::ask;
        rules_->updateSettings(changed);
      }
    }
  } else if (stance_) {
    if (stance_->savedDefaultVerdict == current) {
      // Right after a refusal the copy here still holds the change, until the filter's own comes.
      if (!awaitingReport_) {
        stance_.reset();
        keptNotice_.reset();
      }
    } else if (!keptNotice_) {
      giveBack({}, false);
    }
  }
  if (stance_ != before || noticed != keptNotice_.has_value()) Q_EMIT networksChanged();
  if (isActive() && isGuarding()) checkUnencrypted();
}

void WifiGuardCenter::giveBack(std::function<void()> taken, bool trusting) {
  const Verdict saved = stance_->savedDefaultVerdict;
  const Verdict held = rules_->settings().defaultVerdict;
  FilterSettings changed = rules_->settings();
  changed.defaultVerdict = saved;
  givingBack_ = true;
  const QPointer<WifiGuardCenter> self(this);
  rules_->changeSettings(
      changed, [self, saved, held, trusting, taken = std::move(taken)](std::optional<std::string> refusal) {
        if (!self) return;
        self->givingBack_ = false;
        if (refusal) {
          self->trustPending_.reset();
          self->awaitingReport_ = true;
          self->keptNotice_ = trusting ? "This network stays untrusted: trusting it gives " + verdictWord(saved) +
                                             " back, which did not go through. " + *refusal
                                       : "The default stays " + verdictWord(held) + ": giving your usual " +
                                             verdictWord(saved) +
                                             " back did not go through, so the guard still holds it. " + *refusal;
          Q_EMIT self->networksChanged();
          return;
        }
        self->stance_.reset();
        self->keptNotice_.reset();
        if (taken) taken();
        Q_EMIT self->networksChanged();
        // What changed while the answer was awaited is seen now.
        self->applyStance();
      });
}

void WifiGuardCenter::setCurrentTrusted(bool trusted) {
  if (!currentNetwork_ || currentNetwork_->kind != NetworkKind::wifi) return;
  const std::string id = currentNetwork_->id();
  if (trusted && !state_.trusted.contains(id) && isActive() && stance_ && rules_ && rules_->hasFilterSettings() &&
      stance_->savedDefaultVerdict != rules_->settings().defaultVerdict) {
    // Trusting gives the saved verdict back: the network is trusted once the filter took it.
    if (givingBack_) return;
    keptNotice_.reset();
    trustPending_ = id;
    const QPointer<WifiGuardCenter> self(this);
    giveBack(
        [self, id] {
          if (!self || self->trustPending_ != id) return;
          self->trustPending_.reset();
          self->state_.trusted.insert(id);
          self->saveState();
        },
        true);
    return;
  }
  if (!trusted && trustPending_ == id) trustPending_.reset();
  if (trusted) {
    state_.trusted.insert(id);
  } else {
    state_.trusted.erase(id);
  }
  keptNotice_.reset();
  Q_EMIT networksChanged();
  saveState();
  applyStance();
}

void WifiGuardCenter::untrust(const std::string& id) {
  const bool pending = trustPending_ == id;
  if (pending) trustPending_.reset();
  if (state_.trusted.erase(id) == 0 && !pending) return;
  keptNotice_.reset();
  Q_EMIT networksChanged();
  saveState();
  applyStance();
}

void WifiGuardCenter::saveState() {
  // A failed save keeps the change here; the store has logged it.
  if (store_) (void)store_->save(state_);
}

void WifiGuardCenter::recheck() {
  if (!isActive() || !isGuarding()) return;
  checkUnencrypted();
  Q_EMIT offendersMayHaveChanged();
}

void WifiGuardCenter::checkUnencrypted() {
  if (!currentNetwork_ || !isGuarding()) return;
  const std::string id = currentNetwork_->id();
  // A warned network costs no scan.
  if (warnedNetworks_.contains(id)) return;
  if (UnencryptedFlow::offenders(recentEvents()).empty()) return;
  warnedNetworks_.insert(id);
  postWarning(*currentNetwork_);
}

void WifiGuardCenter::postWarning(const NetworkIdentity& network) {
  if (!notifier_ || (authorization_ != NotificationAuthorization::authorized &&
                     authorization_ != NotificationAuthorization::provisional)) {
    return;
  }
  std::string over = network.label;
  if (currentSecurity_ == WiFiSecurity::open) over += ", an open network with no password";
  DesktopNotification notice;
  notice.identifier = QString::fromStdString("wifiguard." + network.id());
  notice.title = QStringLiteral("Unencrypted traffic on untrusted Wi-Fi");
  notice.body = QString::fromStdString("An app on this computer is sending plain HTTP traffic over " + over +
                                       ". Anyone on this network can read it.");
  notice.thread = QStringLiteral("corvane.wifiguard");
  // A notice the service does not take is not tried again.
  notifier_->post(notice, [](bool) {});
}

void WifiGuardCenter::refreshAuthorization() {
  if (!notifier_) {
    // Nowhere to warn is not a refusal by the user: no banner.
    authorization_ = NotificationAuthorization::notDetermined;
    if (notificationsBlocked_) {
      notificationsBlocked_ = false;
      Q_EMIT networksChanged();
    }
    return;
  }
  const QPointer<WifiGuardCenter> self(this);
  notifier_->readAuthorization([self](NotificationAuthorization authorization) {
    if (!self) return;
    self->authorization_ = authorization;
    const bool blocked = self->isActive() && authorization == NotificationAuthorization::denied;
    if (blocked == self->notificationsBlocked_) return;
    self->notificationsBlocked_ = blocked;
    Q_EMIT self->networksChanged();
  });
}

void WifiGuardCenter::requestAuthorization() {
  if (!notifier_) return;
  const QPointer<WifiGuardCenter> self(this);
  notifier_->readAuthorization([self](NotificationAuthorization authorization) {
    if (!self) return;
    self->authorization_ = authorization;
    auto settle = [self] {
      if (!self) return;
      const bool blocked = self->isActive() && self->authorization_ == NotificationAuthorization::denied;
      if (blocked == self->notificationsBlocked_) return;
      self->notificationsBlocked_ = blocked;
      Q_EMIT self->networksChanged();
    };
    if (authorization != NotificationAuthorization::notDetermined) {
      settle();
      return;
    }
    self->notifier_->requestAuthorization([self, settle](bool granted) {
      if (!self) return;
      self->authorization_ = granted ? NotificationAuthorization::authorized : NotificationAuthorization::denied;
      settle();
    });
  });
}

void WifiGuardCenter::setTrusted(std::set<std::string> trusted) {
  if (trusted == state_.trusted) return;
  state_.trusted = std::move(trusted);
  Q_EMIT networksChanged();
}

void WifiGuardCenter::setCurrentNetwork(std::optional<NetworkIdentity> network, std::optional<WiFiSecurity> security) {
  if (network == currentNetwork_ && security == currentSecurity_) return;
  currentNetwork_ = std::move(network);
  currentSecurity_ = security;
  Q_EMIT networksChanged();
}

void WifiGuardCenter::setKeptNotice(std::optional<std::string> notice) {
  if (notice == keptNotice_) return;
  keptNotice_ = std::move(notice);
  Q_EMIT networksChanged();
}

}  // namespace corvane
