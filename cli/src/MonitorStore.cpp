#include "corvane/cli/MonitorStore.hpp"

#include <algorithm>
#include <cstddef>

#include "corvane/cli/FlowLabels.hpp"
#include "corvane/shared/records/PromptAsker.hpp"

namespace corvane {

MonitorStore::MonitorStore(Date startedAt, std::uint32_t viewer) : startedAt_(startedAt), viewer_(viewer) {}

bool MonitorStore::Locked::connected() const { return store_.connected_; }

void MonitorStore::Locked::setConnected(bool connected) { store_.connected_ = connected; }

void MonitorStore::Locked::addPrompt(const PromptRequest& prompt) {
  auto& prompts = store_.prompts_;
  if (std::any_of(prompts.begin(), prompts.end(), [&](const PromptRequest& p) { return p.id == prompt.id; })) return;
  prompts.insert(prompts.begin() + static_cast<std::ptrdiff_t>(promptInsertionIndex(prompts, prompt, store_.viewer_)),
                 prompt);
}

void MonitorStore::Locked::recordDecision(const DecisionRecord& record) {
  auto& decisions = store_.decisions_;
  decisions.push_front(record);
  while (decisions.size() > decisionLimit) decisions.pop_back();
}

namespace {

const AppTraffic* trafficOf(const MonitorProcessStat& process, const TrafficSnapshot& traffic) {
  for (const AppTraffic& app : traffic.topApps) {
    if (app.path == process.path) return &app;
    if (app.signingIdentifier && process.signingIdentifier && *app.signingIdentifier == *process.signingIdentifier) {
      return &app;
    }
  }
  return nullptr;
}

}  // namespace

MonitorSnapshot MonitorStore::Locked::snapshot(Date now) const {
  const MonitorStore& s = store_;
  MonitorSnapshot snapshot;
  snapshot.connected = s.connected_;
  snapshot.startedAt = s.startedAt_;

  const std::size_t count = s.events_.size();
  snapshot.events.reserve(count);
  for (std::size_t i = 0; i < count; ++i) snapshot.events.push_back(s.events_[(s.newest_ + count - i) % count]);

  snapshot.prompts = s.prompts_;
  snapshot.viewer = s.viewer_;

  snapshot.processes.reserve(s.processes_.size());
  for (const auto& [path, process] : s.processes_) snapshot.processes.push_back(process);
  // A report from the future counts as fresh: the clocks of two processes may disagree.
  if (s.traffic_ && now - s.traffic_->generatedAt <= trafficFreshSeconds) {
    for (MonitorProcessStat& process : snapshot.processes) {
      if (const AppTraffic* app = trafficOf(process, *s.traffic_)) {
        process.downRate = app->downBytesPerSecond;
        process.upRate = app->upBytesPerSecond;
      }
    }
  }

  snapshot.destinations.reserve(s.destinations_.size());
  for (const auto& [host, destination] : s.destinations_) snapshot.destinations.push_back(destination);

  snapshot.totals = s.totals_;
  snapshot.traffic = s.traffic_;
  snapshot.samples.assign(s.samples_.begin(), s.samples_.end());
  snapshot.decisions.assign(s.decisions_.begin(), s.decisions_.end());
  return snapshot;
}

void MonitorStore::ingest(const FlowEvent& event) {
  std::lock_guard guard(mutex_);
  if (events_.size() < eventLimit) {
    events_.push_back(event);
    newest_ = events_.size() - 1;
  } else {
    newest_ = (newest_ + 1) % eventLimit;
    events_[newest_] = event;
  }
  tally(event);
  if (event.verdict != Verdict::ask && !prompts_.empty()) dropSettledPrompts(event);
}

void MonitorStore::tally(const FlowEvent& event) {
  ++totals_.flows;
  if (event.direction == FlowDirection::inbound) {
    ++totals_.inbound;
  } else {
    ++totals_.outbound;
  }
  switch (event.transport) {
    case TransportProtocol::tcp: ++totals_.tcp; break;
    case TransportProtocol::udp: ++totals_.udp; break;
    case TransportProtocol::other: ++totals_.other; break;
  }
  switch (event.verdict) {
    case Verdict::allow: ++totals_.allow; break;
    case Verdict::deny: ++totals_.deny; break;
    case Verdict::ask: ++totals_.ask; break;
  }

  auto [processEntry, newProcess] = processes_.try_emplace(event.app.path);
  MonitorProcessStat& process = processEntry->second;
  if (newProcess) {
    process.name = programName(event.app.path);
    process.path = event.app.path;
    process.signingIdentifier = event.app.signingIdentifier;
    process.teamIdentifier = event.app.teamIdentifier;
    process.isSigned = event.app.signingIdentifier.has_value();
    process.lastSeen = event.date;
  }
  ++process.flows;
  switch (event.verdict) {
    case Verdict::allow: ++process.allowed; break;
    case Verdict::deny: ++process.denied; break;
    case Verdict::ask: ++process.asked; break;
  }
  if (event.direction == FlowDirection::inbound) {
    ++process.inbound;
  } else {
    ++process.outbound;
  }
  process.lastSeen = std::max(process.lastSeen, event.date);
  writeDestinationLabel(event.remote, process.lastDestination);

  const std::string& host = event.remote.hostname ? *event.remote.hostname : event.remote.address;
  auto [destinationEntry, newDestination] = destinations_.try_emplace(host);
  DestinationStat& destination = destinationEntry->second;
  if (newDestination) {
    destination.host = host;
    destination.lastSeen = event.date;
  }
  ++destination.flows;
  if (event.verdict == Verdict::deny) ++destination.denied;
  auto port = std::lower_bound(destination.ports.begin(), destination.ports.end(), event.remote.port);
  if (port == destination.ports.end() || *port != event.remote.port) destination.ports.insert(port, event.remote.port);
  // The process entry's name is this flow's program name, already computed once.
  if (std::find(destination.apps.begin(), destination.apps.end(), process.name) == destination.apps.end()) {
    destination.apps.push_back(process.name);
  }
  destination.lastSeen = std::max(destination.lastSeen, event.date);
}

void MonitorStore::dropSettledPrompts(const FlowEvent& event) {
  std::erase_if(prompts_, [&](const PromptRequest& prompt) {
    return prompt.event.app.path == event.app.path && prompt.event.remote == event.remote &&
           prompt.event.date <= event.date;
  });
}

void MonitorStore::ingest(TrafficSnapshot traffic) {
  std::lock_guard guard(mutex_);
  samples_.push_back(RateSample{traffic.generatedAt, traffic.downBytesPerSecond, traffic.upBytesPerSecond});
  while (samples_.size() > sampleLimit) samples_.pop_front();
  traffic_ = std::move(traffic);
}

void MonitorStore::removePrompt(const Uuid& id) {
  std::lock_guard guard(mutex_);
  std::erase_if(prompts_, [&](const PromptRequest& prompt) { return prompt.id == id; });
}

void MonitorStore::expirePrompts(Date now) {
  std::lock_guard guard(mutex_);
  std::erase_if(prompts_, [&](const PromptRequest& prompt) { return prompt.deadline + promptGraceSeconds < now; });
}

}  // namespace corvane
