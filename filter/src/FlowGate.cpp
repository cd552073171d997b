#include "corvane/filter/FlowGate.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "corvane/filter/ManagedPolicy.hpp"
#include "corvane/filter/Watchdog.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/linux/IdentityManifest.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/shared/blocklist/BlocklistIndexInstaller.hpp"
#include "corvane/shared/records/HostnameNormalization.hpp"
#include "corvane/shared/records/IPAddress.hpp"
#include "corvane/shared/records/ProgramClasses.hpp"
#include "corvane/shared/records/VPNClient.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

bool updateLockHolds(const FilterSettings& settings, Date now) {
  return settings.updateLockUntil && *settings.updateLockUntil > now;
}

Verdict effectiveDefaultVerdict(const FilterSettings& settings) {
  return settings.travelMode ? Verdict::deny : settings.defaultVerdict;
}

bool crashBlockEngaged(const FilterSettings& settings, const CrashBlockSourcePtr& source) {
  return settings.crashResponse == CrashResponse::block && source && source->isBlocking();
}

// What normalizedHostname accepts, tested in place for the usual ASCII name: both tracker
// look-ups fold ASCII case and drop one trailing dot themselves. Names with other bytes take the
// full Unicode path.
std::optional<std::string_view> asciiTrackerName(std::string_view host) {
  for (char c : host) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  return host;
}

bool normalizesForTrackers(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  return !host.empty() && !host.starts_with('.') && !host.ends_with('.') && host.find("..") == std::string_view::npos;
}

// The identity manifest marks a program as the system's own when an entry with the `system` flag
// names its path and identifiers (and its bytes, when the entry gives a digest).
std::function<bool(const AppIdentity&)> manifestSystemFlag() {
  auto manifest = std::make_shared<IdentityManifest>(paths::etcDirectory() / "identities.d", 0);
  return [manifest](const AppIdentity& app) {
    if (!app.signingIdentifier) return false;
    const std::string path = fs::path(app.path).lexically_normal().string();
    for (const IdentityManifestEntry& entry : *manifest->entries()) {
      if (entry.system && entry.path == path && entry.signingIdentifier == *app.signingIdentifier &&
          entry.teamIdentifier == app.teamIdentifier && (!entry.sha256 || entry.sha256 == app.cdhash)) {
        return true;
      }
    }
    return false;
  };
}

FlowGate::Options withDefaults(FlowGate::Options options) {
  if (!options.clock) throw std::invalid_argument("The flow gate needs a clock.");
  if (!options.resolverAddresses) options.resolverAddresses = [](Date) { return std::set<std::string>{}; };
  if (!options.isSystemProgram) options.isSystemProgram = manifestSystemFlag();
  if (!options.setMeasureTraffic) options.setMeasureTraffic = [](bool) {};
  return options;
}

// The set kept in memory from a long list: the first names in ascending order. The index built
// from the whole list answers while it holds hashes, so these are only a bounded remainder.
TrackerList capped(const TrackerList& list, std::size_t cap) {
  if (list.domains.size() <= cap) return list;
  std::vector<std::string_view> names(list.domains.begin(), list.domains.end());
  std::partial_sort(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(cap), names.end());
  TrackerList out;
  out.domains.reserve(cap);
  for (std::size_t i = 0; i < cap; ++i) out.domains.emplace(names[i]);
  return out;
}

}  // namespace

struct FlowGate::State {
  std::shared_ptr<const FilterSettings> settings = std::make_shared<const FilterSettings>();
  std::shared_ptr<const std::vector<Rule>> sessionRules = std::make_shared<const std::vector<Rule>>();
  std::shared_ptr<const std::vector<Rule>> organizationRules = std::make_shared<const std::vector<Rule>>();
  std::int64_t sessionRulesVersion = 0;
  std::int64_t organizationRulesVersion = 0;
  std::shared_ptr<const TrackerBlocklist> trackers = std::make_shared<const TrackerBlocklist>();
  std::shared_ptr<const InboundBlockList> inboundBlocks = std::make_shared<const InboundBlockList>();
  CrashBlockSourcePtr crashBlock;
};

struct FlowGate::CachedEngine {
  EngineCacheKey key;
  TieredRuleEngine engine;
  // Every rule's expiry, earliest first: a verdict given to the kernel lasts to the next one.
  std::vector<Date> expiries;
};

// Aligned so that its block's reference counts, which every verdict of the slot's threads writes,
// share their line with nothing else.
struct alignas(64) FlowGate::Snapshot {
  std::shared_ptr<const State> state;
  std::shared_ptr<const CachedEngine> engine;
};

namespace {

// Threads take the slots in turn as they give their first verdict: the filter's few queue
// readers and workers each get one of their own.
std::size_t readerSlotOfThisThread() {
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t slot = next.fetch_add(1, std::memory_order_relaxed);
  return slot;
}

}  // namespace

void FlowGate::publishLocked() {
  for (std::size_t i = 0; i < readerSlotCount; ++i) {
    // A control block per slot, so readers of different slots never share a reference count.
    std::shared_ptr<const Snapshot> next = std::make_shared<const Snapshot>(Snapshot{state_, cachedEngine_});
    {
      const std::lock_guard slot(readerSlots_[i].lock);
      readerSlots_[i].snapshot.swap(next);
    }
    // The old snapshot (now in next) is released outside the slot's lock.
  }
}

std::shared_ptr<const FlowGate::Snapshot> FlowGate::snapshotForVerdict() const {
  ReaderSlot& slot = readerSlots_[readerSlotOfThisThread() % readerSlotCount];
  const std::lock_guard lock(slot.lock);
  return slot.snapshot;
}

template <class Change>
void FlowGate::changeState(Change&& change) {
  {
    std::lock_guard guard(lock_);
    auto next = std::make_shared<State>(*state_);
    change(*next);
    state_ = std::move(next);
    publishLocked();
  }
  noteVerdictsChanged();
}

void FlowGate::onVerdictsChanged(std::function<void()> observer) {
  std::lock_guard guard(verdictsObserverLock_);
  verdictsObserver_ = observer ? std::make_shared<const std::function<void()>>(std::move(observer)) : nullptr;
}

void FlowGate::noteVerdictsChanged() {
  std::shared_ptr<const std::function<void()>> observer;
  {
    std::lock_guard guard(verdictsObserverLock_);
    observer = verdictsObserver_;
  }
  if (observer) (*observer)();
}

std::shared_ptr<const FlowGate::State> FlowGate::currentState() const { return snapshotForVerdict()->state; }

FlowGate::FlowGate(fs::path directory, Options options)
    : log_("quillot.corvane.filter", "gate"),
      options_(withDefaults(std::move(options))),
      directory_(std::move(directory)),
      store_(directory_ / rulesFileName, options_.clock->now()),
      readerSlots_(std::make_unique<ReaderSlot[]>(readerSlotCount)) {
  // Built here alone, before any other thread can see the gate.
  auto state = std::make_shared<State>();
  state->crashBlock = options_.crashBlock;
  settingsFile_.path = directory_ / settingsFileName;
  organizationFile_.path = directory_ / organizationFileName;

  StoredAtStart stored = readStoredFiles();
  if (stored.organizationRules) {
    state->organizationRules = std::make_shared<const std::vector<Rule>>(std::move(*stored.organizationRules));
  }
  const bool measureTraffic = stored.settings.measureTraffic;
  state->settings = std::make_shared<const FilterSettings>(std::move(stored.settings));
  auto trackers = std::make_shared<TrackerBlocklist>();
  trackers->index = std::move(stored.index);
  mappedIndexDigest_ = std::move(stored.indexDigest);
  const std::size_t launchCount = trackers->index.count();
  state->trackers = std::move(trackers);
  if (stored.inboundBlocks)
    state->inboundBlocks = std::make_shared<const InboundBlockList>(std::move(*stored.inboundBlocks));

  {
    std::lock_guard guard(lock_);
    state_ = std::move(state);
    publishLocked();
  }
  options_.setMeasureTraffic(measureTraffic);
  log_.info("blocklist index mapped at launch, " + std::to_string(launchCount) + " hashes");
}

// --- Updates

bool FlowGate::replaceRules(std::vector<Rule> rules) {
  if (auto replaced = store_.replaceAll(std::move(rules)); !replaced) {
    log_.error("replacing rules failed: " + replaced.error().message);
    return false;
  }
  noteVerdictsChanged();
  return true;
}

bool FlowGate::addSessionRule(Rule rule) {
  addSessionRule(std::move(rule), options_.clock->now());
  log_.info("session rule added, kept until the filter restarts");
  return true;
}

bool FlowGate::updateSettings(FilterSettings proposed) {
  std::vector<std::function<void()>> observers;
  std::shared_ptr<const FilterSettings> settings;
  {
    // Held from the judgement to the swap, so the settings in force are always those on disk and
    // a new managed payload cannot slip in between.
    std::lock_guard write(settingsFile_.writeLock);
    std::shared_ptr<const ManagedSettings> managed;
    std::shared_ptr<const FilterSettings> current;
    {
      std::lock_guard guard(lock_);
      managed = managed_;
      current = state_->settings;
    }
    ManagedPolicy::SettingsUpdate judged = ManagedPolicy::judgeSettings(*current, proposed, *managed);
    if (!judged.accepted) {
      log_.notice("settings update refused: managed preference " + *judged.key + " holds the settings");
      return false;
    }
    if (judged.key) {
      log_.notice("settings update applied with managed preference " + *judged.key + " held at its managed value");
    }
    settings = std::make_shared<const FilterSettings>(std::move(*judged.accepted));
    if (std::optional<std::string> failure = storeSettingsLocked(settings, observers)) {
      log_.error("saving settings failed: " + *failure);
      return false;
    }
  }
  options_.setMeasureTraffic(settings->measureTraffic);
  for (const auto& observer : observers) observer();
  return true;
}

std::optional<std::string> FlowGate::storeSettingsLocked(const std::shared_ptr<const FilterSettings>& settings,
                                                         std::vector<std::function<void()>>& observers) {
  if (std::optional<std::string> failure = writeSettingsFile(*settings)) return failure;
  changeState([&](State& state) {
    state.settings = settings;
    for (const auto& entry : settingsObservers_) observers.push_back(entry.second);
  });
  return std::nullopt;
}

bool FlowGate::updateOrganizationRules(std::vector<Rule> rules) {
  auto list = std::make_shared<const std::vector<Rule>>(std::move(rules));
  {
    std::lock_guard write(organizationFile_.writeLock);
    std::shared_ptr<const ManagedSettings> managed;
    std::shared_ptr<const std::vector<Rule>> current;
    {
      std::lock_guard guard(lock_);
      managed = managed_;
      current = state_->organizationRules;
    }
    if (std::optional<std::string> key = ManagedPolicy::organizationRulesRefusal(*current, *list, *managed)) {
      log_.notice("organization rules update refused: managed preference " + *key + " holds the organization rules");
      return false;
    }
    if (std::optional<std::string> failure = storeOrganizationRulesLocked(list)) {
      log_.error("saving organization rules failed: " + *failure);
      return false;
    }
  }
  log_.info("organization rules updated, " + std::to_string(list->size()) + " rules");
  return true;
}

std::optional<std::string> FlowGate::storeOrganizationRulesLocked(
    const std::shared_ptr<const std::vector<Rule>>& list) {
  if (std::optional<std::string> failure = writeOrganizationRulesFile(*list)) return failure;
  changeState([&](State& state) {
    state.organizationRules = list;
    ++state.organizationRulesVersion;
  });
  return std::nullopt;
}

void FlowGate::applyManaged(ManagedSettings managed) {
  auto payload = std::make_shared<const ManagedSettings>(std::move(managed));
  std::vector<std::function<void()>> observers;
  std::shared_ptr<const FilterSettings> forcedSettings;
  {
    // Both files' locks, settings first as everywhere: no update judged under the old payload
    // lands after this one is in force.
    std::lock_guard settingsWrite(settingsFile_.writeLock);
    std::lock_guard organizationWrite(organizationFile_.writeLock);
    std::shared_ptr<const ManagedSettings> previous;
    std::shared_ptr<const State> state;
    {
      std::lock_guard guard(lock_);
      previous = std::exchange(managed_, payload);
      state = state_;
    }
    FilterSettings forced = ManagedPolicy::forced(*state->settings, *payload);
    if (forced != *state->settings) {
      forcedSettings = std::make_shared<const FilterSettings>(std::move(forced));
      if (std::optional<std::string> failure = storeSettingsLocked(forcedSettings, observers)) {
        // The forced values hold all the same; the file gets them at the next write, and at the
        // next start they are forced again from the managed preferences.
        log_.error("saving the managed settings failed, in force unsaved: " + *failure);
        changeState([&](State& next) {
          next.settings = forcedSettings;
          for (const auto& entry : settingsObservers_) observers.push_back(entry.second);
        });
      }
      log_.notice("settings in force changed by managed preferences");
    }
    // Organisation rules the previous payload forced go with it; a peer may send others then.
    std::optional<std::vector<Rule>> rules;
    if (payload->rulesManaged) {
      if (payload->rules != *state->organizationRules) rules = payload->rules;
    } else if (previous->rulesManaged && !state->organizationRules->empty()) {
      rules.emplace();
    }
    if (rules) {
      auto list = std::make_shared<const std::vector<Rule>>(std::move(*rules));
      if (std::optional<std::string> failure = storeOrganizationRulesLocked(list)) {
        log_.error("saving the managed organization rules failed, in force unsaved: " + *failure);
        changeState([&](State& next) {
          next.organizationRules = list;
          ++next.organizationRulesVersion;
        });
      }
      log_.notice("organization rules set by managed preferences, " + std::to_string(list->size()) + " rules");
    }
  }
  if (forcedSettings) options_.setMeasureTraffic(forcedSettings->measureTraffic);
  for (const auto& observer : observers) observer();
}

ManagedSettings FlowGate::managedSettings() const {
  std::lock_guard guard(lock_);
  return *managed_;
}

bool FlowGate::updateTrackerList(const std::vector<std::string>& names) {
  const TrackerList received = TrackerList::fromReceived(names);
  std::optional<BlocklistIndex> compiled;
  if (received.domains.size() > trackerListCap) compiled = BlocklistIndex::compiled(received.domains);
  TrackerList kept = capped(received, trackerListCap);
  changeState([&](State& state) {
    auto next = std::make_shared<TrackerBlocklist>(*state.trackers);
    next->capped = std::move(kept);
    if (compiled) {
      next->index = *compiled;
      mappedIndexDigest_.reset();
      loggedPlainTrackerList_ = false;
    }
    state.trackers = std::move(next);
  });
  if (compiled) {
    log_.info("full tracker list received from an older app, " + std::to_string(compiled->count()) +
              " hashes held in memory");
  }
  return true;
}

TrackerBlocklist FlowGate::withTrackerList(const TrackerBlocklist& inForce, const std::vector<std::string>& names) {
  const TrackerList received = TrackerList::fromReceived(names);
  TrackerBlocklist next = inForce;
  if (received.domains.size() > trackerListCap) next.index = BlocklistIndex::compiled(received.domains);
  next.capped = capped(received, trackerListCap);
  return next;
}

std::int64_t FlowGate::installBlocklistIndex(int fd, std::string_view sha256) {
  std::lock_guard install(indexInstallLock_);
  const std::string digest = asciiLowercased(sha256);
  std::size_t count = 0;
  std::optional<std::string> inForce;
  {
    std::lock_guard guard(lock_);
    count = state_->trackers->index.count();
    inForce = mappedIndexDigest_;
  }
  if (count > 0 && inForce == digest) {
    log_.info("blocklist index unchanged, " + std::to_string(count) + " hashes mapped");
    return static_cast<std::int64_t>(count);
  }
  // A folder that cannot be made shows up as the installer's write error.
  (void)createDirectories(directory_);
  std::expected<BlocklistIndex, BlocklistIndexInstaller::InstallError> installed =
      BlocklistIndexInstaller::install(fd, digest, directory_);
  if (!installed) {
    log_.error("blocklist index refused: " + std::string(installErrorName(installed.error())));
    return -1;
  }
  const std::size_t installedCount = installed->count();
  changeState([&](State& state) {
    auto next = std::make_shared<TrackerBlocklist>(*state.trackers);
    next->index = std::move(*installed);
    state.trackers = std::move(next);
    mappedIndexDigest_ = digest;
    loggedPlainTrackerList_ = false;
  });
  log_.info("blocklist index mapped, " + std::to_string(installedCount) + " hashes");
  return static_cast<std::int64_t>(installedCount);
}

bool FlowGate::updateInboundBlocks(std::vector<InboundBlockList::Entry> entries) {
  auto list = std::make_shared<const InboundBlockList>(InboundBlockList{std::move(entries)});
  if (!options_.inboundBlocksFile) {
    if (std::optional<std::string> failure = writeInboundBlocksFile(*list)) {
      log_.error("saving the inbound blocks failed, in force unsaved: " + *failure);
    }
  }
  changeState([&](State& state) { state.inboundBlocks = std::move(list); });
  std::shared_ptr<const std::function<void()>> observer;
  {
    std::lock_guard guard(verdictsObserverLock_);
    observer = inboundObserver_;
  }
  if (observer) (*observer)();
  return true;
}

std::vector<InboundBlockList::Entry> FlowGate::inboundBlocksInForce() const {
  const std::shared_ptr<const State> snapshot = currentState();
  if (!snapshot->settings->blockInbound) return {};
  return snapshot->inboundBlocks->entries;
}

void FlowGate::onInboundBlocksChanged(std::function<void()> observer) {
  std::lock_guard guard(verdictsObserverLock_);
  inboundObserver_ = observer ? std::make_shared<const std::function<void()>>(std::move(observer)) : nullptr;
}

bool FlowGate::blocksOpenFlow(const AppIdentity* program, bool updateInstall) const {
  const std::shared_ptr<const Snapshot> snapshot = snapshotForVerdict();
  const FilterSettings* settings = snapshot->state->settings.get();
  if (settings->networkLock) return true;
  if (!updateLockHolds(*settings, options_.clock->now())) return false;
  return !updateInstall && !(program && isVPNClient(*program, settings->vpnClients));
}

bool FlowGate::passesUpdateLock(const FlowEvent& event) const {
  if (!options_.helperProcess || !updateLockHolds(*currentState()->settings, options_.clock->now())) return false;
  const std::optional<HelperProcess> process = options_.helperProcess(event);
  return process && isUnitCgroup(process->cgroup, updateInstallUnit);
}

// --- Verdicts

std::shared_ptr<const FlowGate::CachedEngine> FlowGate::engineFor(const State& state, const EngineCacheKey& key) {
  // Compiled under the lock: evaluations arriving meanwhile wait and then find this engine.
  std::lock_guard guard(lock_);
  if (cachedEngine_ && cachedEngine_->key == key) return cachedEngine_;
  std::vector<Rule> userRules = store_.rules();
  userRules.insert(userRules.end(), state.sessionRules->begin(), state.sessionRules->end());
  std::vector<Date> expiries;
  for (const std::vector<Rule>* list :
       {static_cast<const std::vector<Rule>*>(&userRules), state.organizationRules.get()}) {
    for (const Rule& rule : *list) {
      if (rule.expiresAt) expiries.push_back(*rule.expiresAt);
    }
  }
  std::sort(expiries.begin(), expiries.end());
  RuleEngine user(std::move(userRules), key.defaultVerdict, key.preferExactHost);
  cachedEngine_ = std::make_shared<const CachedEngine>(
      CachedEngine{key, TieredRuleEngine(*state.organizationRules, std::move(user)), std::move(expiries)});
  ++engineBuilds_;
  publishLocked();
  return cachedEngine_;
}

bool FlowGate::rulesCompiled() const {
  const std::int64_t generation = store_.generation();
  // Asked before every verdict a reader gives at once: from the reader's snapshot, not under the
  // lock that orders changes. Both change together at each publish.
  const std::shared_ptr<const Snapshot> snapshot = snapshotForVerdict();
  const State& state = *snapshot->state;
  const FilterSettings& settings = *state.settings;
  const EngineCacheKey key{generation, state.sessionRulesVersion, state.organizationRulesVersion,
                           effectiveDefaultVerdict(settings), settings.preferExactHost};
  return snapshot->engine && snapshot->engine->key == key;
}

Verdict FlowGate::evaluate(const FlowEvent& event) { return judgeOutbound(event, std::nullopt, nullptr); }

Verdict FlowGate::evaluate(const FlowEvent& event, std::optional<Date>& kernelUntil,
                           std::optional<Date> nameAnswerEnds) {
  kernelUntil.reset();
  return judgeOutbound(event, std::nullopt, &kernelUntil, nameAnswerEnds);
}

Verdict FlowGate::evaluate(const FlowEvent& event, bool programIsSystem) {
  return judgeOutbound(event, programIsSystem, nullptr);
}

bool FlowGate::passesAsHelperUnit(const FlowEvent& event) const {
  const std::optional<std::string_view> unit = productHelperUnit(event.app);
  if (!unit || !options_.helperProcess) return false;
  // Only the DNS helper has destinations of its own: the resolvers it set and the one it probes.
  if (!event.app.signingIdentifier || *event.app.signingIdentifier != "quillot.corvane.dnshelper") return false;
  if (event.remote.port != 53 || !options_.dnsHelperResolvers) return false;
  const std::optional<std::string> address = IPAddress::canonicalText(event.remote.address);
  if (!address || !options_.dnsHelperResolvers().contains(*address)) return false;
  // The executable's identity says nothing of the code a process runs (a preloaded library, a
  // debugger) nor of who runs it: any user may start a helper's binary.
  const std::optional<HelperProcess> process = options_.helperProcess(event);
  if (!process || !process->vouched || process->realUID != 0 || process->effectiveUID != 0) return false;
  // A process cannot move itself into a root-owned unit's cgroup: a move needs write access to the
  // cgroup.procs of the target and of the common ancestor, which are root's. Only systemd (or
  // root) puts a process there.
  if (options_.helperUnitCgroupOfTests) return process->cgroup == *options_.helperUnitCgroupOfTests;
  return isUnitCgroup(process->cgroup, *unit);
}

bool FlowGate::isLANScanDestination(const LANScanDestinations& destinations, const RemoteEndpoint& remote) {
  const std::optional<std::string> address = IPAddress::canonicalText(remote.address);
  if (!address) return false;
  if (remote.port == 53) return destinations.gateway && IPAddress::canonicalText(*destinations.gateway) == address;
  if (remote.port != 9) return false;
  in_addr parsed{};
  if (::inet_pton(AF_INET, address->c_str(), &parsed) != 1) return false;
  const std::uint32_t target = ntohl(parsed.s_addr);
  for (const LANScanDestinations::Prefix& own : destinations.prefixes) {
    if (own.address == target) return false;
  }
  for (const LANScanDestinations::Prefix& prefix : destinations.prefixes) {
    if (prefix.length > 32) continue;
    const std::uint32_t mask = prefix.length == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix.length);
    if ((target & mask) != (prefix.address & mask)) continue;
    // A /31 has two hosts and no network or broadcast address.
    if (prefix.length >= 31) return true;
    const std::uint32_t host = target & ~mask;
    if (host != 0 && host != ~mask) return true;
  }
  return false;
}

bool FlowGate::passesAsLANScan(const FlowEvent& event) const {
  if (!options_.clientGroup || !options_.lanScanDestinations || event.senderGroup != options_.clientGroup) return false;
  if (event.transport != TransportProtocol::udp || event.direction != FlowDirection::outbound) return false;
  return isLANScanDestination(options_.lanScanDestinations(), event.remote);
}

Verdict FlowGate::judgeOutbound(const FlowEvent& event, std::optional<bool> programIsSystem,
                                std::optional<Date>* kernelUntil, std::optional<Date> nameAnswerEnds) {
  // Read before the snapshot, so an engine compiled for an older generation is seen as such.
  const std::int64_t generation = store_.generation();
  // Held by pointer, not copied: a copy's reference count would be a line every core writes.
  const std::shared_ptr<const Snapshot> snapshot = snapshotForVerdict();
  const State& state = *snapshot->state;
  const CachedEngine* cached = snapshot->engine.get();
  std::shared_ptr<const CachedEngine> compiled;
  const FilterSettings& settings = *state.settings;
  const Date now = options_.clock->now();

  if (event.unclaimedRelayConnection) return Verdict::deny;
  if (settings.networkLock) return Verdict::deny;
  const bool updateLock = updateLockHolds(settings, now);
  const bool vpnClient = (updateLock || settings.killSwitchActive) && isVPNClient(event.app, settings.vpnClients);
  // The update's package manager passes the lock it works under, and only that; never given to the
  // kernel, since it hangs on the process.
  if (updateLock && !vpnClient) return passesUpdateLock(event) ? Verdict::allow : Verdict::deny;
  const bool crashBlock = crashBlockEngaged(settings, state.crashBlock);

  if (settings.killSwitchActive) {
    const std::set<std::string> resolvers =
        event.remote.port == 53 ? options_.resolverAddresses(now) : std::set<std::string>{};
    if (!isKillSwitchExempt(event.remote.port, event.remote.address, settings.vpnServerEndpoints, resolvers,
                            isSystemDNSResponder(event.app, options_.dnsResponder), vpnClient)) {
      return Verdict::deny;
    }
  }

  // The filter itself needs only its name lookups, for the relays' targets.
  if (event.filterProcessConnection && event.remote.port == 53) {
    const std::optional<std::string> address = IPAddress::canonicalText(event.remote.address);
    if (address && options_.resolverAddresses(now).contains(*address)) return Verdict::allow;
  }
  if (passesAsHelperUnit(event)) return Verdict::allow;
  // The scan's probes and name queries are the application's own, made holding its group: they
  // pass unasked, and nothing else of the application's does. Kept out of the kernel: the pass
  // hangs on the sending thread, not on the program.
  if (passesAsLANScan(event)) return Verdict::allow;

  const EngineCacheKey key{generation, state.sessionRulesVersion, state.organizationRulesVersion,
                           effectiveDefaultVerdict(settings), settings.preferExactHost};
  if (!cached || cached->key != key) {
    compiled = engineFor(state, key);
    cached = compiled.get();
  }
  const RuleDecision decision = cached->engine.evaluate(event);
  Verdict verdict = decision.verdict;
  const Rule* rule = decision.rule;

  // An allow rule that names the host is the user's word on this very tracker; nothing else is.
  const bool hostAllowed = rule && rule->action == Verdict::allow && rule->host;
  if (settings.blockTrackers && !hostAllowed && event.remote.hostname) {
    const std::string& hostname = *event.remote.hostname;
    std::optional<std::string> unicode;
    std::optional<std::string_view> host = asciiTrackerName(hostname);
    if (host && !normalizesForTrackers(*host))
      host.reset();
    else if (!host && (unicode = normalizedHostname(hostname)))
      host = *unicode;
    if (host) {
      const TrackerBlocklist& trackers = *state.trackers;
      if (trackers.index.count() == 0 && !loggedPlainTrackerList_.exchange(true, std::memory_order_relaxed)) {
        log_.info("no blocklist index in force, trackers are checked against the plain list");
      }
      // Denied whatever follows; it may last in the kernel as a name rule's verdict does.
      if (trackers.contains(*host)) verdict = Verdict::deny;
    }
  }

  if (settings.travelMode && verdict != Verdict::allow) verdict = Verdict::deny;

  // Only what rules, settings and lists decide from the program and the destination lasts in the
  // kernel: every change of those forgets the kernel's answers, and nothing else here does. A name
  // is the destination's while the answer that gave it holds; a name of unknown origin never is.
  const bool nameLasts = !event.remote.hostname || (nameAnswerEnds && *nameAnswerEnds > now);
  bool lasting = kernelUntil != nullptr && nameLasts && !settings.killSwitchActive &&
                 settings.crashResponse != CrashResponse::block && !event.filterProcessConnection &&
                 !isProductHelperDaemon(event.app);
  if (verdict == Verdict::ask && !rule && settings.allowSystemPrograms) {
    const bool flagged = programIsSystem ? *programIsSystem : options_.isSystemProgram(event.app);
    if (isPlatformSystemProgram(event.app, flagged)) verdict = Verdict::allow;
    // The manifest's flag may change unannounced.
    lasting = false;
  }

  if (crashBlock) verdict = crashBlockVerdict(verdict, rule);
  if (lasting && verdict != Verdict::ask) {
    Date until = now + kernelAnswerSeconds;
    // A VPN client's pass under an update lock holds until the lock ends.
    if (updateLock && *settings.updateLockUntil < until) until = *settings.updateLockUntil;
    const auto next = std::upper_bound(cached->expiries.begin(), cached->expiries.end(), now);
    if (next != cached->expiries.end() && *next < until) until = *next;
    if (event.remote.hostname && *nameAnswerEnds < until) until = *nameAnswerEnds;
    *kernelUntil = until;
  }
  return verdict;
}

Verdict FlowGate::evaluateInbound(const FlowEvent& event) const {
  const std::shared_ptr<const Snapshot> published = snapshotForVerdict();
  const State* snapshot = published->state.get();
  const FilterSettings& settings = *snapshot->settings;
  const Date now = options_.clock->now();
  if (settings.networkLock) return Verdict::deny;
  if (updateLockHolds(settings, now)) return Verdict::deny;
  if (crashBlockEngaged(settings, snapshot->crashBlock)) return Verdict::deny;
  const InboundBlockList& blocks = *snapshot->inboundBlocks;
  if (!settings.blockInbound || blocks.entries.empty()) return Verdict::allow;
  if (!event.local) return Verdict::allow;
  return blocks.isBlocked(event.local->port, event.transport, now) ? Verdict::deny : Verdict::allow;
}

// --- State for the other parts of the filter

FilterSettings FlowGate::settings() const { return *currentState()->settings; }

std::shared_ptr<const FilterSettings> FlowGate::sharedSettings() const { return currentState()->settings; }

void FlowGate::addSessionRule(Rule rule, Date now) {
  changeState([&](State& state) {
    auto next = std::make_shared<std::vector<Rule>>();
    next->reserve(state.sessionRules->size() + 1);
    for (const Rule& kept : *state.sessionRules) {
      if (!kept.isExpired(now)) next->push_back(kept);
    }
    next->push_back(std::move(rule));
    state.sessionRules = std::move(next);
    ++state.sessionRulesVersion;
  });
}

std::vector<Rule> FlowGate::sessionRules() const { return *currentState()->sessionRules; }

std::vector<Rule> FlowGate::organizationRules() const { return *currentState()->organizationRules; }

FlowGate::SettingsObserverId FlowGate::addSettingsObserver(std::function<void()> observer) {
  std::lock_guard guard(lock_);
  const SettingsObserverId id = nextObserverId_++;
  settingsObservers_.emplace_back(id, std::move(observer));
  return id;
}

void FlowGate::removeSettingsObserver(SettingsObserverId id) {
  std::lock_guard guard(lock_);
  std::erase_if(settingsObservers_, [id](const auto& entry) { return entry.first == id; });
}

void FlowGate::setCrashBlockSource(CrashBlockSourcePtr source) {
  changeState([&](State& state) { state.crashBlock = std::move(source); });
}

std::size_t FlowGate::blocklistCount() const { return currentState()->trackers->index.count(); }

std::optional<std::string> FlowGate::mappedIndexDigest() const {
  std::lock_guard guard(lock_);
  return mappedIndexDigest_;
}

InboundBlockList FlowGate::inboundBlocks() const { return *currentState()->inboundBlocks; }

std::shared_ptr<const TrackerBlocklist> FlowGate::trackers() const { return currentState()->trackers; }

std::uint64_t FlowGate::engineBuilds() const {
  std::lock_guard guard(lock_);
  return engineBuilds_;
}

}  // namespace corvane
