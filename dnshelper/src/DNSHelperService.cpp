#include "corvane/dnshelper/DNSHelperService.hpp"

#include <stdexcept>
#include <utility>

#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {
namespace {

DNSHelperReply succeeded() { return {true, std::nullopt, std::nullopt}; }

}  // namespace

DNSHelperService::DNSHelperService(Options options)
    : options_(std::move(options)),
      // 0711: the application may open a file of this folder by its name, never list it.
      stored_(StoredFile(options_.stateFile, "DNS helper state file", log_, {.folderMode = 0711}),
              jsonStoredForm<DNSHelperState>()) {
  if (!options_.dns || !options_.scheduler)
    throw std::invalid_argument("DNSHelperService needs a DNS setter and a scheduler.");
  if (!options_.clock) options_.clock = std::make_shared<SystemClock>();
  if (!options_.probe) options_.probe = [] { return probeDNS(localResolverAddress, 53); };
}

DNSHelperService::~DNSHelperService() {
  if (timer_) options_.scheduler->cancel(*timer_);
}

void DNSHelperService::start() {
  // A file that cannot be read is kept under a dated name: it may hold the servers to put back.
  state_ = stored_.load(options_.clock->now()).value_or(DNSHelperState{});
  if (!state_.applied) return;
  const DNSApplyRequest& applied = *state_.applied;
  const bool local = applied.pointsAtLocalResolver();
  // resolved keeps servers set over D-Bus only until it restarts, and the machine may have
  // restarted with it: the servers in effect are set again.
  const std::vector<std::string> inEffect = local && state_.watchdogState == WatchdogState::fallback
                                                ? presetServers(applied.watchdog.fallback)
                                                : applied.servers;
  if (auto set = setDNSServers(*options_.dns, inEffect, applied.serviceIDs); !set) {
    log_.error("the DNS servers could not be set again at start: " + set.error().message);
  } else {
    options_.dns->flushCaches();
  }
  if (local) startWatchdog(applied.watchdog, state_.watchdogState);
}

DNSHelperReply DNSHelperService::applyResolver(const DNSApplyRequest& request) {
  if (auto refused = request.validate()) return DNSHelperReply::failure(refused->message());
  for (const std::string& service : request.serviceIDs) {
    // The servers from before the first change stay, whatever later requests set.
    if (!state_.original.services.contains(service)) {
      state_.original.services[service] = options_.dns->currentServers(service);
    }
  }
  // On disk before anything changes, so a crash midway still knows what to put back.
  saveState();
  stopWatchdog();
  if (auto set = setDNSServers(*options_.dns, request.servers, request.serviceIDs); !set) {
    return DNSHelperReply::failure(set.error().message);
  }
  options_.dns->flushCaches();
  state_.applied = request;
  state_.watchdogState = WatchdogState::local;
  saveState();
  if (request.pointsAtLocalResolver()) startWatchdog(request.watchdog, WatchdogState::local);
  log_.info("resolver set on " + std::to_string(request.serviceIDs.size()) + " services");
  return succeeded();
}

std::string DNSHelperService::putBackOriginals() {
  std::string failures;
  for (const auto& [service, servers] : state_.original.services) {
    auto set = options_.dns->setServers(service, servers);
    // A service removed since has nothing to put back.
    if (set || set.error().kind == NetworkDNSError::Kind::unknownService) continue;
    if (!failures.empty()) failures += ' ';
    failures += set.error().message;
  }
  options_.dns->flushCaches();
  return failures;
}

void DNSHelperService::putBackForExit() {
  stopWatchdog();
  if (!state_.applied) return;
  if (std::string failures = putBackOriginals(); !failures.empty()) {
    log_.error("the original DNS servers could not all be put back: " + failures);
  }
}

DNSHelperReply DNSHelperService::restoreOriginalDNS() {
  stopWatchdog();
  std::string failures = putBackOriginals();
  if (!failures.empty()) return DNSHelperReply::failure(std::move(failures));
  state_ = DNSHelperState{};
  saveState();
  log_.info("original DNS restored");
  return succeeded();
}

void DNSHelperService::tick() {
  if (!watchdog_ || !state_.applied) return;
  const std::optional<double> probe = options_.probe();
  status_.record(probe);
  const WatchdogOutcome outcome = watchdog_->step(probe.has_value());
  if (outcome == WatchdogOutcome::none) return;
  const DNSApplyRequest& applied = *state_.applied;
  const WatchdogServers servers{applied.serviceIDs, applied.servers, presetServers(applied.watchdog.fallback)};
  auto carried = carryOut(*watchdog_, outcome, *options_.dns, servers);
  if (!carried) {
    // Not recorded and not announced: the watchdog is back where it was and the next tick tries
    // the switch again.
    log_.error(std::string(outcome == WatchdogOutcome::toFallback ? "fallback failed: " : "return to local failed: ") +
               carried.error().message);
    return;
  }
  if (outcome == WatchdogOutcome::toFallback) {
    log_.notice("local resolver stopped answering, fell back to " + std::string(rawValue(applied.watchdog.fallback)));
  } else {
    log_.notice("local resolver answers again, back to local");
  }
  status_.state = watchdog_->state();
  status_.changedAt = options_.clock->now();
  state_.watchdogState = watchdog_->state();
  saveState();
  if (notifier_) notifier_(status_);
}

void DNSHelperService::startWatchdog(const WatchdogSettings& settings, WatchdogState state) {
  watchdog_.emplace(WatchdogRules::of(settings), state);
  status_ = WatchdogStatus{true, state, {}, std::nullopt};
  const std::uint64_t run = ++watchdogRun_;
  auto tickThisRun = [this, run] {
    if (run == watchdogRun_) tick();
  };
  // The first probe at once, then every interval.
  options_.scheduler->post(tickThisRun);
  timer_ = options_.scheduler->scheduleRepeating(watchdogProbeInterval, tickThisRun);
}

void DNSHelperService::stopWatchdog() {
  if (timer_) options_.scheduler->cancel(*timer_);
  timer_.reset();
  ++watchdogRun_;
  watchdog_.reset();
  status_ = WatchdogStatus{};
}

void DNSHelperService::saveState() {
  // A failed save changes no reply: the servers are set all the same.
  if (auto saved = stored_.save(state_, options_.clock->now()); !saved) {
    log_.error("the state file could not be written: " + saved.error().message);
  }
}

void DNSHelperService::hostsWritten(std::size_t managedEntries, std::size_t userEdits) {
  options_.dns->flushCaches();
  log_.info("hosts written, " + std::to_string(managedEntries) + " managed entries, " + std::to_string(userEdits) +
            " user edits");
}

void DNSHelperService::hostsRestored(const std::string& backup) {
  options_.dns->flushCaches();
  log_.info("hosts restored from " + escapedForLog(backup));
}

}  // namespace corvane
