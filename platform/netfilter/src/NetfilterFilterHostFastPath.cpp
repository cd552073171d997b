// The kernel fast path's flows: remembering decided flows in the kernel, adopting the connections
// it let through from conntrack, and counting their closes.

#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"

#include "NetfilterFilterHostParts.hpp"

namespace corvane {

using netfilterhost::closeCapacity;
using netfilterhost::endpoint;
using netfilterhost::isTCP;

void NetfilterFilterHost::rememberInKernel(const Flow& flow, const NewFlowVerdict& verdict, bool pass) {
  const DecidedFlowPathPtr& path = settings_.fastPath;
  if (!path || !flow.program || !verdict.kernelLifetime || *verdict.kernelLifetime <= std::chrono::nanoseconds::zero())
    return;
  // A datagram socket's mark is shared by all its sends: datagram allows stay with the queue.
  if (pass && !isTCP(flow.connection)) return;
  // The filter's own relay sockets and other privileged marks are judged by their mark.
  if (flow.packetMark != 0) return;
  const ConnectionTuple& connection = flow.connection;
  const FilterEndpoint destination = endpoint(connection.family, connection.destination, connection.destinationPort);
  if (destination.address.empty()) return;
  path->remember(*flow.program, {destination.address, destination.port, connection.protocol}, pass,
                 *verdict.kernelLifetime, flow.fastPathEpoch);
}

void NetfilterFilterHost::onFastPathReport(std::uint64_t generation, const DecidedFlowPath::Report& report) {
  FilterHostDelegatePtr delegate;
  NewFlow described;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation)) return;
    delegate = delegate_;
  }
  described.identifier = Uuid::random();
  // The delegate names a process gone by now by what it proved for this version when it decided.
  described.programVersion = report.program;
  described.decidedPID = report.pid;
  described.uid = report.uid;
  described.isSocketFlow = true;
  described.socketProtocol = report.destination.protocol;
  described.direction = FilterFlowDirection::outbound;
  described.remoteEndpoint = FilterEndpoint{report.destination.address, report.destination.port};
  if (report.startTime != 0) {
    // The process and the executable the kernel read as the task connected: a token of that code,
    // not of whatever the pid runs by now (an exec since gives another executable, so no proof
    // made of the running process matches this token).
    const AuditToken::Bytes bytes =
        AuditToken{report.pid, report.startTime, report.executableDevice, report.executableInode}.bytes();
    described.sourceAppAuditToken.assign(bytes.begin(), bytes.end());
  } else if (identities_ && settings_.fastPath && programOf(report.pid) == report.program) {
    // A path that cannot tell when its process started: the process as it runs now, when it
    // still does and runs the version the kernel saw.
    if (const std::optional<AuditToken> token = identities_->auditToken(report.pid)) {
      const AuditToken::Bytes bytes = token->bytes();
      described.sourceAppAuditToken.assign(bytes.begin(), bytes.end());
    }
  }
  described.sourceProcessAuditToken = described.sourceAppAuditToken;
  if (report.parentPID != 0) {
    // The parent the task had as it connected, named without a read of /proc.
    const AuditToken::Bytes bytes = AuditToken{report.parentPID, report.parentStartTime, report.parentExecutableDevice,
                                               report.parentExecutableInode}
                                        .bytes();
    described.decidedParentAuditToken.assign(bytes.begin(), bytes.end());
  }
  const NewFlowVerdict verdict = askProvider(log_, "a flow the kernel decided", NewFlowVerdict::allow(),
                                             [&] { return delegate->handleDecidedFlow(described, report.allowed); });
  if (!report.allowed || verdict.kind != NewFlowVerdict::Kind::filterData) return;
  PendingAdoption pending;
  pending.id = described.identifier;
  pending.pid = report.pid;
  pending.uid = report.uid;
  pending.program = report.program;
  pending.protocol = static_cast<std::uint8_t>(report.destination.protocol);
  pending.port = report.destination.port;
  pending.verdict = verdict;
  pending.socket = report.socket;
  in6_addr v6{};
  in_addr v4{};
  if (::inet_pton(AF_INET, report.destination.address.c_str(), &v4) == 1) {
    pending.family = AF_INET;
    std::memcpy(pending.destination.data(), &v4, 4);
  } else if (::inet_pton(AF_INET6, report.destination.address.c_str(), &v6) == 1) {
    pending.family = AF_INET6;
    std::memcpy(pending.destination.data(), &v6, 16);
  } else {
    return;
  }
  std::optional<Uuid> dropped;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation)) return;
    pending.reportedAt = now();
    // Bounded: under a stream of short connections the oldest report, whose connection has
    // likely ended unseen, makes room.
    if (pendingAdoptions_.size() >= std::min<std::size_t>(settings_.flowCapacity, 16384)) {
      dropped = pendingAdoptions_.front().id;
      pendingAdoptions_.pop_front();
    }
    pending.readPass = settings_.fastPath->readPasses();
    pendingAdoptions_.push_back(std::move(pending));
  }
  if (dropped) tellEnded(delegate, *dropped);
}

void NetfilterFilterHost::onFastPathOpening(std::uint64_t generation, const DecidedFlowPath::Opening& opening) {
  if (opening.socket == 0) return;
  std::lock_guard lock(mutex_);
  if (!current(generation)) return;
  // None: its flow asked for nothing more, or made room for later ones. The newest: a socket whose
  // first connect never sent its SYN and that connects again has a report for each.
  const auto newest = std::find_if(pendingAdoptions_.rbegin(), pendingAdoptions_.rend(),
                                   [&](const PendingAdoption& each) { return each.socket == opening.socket; });
  if (newest == pendingAdoptions_.rend()) return;
  const auto match = std::prev(newest.base());
  const ConnectionTuple& connection = opening.connection;
  // Closed before its opening was read, as short connections are: its last bytes are read from
  // its entry (conntrack keeps a closed one a while) at the timer's turn, with the other closes
  // of that turn in one read, and its flow then ends.
  if (closedEnds_.contains(connection) && !reportedCloses_.contains(connection)) {
    reportedCloses_.emplace(connection, match->id);
    pendingAdoptions_.erase(match);
    return;
  }
  // The ends still name an earlier flow, or the user's share is full: the table's read decides.
  if (byConnection_.contains(connection)) return;
  if (!adoptReported(*match, connection, 0, 0, now())) return;
  pendingAdoptions_.erase(match);
}

NetfilterFilterHost::FlowPtr NetfilterFilterHost::adoptReported(const PendingAdoption& pending,
                                                                const ConnectionTuple& connection,
                                                                std::uint64_t originalBytes, std::uint64_t replyBytes,
                                                                std::chrono::nanoseconds seen) {
  auto flow = std::make_shared<Flow>();
  flow->id = pending.id;
  flow->connection = connection;
  flow->hook = QueuedPacket::Hook::output;
  flow->uid = pending.uid;
  // Its socket carries the fast path's mark: it counts in the whole table only.
  flow->account = FlowShares::Account{pending.uid, true};
  if (shares_.admit(flow->account, seen) != FlowShares::Admission::admitted) return nullptr;
  flow->worker = nextWorker_++ % pool_->threads.size();
  flow->status = Status::allowed;
  flow->allowedOrder = ++allowedSerial_;
  flow->wasAllowed = true;
  flow->watched = true;
  flow->watchInbound = pending.verdict.filterInbound;
  flow->watchOutbound = pending.verdict.filterOutbound;
  flow->program = pending.program;
  flow->adopted = true;
  flow->lastSeen = seen;
  // Everything it sent before this read is still to be counted.
  flow->originalBytes = originalBytes;
  flow->replyBytes = replyBytes;
  byConnection_[connection] = flow;
  byID_[flow->id] = flow;
  return flow;
}

void NetfilterFilterHost::closeTakenFlow(std::uint64_t generation, FlowPtr flow, const ConnectionEntry& ended) {
  forget(flow);
  const bool tellEnd = std::exchange(flow->wasAllowed, false);
  if (closedFlows_.size() >= closeCapacity) {
    // A timer that has not turned for this many closes: the oldest ends uncounted.
    const ClosedFlow oldest = std::move(closedFlows_.front());
    closedFlows_.pop_front();
    post(
        *oldest.flow,
        [this, generation, oldest] {
          countLast(generation, oldest.flow->id, oldest.flow, std::nullopt, oldest.tellEnd);
        },
        false, false);
  }
  closedFlows_.push_back(ClosedFlow{std::move(flow), ended.conntrackId, tellEnd});
}

void NetfilterFilterHost::countClosedFlows(std::uint64_t generation, std::deque<ClosedFlow> closing,
                                           const std::vector<ConnectionEntry>& entries) {
  if (closing.empty()) return;
  std::map<ConnectionTuple, const ConnectionEntry*> closed;
  for (const ClosedFlow& each : closing) closed.emplace(each.flow->connection, nullptr);
  for (const ConnectionEntry& entry : entries) {
    if (auto found = closed.find(entry.connection); found != closed.end()) found->second = &entry;
  }
  for (const ClosedFlow& each : closing) {
    std::optional<ConnectionEntry> counters;
    // Gone from the table already (or its ends taken by a new connection): nothing left to count.
    if (const ConnectionEntry* entry = closed.at(each.flow->connection);
        entry && (each.conntrackId == 0 || entry->conntrackId == 0 || entry->conntrackId == each.conntrackId))
      counters = *entry;
    post(
        *each.flow,
        [this, generation, flow = each.flow, counters, tellEnd = each.tellEnd] {
          countLast(generation, flow->id, flow, counters, tellEnd);
        },
        false, false);
  }
}

bool NetfilterFilterHost::waitsOnTable(const PendingAdoption& pending) const {
  return pending.socket == 0 || !settings_.fastPath || pending.readPass + 2 <= settings_.fastPath->readPasses();
}

void NetfilterFilterHost::forgetClose(const ConnectionTuple& ends) {
  if (const auto found = closedEnds_.find(ends); found != closedEnds_.end()) closedEnds_.erase(found);
  // Its report's flow has no connection left to count: it ends.
  if (const auto reported = reportedCloses_.find(ends); reported != reportedCloses_.end()) {
    const Uuid id = reported->second;
    reportedCloses_.erase(reported);
    Flow anchor;
    anchor.worker = nextWorker_++ % pool_->threads.size();
    post(
        anchor, [this, generation = generation_, id] { countLast(generation, id, nullptr, std::nullopt); }, false);
  }
}

void NetfilterFilterHost::forgetOldestClose() {
  const ConnectionTuple ends = recentCloses_.front().entry.connection;
  recentCloses_.pop_front();
  forgetClose(ends);
}

void NetfilterFilterHost::countCloses(std::uint64_t generation, const std::vector<ConnectionEntry>& entries,
                                      std::uint64_t readPasses, std::chrono::nanoseconds seen) {
  if (recentCloses_.empty()) return;
  // A close whose reports have not all been read waits; one that waited past the window (the
  // reports' reader is stuck) is left uncounted.
  std::vector<RecentClose> due;
  std::size_t late = 0;
  std::erase_if(recentCloses_, [&](const RecentClose& each) {
    const ConnectionTuple& ends = each.entry.connection;
    if (each.readPasses + 2 <= readPasses || reportedCloses_.contains(ends)) {
      due.push_back(each);
      closedEnds_.erase(closedEnds_.find(ends));
      return true;
    }
    if (seen - each.seenAt <= settings_.fastPathAdoptionWindow) return false;
    ++late;
    forgetClose(ends);
    return true;
  });
  if (late > 0) {
    log_.debug("netfilter filter host left " + std::to_string(late) +
               " closed connections of the kernel fast path uncounted: their reports were not read in time");
  }
  if (due.empty()) return;

  // The reports still waiting, by place, in the order they came; each with the end of its run of
  // reports of one program and user.
  using Place = std::tuple<std::uint8_t, std::uint8_t, std::uint16_t, std::array<std::uint8_t, 16>>;
  struct Waiting {
    std::vector<std::size_t> reports;
    std::vector<std::size_t> runEnds;
    std::size_t next = 0;
  };
  std::map<Place, Waiting> waiting;
  for (std::size_t i = 0; i < pendingAdoptions_.size(); ++i) {
    const PendingAdoption& each = pendingAdoptions_[i];
    waiting[Place{each.family, each.protocol, each.port, each.destination}].reports.push_back(i);
  }
  for (auto& [place, reports] : waiting) {
    const std::vector<std::size_t>& order = reports.reports;
    reports.runEnds.assign(order.size(), order.size());
    for (std::size_t i = order.size() - 1; i-- > 0;) {
      const PendingAdoption& here = pendingAdoptions_[order[i]];
      const PendingAdoption& after = pendingAdoptions_[order[i + 1]];
      reports.runEnds[i] = here.program == after.program && here.uid == after.uid ? reports.runEnds[i + 1] : i + 1;
    }
  }
  std::map<ConnectionTuple, const ConnectionEntry*> closed;
  for (const RecentClose& each : due) closed.emplace(each.entry.connection, nullptr);
  for (const ConnectionEntry& entry : entries) {
    if (auto found = closed.find(entry.connection); found != closed.end()) found->second = &entry;
  }
  std::vector<bool> counted(pendingAdoptions_.size(), false);
  std::size_t unmatched = 0;
  std::size_t ambiguous = 0;
  for (const RecentClose& each : due) {
    const ConnectionTuple& c = each.entry.connection;
    if (const auto reported = reportedCloses_.find(c); reported != reportedCloses_.end()) {
      const Uuid id = reported->second;
      reportedCloses_.erase(reported);
      std::optional<ConnectionEntry> counters;
      if (const ConnectionEntry* entry = closed.at(c);
          entry &&
          (each.entry.conntrackId == 0 || entry->conntrackId == 0 || entry->conntrackId == each.entry.conntrackId))
        counters = *entry;
      Flow anchor;
      anchor.worker = nextWorker_++ % pool_->threads.size();
      post(
          anchor, [this, generation, id, counters] { countLast(generation, id, nullptr, counters); }, false);
      continue;
    }
    auto place = waiting.find(Place{c.family, c.protocol, c.destinationPort, c.destination});
    if (place == waiting.end() || place->second.next >= place->second.reports.size()) {
      ++unmatched;
      continue;
    }
    Waiting& reports = place->second;
    // Its report came in a pass that began before the close was seen had finished: a report that
    // came later is of a connection made after it, and is no candidate.
    const auto candidate = [&](std::size_t at) {
      return at < reports.reports.size() && pendingAdoptions_[reports.reports[at]].readPass <= each.readPasses + 1;
    };
    if (!candidate(reports.next)) {
      ++unmatched;
      continue;
    }
    // Every candidate of one program and user, so no program is given another's bytes.
    if (candidate(reports.runEnds[reports.next])) {
      ++ambiguous;
      continue;
    }
    const std::size_t report = reports.reports[reports.next++];
    counted[report] = true;
    // Gone from the table already: nothing left to count, and the flow ends all the same.
    std::optional<ConnectionEntry> counters;
    if (const ConnectionEntry* entry = closed.at(c)) counters = *entry;
    Flow anchor;
    anchor.worker = nextWorker_++ % pool_->threads.size();
    post(
        anchor,
        [this, generation, id = pendingAdoptions_[report].id, counters] {
          countLast(generation, id, nullptr, counters);
        },
        false);
  }
  if (std::find(counted.begin(), counted.end(), true) != counted.end()) {
    std::deque<PendingAdoption> kept;
    for (std::size_t i = 0; i < pendingAdoptions_.size(); ++i) {
      if (!counted[i]) kept.push_back(std::move(pendingAdoptions_[i]));
    }
    pendingAdoptions_ = std::move(kept);
  }
  if (unmatched + ambiguous > 0) {
    log_.debug("netfilter filter host left " + std::to_string(unmatched + ambiguous) +
               " closed connections of the kernel fast path uncounted: " + std::to_string(ambiguous) +
               " where reports of several programs wait for the same destination, " + std::to_string(unmatched) +
               " with no report waiting");
  }
}

std::vector<ConnectionEntry> NetfilterFilterHost::adoptionCandidates(
    const std::vector<ConnectionEntry>& entries) const {
  std::vector<ConnectionEntry> candidates;
  if (pendingAdoptions_.empty()) return candidates;
  // Where the reported flows went, each once: the table may hold many thousands of entries.
  using Place = std::tuple<std::uint8_t, std::uint8_t, std::uint16_t, std::array<std::uint8_t, 16>>;
  std::set<Place> reported;
  for (const PendingAdoption& each : pendingAdoptions_) {
    // Those whose opening is on its way are taken in by it.
    if (waitsOnTable(each)) reported.emplace(each.family, each.protocol, each.port, each.destination);
  }
  for (const ConnectionEntry& entry : entries) {
    // A closed connection has no socket to look up and nothing left to count or cut.
    if (entry.closed || (entry.mark & netfilter_marks::allowed) == 0 || (entry.mark & netfilter_marks::cut) != 0)
      continue;
    if (byConnection_.contains(entry.connection)) continue;
    const ConnectionTuple& connection = entry.connection;
    if (reported.contains(
            Place{connection.family, connection.protocol, connection.destinationPort, connection.destination})) {
      candidates.push_back(entry);
    }
  }
  return candidates;
}

void NetfilterFilterHost::adopt(std::uint64_t generation, const std::vector<OwnedCandidate>& owned,
                                std::chrono::nanoseconds seen) {
  if (pendingAdoptions_.empty()) return;
  std::size_t adopted = 0;
  for (const OwnedCandidate& candidate : owned) {
    if (pendingAdoptions_.empty()) break;
    const ConnectionEntry& entry = candidate.entry;
    if (byConnection_.contains(entry.connection)) continue;
    const ConnectionTuple& connection = entry.connection;
    // The report of the process that holds the socket, or else of the program it runs: an
    // earlier connection to the same place that has closed (conntrack keeps it a while, still
    // marked) has no holder and is no match.
    const auto samePlace = [&](const PendingAdoption& each) {
      return each.family == connection.family && each.protocol == connection.protocol &&
             each.port == connection.destinationPort && each.destination == connection.destination &&
             waitsOnTable(each);
    };
    auto match = std::find_if(pendingAdoptions_.begin(), pendingAdoptions_.end(), [&](const PendingAdoption& each) {
      return each.pid == candidate.pid && samePlace(each);
    });
    if (match == pendingAdoptions_.end() && candidate.program) {
      match = std::find_if(pendingAdoptions_.begin(), pendingAdoptions_.end(), [&](const PendingAdoption& each) {
        return each.program == *candidate.program && samePlace(each);
      });
    }
    if (match == pendingAdoptions_.end()) continue;
    if (!adoptReported(*match, connection, entry.originalBytes, entry.replyBytes, seen)) continue;
    pendingAdoptions_.erase(match);
    ++adopted;
  }
  if (adopted > 0) {
    log_.debug("netfilter filter host took in " + std::to_string(adopted) +
               " connections the kernel fast path let through");
  }
  // Reports whose connection never showed ended before a read: their flows are over.
  std::vector<Uuid> unseen;
  std::erase_if(pendingAdoptions_, [&](const PendingAdoption& each) {
    if (seen - each.reportedAt <= settings_.fastPathAdoptionWindow) return false;
    unseen.push_back(each.id);
    return true;
  });
  // Their end goes to the first worker: these flows have no worker of their own yet.
  const Flow anchor;
  if (!unseen.empty()) {
    log_.debug("netfilter filter host ended " + std::to_string(unseen.size()) +
               " flows of the kernel fast path that ended before conntrack's table was read");
  }
  for (const Uuid& id : unseen) {
    post(
        anchor,
        [this, generation, id] {
          FilterHostDelegatePtr delegate;
          {
            std::lock_guard lock(mutex_);
            if (!current(generation)) return;
            delegate = delegate_;
          }
          tellEnded(delegate, id);
        },
        false);
  }
}

std::size_t NetfilterFilterHost::fastPathFlowCount() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& [connection, flow] : byConnection_) count += flow->adopted ? 1 : 0;
  return count;
}

std::size_t NetfilterFilterHost::fastPathPendingCount() const {
  std::lock_guard lock(mutex_);
  return pendingAdoptions_.size();
}

}  // namespace corvane
