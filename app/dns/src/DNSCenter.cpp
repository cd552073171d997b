#include "corvane/app/dns/DNSCenter.hpp"

#include <unicode/utf8.h>

#include <QDateTime>
#include <QLocale>
#include <cstdlib>
#include <utility>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ResolvConfResolverSource.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/shared/records/HostMatcher.hpp"

namespace corvane {
namespace {

ResolverChoice defaultChoice() { return {ResolverPreset::automatic, {}}; }

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string validUTF8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 character = 0;
    U8_NEXT(data, offset, length, character);
    if (character < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
  }
  return out;
}

bool isValidUTF8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t offset = 0;
  while (offset < length) {
    UChar32 character = 0;
    U8_NEXT(data, offset, length, character);
    if (character < 0) return false;
  }
  return true;
}

// Lines split at each single character of the newline set: LF, VT, FF, CR, NEL, LS and PS.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 character = 0;
    U8_NEXT(data, offset, length, character);
    if (character == 0x0A || character == 0x0B || character == 0x0C || character == 0x0D || character == 0x85 ||
        character == 0x2028 || character == 0x2029) {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
  }
  lines.push_back(std::move(line));
  return lines;
}

std::string entryKey(const HostsEntry& entry) {
  std::string key = entry.address;
  key += ' ';
  for (std::size_t i = 0; i < entry.hostnames.size(); ++i) {
    if (i) key += ' ';
    key += entry.hostnames[i];
  }
  return key;
}

std::string testSettingPath(const char* name, const char* otherwise) {
  const std::optional<std::string> value = testseams::value(name);
  return value && value->starts_with('/') ? *value : otherwise;
}

}  // namespace

DNSCenter::Setup DNSCenter::installedSetup(bool isDemo, QPointer<RulesState> rules, UserDefaultsPtr defaults,
                                           ClockPtr clock, PrivilegedCommandPtr privileged) {
  Setup setup;
  setup.isDemo = isDemo;
  setup.rules = std::move(rules);
  setup.defaults = std::move(defaults);
  setup.helper = DNSHelperClient::installedSetup(std::move(privileged));
  setup.helper.isDemo = isDemo;
  if (!isDemo) {
    ResolverSnapshot::Sources sources;
    sources.resolvConf = std::make_shared<ResolvConfResolverSource>(ResolvConfResolverSource::filesFromEnvironment());
    if (const auto bus = testseams::value("CORVANE_DNS_BUS")) sources.busAddress = *bus;
    setup.readSnapshot = [sources] { return ResolverSnapshot::read(sources); };
  }
  setup.hostsFile = testSettingPath("CORVANE_HOSTS_FILE", "/etc/hosts");
  setup.backupsFolder = paths::systemDirectory() / "hosts-backups";
  setup.systemResolverExecutable = systemDNSResponderPath().string();
  setup.clock = std::move(clock);
  return setup;
}

DNSCenter::DNSCenter(Setup setup, QObject* parent)
    : QObject(parent), log_(DNSQueryLog::centreCapacity, setup.systemResolverExecutable) {
  configure(std::move(setup));
}

DNSCenter::DNSCenter(std::shared_ptr<SystemResolvers>, ClockPtr clock, QObject* parent)
    : QObject(parent), log_(DNSQueryLog::centreCapacity, systemDNSResponderPath().string()) {
  Setup setup;
  setup.clock = std::move(clock);
  setup.systemResolverExecutable = systemDNSResponderPath().string();
  configure(std::move(setup));
}

void DNSCenter::configure(Setup setup) {
  setup_ = std::move(setup);
  if (!setup_.clock) setup_.clock = std::make_shared<SystemClock>();
  if (log_.records().empty()) log_ = DNSQueryLog(DNSQueryLog::centreCapacity, setup_.systemResolverExecutable);
  helper_ = std::make_unique<DNSHelperClient>(setup_.helper);
  helper_->refreshStatus();
  loadSettings();
  QPointer<DNSCenter> self(this);
  helper_->onWatchdogChange = [self](const WatchdogStatus& status) {
    if (!self) return;
    self->setWatchdogStatus(status);
    self->readSnapshot();
  };
  if (active_) {
    readSnapshot();
    reloadHosts();
    refreshHelper();
  }
}

Date DNSCenter::now() const { return setup_.clock->now(); }

void DNSCenter::loadSettings() {
  choice_ = defaultChoice();
  watchdog_ = WatchdogSettings{};
  std::optional<std::string> target;
  if (setup_.defaults) {
    if (auto stored = setup_.defaults->value(choiceKey)) {
      if (auto choice = json::from<ResolverChoice>(*stored)) choice_ = std::move(*choice);
    }
    if (auto stored = setup_.defaults->value(watchdogKey)) {
      if (auto watchdog = json::from<WatchdogSettings>(*stored)) watchdog_ = std::move(*watchdog);
    }
    target = setup_.defaults->stringValue(targetServiceKey);
  }
  Q_EMIT choiceChanged();
  Q_EMIT watchdogSettingsChanged();
  setTargetServiceID(std::move(target));
}

void DNSCenter::setChoice(ResolverChoice choice) {
  const bool changed = choice != choice_;
  choice_ = std::move(choice);
  if (changed) Q_EMIT choiceChanged();
  if (!setup_.defaults) return;
  if (auto encoded = json::encode([&] { return json::to(choice_); }))
    (void)setup_.defaults->setValue(choiceKey, *encoded);
}

void DNSCenter::setWatchdog(WatchdogSettings watchdog) {
  const bool changed = watchdog != watchdog_;
  watchdog_ = watchdog;
  if (changed) Q_EMIT watchdogSettingsChanged();
  if (!setup_.defaults) return;
  if (auto encoded = json::encode([&] { return json::to(watchdog_); }))
    (void)setup_.defaults->setValue(watchdogKey, *encoded);
}

void DNSCenter::setTargetServiceID(std::optional<std::string> id) {
  const bool changed = id != targetServiceID_;
  targetServiceID_ = std::move(id);
  if (changed) Q_EMIT targetServiceIDChanged();
  if (!setup_.defaults) return;
  if (targetServiceID_) {
    (void)setup_.defaults->setString(targetServiceKey, *targetServiceID_);
  } else {
    (void)setup_.defaults->remove(targetServiceKey);
  }
}

void DNSCenter::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  Q_EMIT pausedChanged();
}

void DNSCenter::clearLog() {
  log_.clear();
  Q_EMIT logChanged();
}

void DNSCenter::recordActivity(const DNSActivity& activity) {
  if (!active_ || paused_) return;
  log_.add(activity);
  Q_EMIT logChanged();
}

void DNSCenter::recordFlow(const FlowEvent& flow) {
  if (!active_ || paused_) return;
  if (std::optional<std::string> resolver = log_.bypassResolver(flow)) {
    log_.addBypass(flow, *resolver);
  } else {
    log_.attribute(flow);
  }
  Q_EMIT logChanged();
}

std::optional<std::string> DNSCenter::programKey(const DNSQueryRecord& record) {
  if (record.apps.empty()) return std::nullopt;
  const AppIdentity& app = record.apps.front();
  return app.signingIdentifier ? *app.signingIdentifier : app.path;
}

std::vector<DNSQueryRecord> DNSCenter::recentBypassRecords() const {
  std::vector<DNSQueryRecord> out;
  std::set<std::string> seen;
  const Date moment = now();
  for (const DNSQueryRecord& record : log_.records()) {
    if (record.result.kind != DNSQueryRecord::Result::Kind::bypass) continue;
    if (moment - record.date >= bypassListedSeconds) continue;
    const std::optional<std::string> key = programKey(record);
    if (!key || dismissedBypass_.contains(*key) || !seen.insert(*key).second) continue;
    out.push_back(record);
  }
  return out;
}

void DNSCenter::dismissBypass(const DNSQueryRecord& record) {
  const std::optional<std::string> key = programKey(record);
  if (!key) return;
  dismissedBypass_.insert(*key);
  Q_EMIT bypassChanged();
}

bool DNSCenter::isBypassBlocked(const DNSQueryRecord& record) const {
  const std::optional<std::string> key = programKey(record);
  return key && blockedBypass_.contains(*key);
}

void DNSCenter::blockBypass(const DNSQueryRecord& record) {
  const std::optional<std::string> key = programKey(record);
  if (!key) return;
  const std::string& resolver = record.resolver;
  const std::size_t colon = resolver.rfind(':');
  std::string host = resolver;
  std::optional<std::uint16_t> port;
  if (colon != std::string::npos) {
    host = resolver.substr(0, colon);
    const std::string digits = resolver.substr(colon + 1);
    if (!digits.empty() && digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string::npos &&
        std::stoul(digits) <= 65535) {
      port = static_cast<std::uint16_t>(std::stoul(digits));
    }
  }
  const AppIdentity& app = record.apps.front();
  Rule rule;
  rule.id = Uuid::random();
  rule.app = app.signingIdentifier ? AppMatcher::signedBy(*app.signingIdentifier, app.teamIdentifier)
                                   : AppMatcher::path(app.path);
  rule.host = HostMatcher::parsing(host);
  rule.port = port;
  rule.transport = std::nullopt;
  rule.action = Verdict::deny;
  rule.createdAt = now();
  rule.expiresAt = std::nullopt;
  rule.enabled = true;
  if (setup_.rules) {
    std::vector<Rule> rules = setup_.rules->rules();
    rules.push_back(std::move(rule));
    setup_.rules->setRules(std::move(rules));
  }
  blockedBypass_.insert(*key);
  Q_EMIT bypassChanged();
}

void DNSCenter::setSnapshot(ResolverSnapshot snapshot) {
  if (snapshot == snapshot_) return;
  snapshot_ = std::move(snapshot);
  Q_EMIT snapshotChanged();
}

void DNSCenter::readSnapshot() { setSnapshot(setup_.readSnapshot ? setup_.readSnapshot() : ResolverSnapshot{}); }

std::vector<NetworkServiceInfo> DNSCenter::targetServices() const {
  if (targetServiceID_) {
    for (const NetworkServiceInfo& service : snapshot_.services)
      if (service.id == *targetServiceID_) return {service};
  }
  std::vector<NetworkServiceInfo> enabled;
  for (const NetworkServiceInfo& service : snapshot_.services)
    if (service.enabled) enabled.push_back(service);
  return enabled;
}

std::optional<ResolverPreset> DNSCenter::matchingPreset() const {
  const std::vector<NetworkServiceInfo> targets = targetServices();
  if (targets.empty()) return std::nullopt;
  const std::vector<std::string>& servers = targets.front().manualServers;
  for (const NetworkServiceInfo& target : targets)
    if (target.manualServers != servers) return std::nullopt;
  if (servers.empty()) return ResolverPreset::automatic;
  for (ResolverPreset preset : allResolverPresets) {
    const std::vector<std::string> presetList = presetServers(preset);
    if (!presetList.empty() && presetList == servers) return preset;
  }
  return ResolverPreset::custom;
}

void DNSCenter::setWatchdogStatus(std::optional<WatchdogStatus> status) {
  if (status == watchdogStatus_) return;
  watchdogStatus_ = std::move(status);
  Q_EMIT watchdogStatusChanged();
}

void DNSCenter::setResolverMessage(std::optional<Notice> notice) {
  if (notice == resolverMessage_) return;
  resolverMessage_ = std::move(notice);
  Q_EMIT resolverMessageChanged();
}

void DNSCenter::setHostsMessage(std::optional<Notice> notice) {
  if (notice == hostsMessage_) return;
  hostsMessage_ = std::move(notice);
  Q_EMIT hostsMessageChanged();
}

void DNSCenter::setBackups(std::vector<HostsBackupInfo> backups) {
  if (backups == backups_) return;
  backups_ = std::move(backups);
  Q_EMIT backupsChanged();
}

std::string DNSCenter::appliedNotice(std::size_t services) {
  return "Applied to " +
         (services == 1 ? std::string("1 network service") : std::to_string(services) + " network services") +
         ". DNS cache flushed.";
}

void DNSCenter::afterResolverChange(std::function<void()> done) {
  readSnapshot();
  QPointer<DNSCenter> self(this);
  helper_->fetchWatchdogStatus([self, done = std::move(done)](std::optional<WatchdogStatus> status) {
    if (self) self->setWatchdogStatus(std::move(status));
    if (done) done();
  });
}

void DNSCenter::applyResolver(std::function<void()> done) {
  setResolverMessage(std::nullopt);
  std::vector<std::string> servers;
  if (choice_.preset == ResolverPreset::custom) {
    if (auto refused = validateServers(choice_.custom, false)) {
      setResolverMessage(Notice{refused->message(), true});
      if (done) done();
      return;
    }
    servers = choice_.custom;
  } else {
    servers = presetServers(choice_.preset);
  }
  DNSApplyRequest request;
  for (const NetworkServiceInfo& service : targetServices()) request.serviceIDs.push_back(service.id);
  request.servers = std::move(servers);
  request.watchdog = watchdog_;
  if (auto refused = request.validate()) {
    setResolverMessage(Notice{refused->message(), true});
    if (done) done();
    return;
  }
  const std::size_t count = request.serviceIDs.size();
  QPointer<DNSCenter> self(this);
  helper_->applyResolver(request, [self, count, done = std::move(done)](DNSHelperReply reply) mutable {
    if (!self) return;
    if (reply.ok) {
      self->setResolverMessage(Notice{appliedNotice(count), false});
    } else {
      self->setResolverMessage(Notice{reply.message.value_or("The DNS helper refused the change."), true});
    }
    self->afterResolverChange(std::move(done));
  });
}

void DNSCenter::restoreOriginalDNS(std::function<void()> done) {
  QPointer<DNSCenter> self(this);
  helper_->restoreOriginalDNS([self, done = std::move(done)](DNSHelperReply reply) mutable {
    if (!self) return;
    if (reply.ok) {
      self->setResolverMessage(Notice{"DNS servers restored to how they were before Corvane.", false});
    } else {
      self->setResolverMessage(Notice{reply.message.value_or("Could not restore the DNS servers."), true});
    }
    self->afterResolverChange(std::move(done));
  });
}

void DNSCenter::refreshHelper(std::function<void()> done) {
  QPointer<DNSCenter> self(this);
  helper_->refreshStatus([self, done = std::move(done)]() mutable {
    if (self) {
      self->refreshHelperData(std::move(done));
    } else if (done) {
      done();
    }
  });
}

void DNSCenter::refreshHelperData(std::function<void()> done) {
  if (helper_->state().kind != DNSHelperClient::State::Kind::enabled) {
    if (done) done();
    return;
  }
  QPointer<DNSCenter> self(this);
  helper_->listHostsBackups([self, done = std::move(done)](std::vector<HostsBackupInfo> backups) mutable {
    if (!self) return;
    self->setBackups(std::move(backups));
    self->helper_->fetchWatchdogStatus([self, done = std::move(done)](std::optional<WatchdogStatus> status) {
      if (self) self->setWatchdogStatus(std::move(status));
      if (done) done();
    });
  });
}

void DNSCenter::editDraft(const std::function<void(HostsDraft&)>& edit) {
  edit(draft_);
  Q_EMIT hostsChanged();
}

void DNSCenter::reloadHosts() {
  hostsReadError_.reset();
  const std::expected<std::string, FileError> bytes = readFile(setup_.hostsFile);
  if (!bytes) {
    hostsReadError_ = bytes.error().message;
    Q_EMIT hostsChanged();
    return;
  }
  hostsDigest_ = sha256Hex(Sha256::of(std::string_view(*bytes)));
  draft_ = HostsDraft::of(HostsFile::parse(validUTF8(*bytes)));
  Q_EMIT hostsChanged();
}

std::vector<LineDiff::Line> DNSCenter::hostsDiff() const {
  const auto built = draft_.build();
  if (!built) return {};
  return LineDiff::lines(draft_.base.outputLines(), built->outputLines());
}

void DNSCenter::writeHosts(std::function<void()> done) {
  setHostsMessage(std::nullopt);
  const auto built = draft_.build();
  if (!built) {
    setHostsMessage(Notice{built.error().message(), true});
    if (done) done();
    return;
  }
  QPointer<DNSCenter> self(this);
  helper_->applyHosts(draft_.request(hostsDigest_), [self, done = std::move(done)](DNSHelperReply reply) mutable {
    if (!self) return;
    if (!reply.ok) {
      self->setHostsMessage(Notice{reply.message.value_or("The DNS helper refused the change."), true});
      if (done) done();
      return;
    }
    self->reloadHosts();
    self->setHostsMessage(Notice{"Written. Backup saved, DNS cache flushed.", false});
    self->helper_->listHostsBackups([self, done = std::move(done)](std::vector<HostsBackupInfo> backups) {
      if (self) self->setBackups(std::move(backups));
      if (done) done();
    });
  });
}

void DNSCenter::discardHostsChanges() {
  draft_.managed = draft_.base.managed;
  draft_.edits.clear();
  Q_EMIT hostsChanged();
  setHostsMessage(Notice{"Changes discarded.", false});
}

std::optional<std::vector<LineDiff::Line>> DNSCenter::backupDiff(const std::string& name) const {
  if (!HostsBackupInfo::isBackupName(name)) return std::nullopt;
  const std::expected<std::string, FileError> bytes = readFile(setup_.backupsFolder / name);
  if (!bytes) return std::nullopt;
  const HostsFile backup = HostsFile::parse(validUTF8(*bytes));
  return LineDiff::lines(draft_.base.outputLines(), backup.outputLines());
}

std::string DNSCenter::backupDateText(Date date) {
  const QDateTime moment = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.unixTime() * 1000.0));
  return QLocale::system().toString(moment.toLocalTime(), QLocale::ShortFormat).toStdString();
}

void DNSCenter::restoreBackup(const HostsBackupInfo& backup, std::function<void()> done) {
  QPointer<DNSCenter> self(this);
  helper_->restoreHostsBackup(
      backup.name, hostsDigest_, [self, date = backup.date, done = std::move(done)](DNSHelperReply reply) mutable {
        if (!self) return;
        if (!reply.ok) {
          self->setHostsMessage(Notice{reply.message.value_or("Could not restore the backup."), true});
          if (done) done();
          return;
        }
        self->reloadHosts();
        self->setHostsMessage(Notice{"Restored the backup from " + backupDateText(date) + ".", false});
        self->helper_->listHostsBackups([self, done = std::move(done)](std::vector<HostsBackupInfo> backups) {
          if (self) self->setBackups(std::move(backups));
          if (done) done();
        });
      });
}

void DNSCenter::importHosts(const std::filesystem::path& file) {
  const std::expected<std::string, FileError> bytes = readFile(file);
  if (!bytes || !isValidUTF8(*bytes)) {
    setHostsMessage(Notice{"Could not read that file as text.", true});
    return;
  }
  std::set<std::string> present;
  for (const HostsEntry& entry : draft_.managed) present.insert(entryKey(entry));
  std::vector<HostsEntry> found;
  for (const std::string& line : splitLines(*bytes)) {
    std::optional<HostsEntry> entry = HostsEntry::fromLine(line);
    if (!entry || !entry->enabled || present.contains(entryKey(*entry))) continue;
    found.push_back(std::move(*entry));
  }
  const std::size_t room =
      draft_.managed.size() >= hosts_limits::managedEntries ? 0 : hosts_limits::managedEntries - draft_.managed.size();
  const std::size_t appended = std::min(room, found.size());
  draft_.managed.insert(draft_.managed.end(), std::make_move_iterator(found.begin()),
                        std::make_move_iterator(found.begin() + static_cast<std::ptrdiff_t>(appended)));
  Q_EMIT hostsChanged();
  setHostsMessage(
      Notice{std::to_string(appended) + " lines imported into the Corvane block. Review the diff, then Apply.", false});
}

void DNSCenter::exportHosts(const std::filesystem::path& file) {
  const auto built = draft_.build();
  const std::string text = built ? built->render() : draft_.base.render();
  if (auto written = writeFileAtomically(file, text, 0644); !written) {
    setHostsMessage(Notice{written.error().message, true});
    return;
  }
  setHostsMessage(Notice{"Saved " + file.filename().string() + ".", false});
}

void DNSCenter::setActive(bool active, std::function<void()> done) {
  if (active == active_) {
    if (done) done();
    return;
  }
  active_ = active;
  Q_EMIT activeChanged();
  if (active_) {
    readSnapshot();
    reloadHosts();
    refreshHelper(std::move(done));
    return;
  }
  clearLog();
  QPointer<DNSCenter> self(this);
  // What is switched off depends on the helper's state now, read afresh off the main thread.
  helper_->refreshStatus([self, done = std::move(done)]() mutable {
    if (self) {
      self->switchHelperOff(std::move(done));
    } else if (done) {
      done();
    }
  });
}

void DNSCenter::switchHelperOff(std::function<void()> done) {
  QPointer<DNSCenter> self(this);
  auto finish = [self, done = std::move(done)]() mutable {
    if (!self) return;
    self->setWatchdogStatus(std::nullopt);
    self->readSnapshot();
    if (done) done();
  };
  // Only a helper that is on has anything to switch off; asking systemd to disable a unit that is
  // missing or already off would still cost the owner a password.
  const bool wasOn = helper_->state().kind == DNSHelperClient::State::Kind::enabled;
  auto unregister = [self, wasOn, finish = std::move(finish)]() mutable {
    if (!self) return;
    if (!wasOn) {
      finish();
      return;
    }
    self->helper_->unregisterHelper(std::move(finish));
  };
  if (helper_->state().kind != DNSHelperClient::State::Kind::enabled) {
    unregister();
    return;
  }
  helper_->restoreOriginalDNS([self, unregister = std::move(unregister)](DNSHelperReply reply) mutable {
    if (!self) return;
    if (!reply.ok) self->setResolverMessage(Notice{reply.message.value_or("Could not restore the DNS servers."), true});
    unregister();
  });
}

}  // namespace corvane
