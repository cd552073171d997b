// Naming the program behind a flow: the kernel's record of the connecting task, else the
// holders of its socket.

#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"

#include <unistd.h>

#include "NetfilterFilterHostParts.hpp"

namespace corvane {

using netfilterhost::endpoint;
using netfilterhost::isTCP;

std::optional<std::string> NetfilterFilterHost::programOf(pid_t pid) const {
  if (!identities_ || !settings_.fastPath) return std::nullopt;
  const std::optional<CodeIdentitySource::RunningProgram> running = identities_->runningProgram(pid);
  if (!running) return std::nullopt;
  return settings_.fastPath->program(running->executable);
}

const std::optional<ConnectingTasks::Opening>& NetfilterFilterHost::recordedOpening(Flow& flow) {
  if (flow.openingAsked) return flow.opening;
  flow.openingAsked = true;
  // Only a TCP connect() or a datagram of a socket without a mark of its own leaves a record.
  const ConnectingTasksPtr& record = settings_.connectingTasks;
  if (!record || flow.hook != QueuedPacket::Hook::output || flow.packetMark != 0) return flow.opening;
  if (!isTCP(flow.connection)) {
    // Taken once: the record holds only the sends the flow's first datagram could be. The task that
    // sent it names the flow, whoever else holds the socket.
    ConnectingTasks::Task sender;
    if (flow.connection.protocol == IPPROTO_UDP && record->datagramSender(flow.connection, flow.uid, sender) &&
        sender.pid > 0) {
      flow.senderGroup = static_cast<std::uint32_t>(sender.group);
      flow.opening = ConnectingTasks::Opening{sender, sender};
    }
    return flow.opening;
  }
  ConnectingTasks::Opening found;
  if (!record->opening(flow.connection, flow.uid, found) || found.sender.pid <= 0) return flow.opening;
  if (found.connector && found.connector->pid <= 0) found.connector.reset();
  flow.opening = std::move(found);
  return flow.opening;
}

namespace {

AuditToken tokenOf(const ConnectingTasks::Task& task) {
  return AuditToken{task.pid, task.startTime, task.executable.device, task.executable.inode};
}

// One process running one program (its parent may have changed between the two readings).
bool sameProgram(const ConnectingTasks::Task& one, const ConnectingTasks::Task& other) {
  return one.pid == other.pid && one.startTime == other.startTime && one.executable == other.executable;
}

}  // namespace

void NetfilterFilterHost::nameHolders(Flow& flow, const std::vector<pid_t>& pids) {
  if (!identities_ || pids.empty()) return;
  StageTimer timing(settings_.stageTimes.get(), FlowStageTimes::Stage::token);
  for (const pid_t pid : pids) {
    if (!flow.token) {
      // The token and the version from one look at the process: an exec between two looks would
      // give the kernel this program's verdict under another program's version.
      if (const std::optional<CodeIdentitySource::RunningProgram> running = identities_->runningProgram(pid)) {
        flow.token = running->token;
        if (settings_.fastPath && flow.hook == QueuedPacket::Hook::output && pids.size() == 1 && flow.others.empty()) {
          flow.program = settings_.fastPath->program(running->executable);
        }
      } else {
        flow.token = identities_->auditToken(pid);
      }
      continue;
    }
    // A holder gone meanwhile holds nothing any more.
    if (const std::optional<AuditToken> token = identities_->auditToken(pid)) flow.others.push_back(*token);
  }
}

std::optional<pid_t> NetfilterFilterHost::owner(Flow& flow, bool atOnce) {
  // The loopback leg of a redirect names no socket but by a dump of every connection; its owner is
  // the proxy host's to find, by the destination the program asked for.
  if (flow.toProxyListener) return std::nullopt;
  const std::chrono::nanoseconds start = settings_.stageTimes ? FlowStageTimes::now() : std::chrono::nanoseconds{};
  QueuedPacket probe;
  probe.hook = flow.hook;
  probe.connection = flow.connection;
  probe.uid = flow.uid;
  flow.token.reset();
  flow.parentToken.reset();
  flow.others.clear();
  flow.program.reset();
  const DecidedFlowPathPtr& path = settings_.fastPath;
  // The epoch first: a change that comes while the program is read makes the verdict too old.
  if (path && flow.hook == QueuedPacket::Hook::output) flow.fastPathEpoch = path->epoch();
  std::optional<pid_t> pid;
  bool searched = false;
  const std::optional<ConnectingTasks::Opening>& opening = recordedOpening(flow);
  if (settings_.relayMark != 0 && flow.packetMark == settings_.relayMark && flow.hook == QueuedPacket::Hook::output) {
    // A relay's upstream socket: only a process that may administer the network sets a mark, and
    // the relay named its program before it connected, which the flow is judged as. The holder is
    // this process; searching every root process's descriptors for it costs milliseconds.
    pid = ::getpid();
    nameHolders(flow, {*pid});
  } else if (opening && opening->connector) {
    // Named by the task that called connect(), as the kernel read it then: no search, and nothing a
    // holder does afterwards (handing the socket on, an exec) changes it.
    const ConnectingTasks::Task& connector = *opening->connector;
    pid = connector.pid;
    flow.token = tokenOf(connector);
    if (connector.parentPID != 0) {
      flow.parentToken =
          AuditToken{connector.parentPID, connector.parentStartTime, connector.parentDevice, connector.parentInode};
    }
    if (!sameProgram(opening->sender, connector)) {
      flow.others.push_back(tokenOf(opening->sender));
    } else if (path) {
      flow.program = path->program(connector.executable);
    }
  } else if (flow.hook == QueuedPacket::Hook::output) {
    // Whoever called connect() on this socket or sent its datagram, any holder may have: every one
    // of them is judged, the strictest verdict holding. Reading every process is a worker's task.
    if (atOnce) return std::nullopt;
    searched = true;
    std::vector<pid_t> holders = owners_->holderPIDs(probe, flow.ownerTicket);
    if (opening && std::find(holders.begin(), holders.end(), opening->sender.pid) == holders.end()) {
      // The SYN's sender, as the kernel read it, where it holds the socket no more.
      if (holders.empty()) {
        pid = opening->sender.pid;
        flow.token = tokenOf(opening->sender);
      } else {
        flow.others.push_back(tokenOf(opening->sender));
      }
    }
    if (!holders.empty()) {
      pid = holders.front();
      nameHolders(flow, holders);
    }
  } else {
    searched = true;
    pid = atOnce ? owners_->ownerPIDAtOnce(probe) : owners_->ownerPID(probe, flow.ownerTicket);
    if (pid) nameHolders(flow, {*pid});
  }
  // A flow whose owner the reader could not find at once is timed where it is found; one the
  // connect record named, here.
  if (settings_.stageTimes && (!searched || pid || !atOnce)) {
    settings_.stageTimes->record(FlowStageTimes::Stage::attribution, FlowStageTimes::now() - start);
  }
  // Found before the verdict lets the packet on to the redirect: the proxy host finds it there.
  if (pid && settings_.redirectedOwners && flow.hook == QueuedPacket::Hook::output) {
    settings_.redirectedOwners->record(flow.connection, flow.packetMark, *pid, flow.uid);
  }
  return pid;
}

NewFlow NetfilterFilterHost::describe(Flow& flow, std::optional<pid_t> pid) {
  const ConnectionTuple& connection = flow.connection;
  NewFlow described;
  described.identifier = flow.id;
  described.isSocketFlow = true;
  described.socketProtocol = connection.protocol;
  described.packetMark = flow.packetMark;
  const FilterEndpoint source = endpoint(connection.family, connection.source, connection.sourcePort);
  const FilterEndpoint destination = endpoint(connection.family, connection.destination, connection.destinationPort);
  if (flow.hook == QueuedPacket::Hook::input) {
    described.direction = FilterFlowDirection::inbound;
    described.remoteEndpoint = source;
    described.localEndpoint = destination;
  } else {
    described.direction = FilterFlowDirection::outbound;
    described.remoteEndpoint = destination;
    described.localEndpoint = source;
  }
  // No process found: empty tokens, which the provider judges as an unknown program.
  if (pid && flow.token) {
    const AuditToken::Bytes bytes = flow.token->bytes();
    described.sourceAppAuditToken.assign(bytes.begin(), bytes.end());
    described.sourceProcessAuditToken = described.sourceAppAuditToken;
    for (const AuditToken& other : flow.others) {
      const AuditToken::Bytes otherBytes = other.bytes();
      described.otherProgramAuditTokens.emplace_back(otherBytes.begin(), otherBytes.end());
    }
    // The parent the kernel read with the connecting task: the provider names it without a look
    // in /proc.
    if (flow.parentToken) {
      const AuditToken::Bytes parentBytes = flow.parentToken->bytes();
      described.decidedParentAuditToken.assign(parentBytes.begin(), parentBytes.end());
    }
  }
  described.programVersion = flow.program;
  described.uid = flow.uid;
  described.senderGroup = flow.senderGroup;
  // settle() runs the verdict's bookkeeping once its held packets are answered.
  described.answersFirst = true;
  return described;
}

}  // namespace corvane
