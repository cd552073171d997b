#include "corvane/filter/FilterDataProvider.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "corvane/filter/StrictestVerdict.hpp"
#include "corvane/shared/dns/DNSActivity.hpp"
#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {
namespace {

std::string programName(const AppIdentity& app) {
  return escapedForLog(app.signingIdentifier ? *app.signingIdentifier : app.path);
}

const char* directionWord(FlowDirection direction) {
  return direction == FlowDirection::inbound ? "inbound" : "outbound";
}

std::string_view transportWord(TransportProtocol transport) { return text(transport); }

std::optional<FlowEndpoint> endpointOf(const std::optional<FilterEndpoint>& endpoint) {
  if (!endpoint) return std::nullopt;
  return FlowEndpoint{endpoint->address, endpoint->port};
}

}  // namespace

std::shared_ptr<FilterDataProvider> FilterDataProvider::create(Environment environment) {
  if (!environment.clock) throw std::invalid_argument("the filter data provider needs a clock");
  if (!environment.resolverAddresses) throw std::invalid_argument("the filter data provider needs resolver addresses");
  if (!environment.recordTraffic) throw std::invalid_argument("the filter data provider needs a traffic meter");
  return std::shared_ptr<FilterDataProvider>(new FilterDataProvider(std::move(environment)));
}

FilterDataProvider::FilterDataProvider(Environment environment) : env_(std::move(environment)) { asker_ = env_.asker; }

std::expected<void, FilterHostError> FilterDataProvider::start(FilterHostPtr host) {
  {
    std::lock_guard lock(hostMutex_);
    host_ = host;
  }
  if (env_.watchdog) env_.watchdog->filterStarted();
  std::expected<void, FilterHostError> started = host->start(shared_from_this());
  if (!started) {
    log_.error("failed to apply filter settings: " + started.error().message);
    return started;
  }
  log_.info("filter started");
  return {};
}

void FilterDataProvider::stop() {
  FilterHostPtr host;
  {
    std::lock_guard lock(hostMutex_);
    host = host_;
  }
  if (host) host->stop();
}

void FilterDataProvider::setAsker(FlowAskerPtr asker) {
  std::lock_guard lock(hostMutex_);
  asker_ = std::move(asker);
}

FlowAskerPtr FilterDataProvider::asker() const {
  std::lock_guard lock(hostMutex_);
  return asker_;
}

void FilterDataProvider::filterStopped(FilterStopReason reason) {
  log_.info("filter stopped, reason " + std::to_string(static_cast<std::int64_t>(reason)));
  // The host dropped the held flows; their late answers find nothing.
  heldFlows_.clear();
  unwatchedFlows_.clear();
  if (env_.watchdog) env_.watchdog->filterStopped();
}

NewFlowInfo FilterDataProvider::flowInfo(const NewFlow& flow) {
  NewFlowInfo info;
  info.identifier = flow.identifier;
  info.isSocketFlow = flow.isSocketFlow;
  info.sourceAppAuditToken = flow.sourceAppAuditToken;
  info.sourceProcessAuditToken = flow.sourceProcessAuditToken;
  info.remoteEndpoint = endpointOf(flow.remoteEndpoint);
  info.remoteHostname = flow.remoteHostname;
  info.localEndpoint = endpointOf(flow.localEndpoint);
  info.socketProtocol = flow.socketProtocol;
  info.packetMark = flow.packetMark;
  info.parentAuditToken = flow.decidedParentAuditToken;
  info.senderGroup = flow.senderGroup;
  info.uid = flow.uid;
  info.direction = flow.direction == FilterFlowDirection::inbound ? FlowDirection::inbound : FlowDirection::outbound;
  return info;
}

bool FilterDataProvider::isLoopbackAddress(const std::string& address) {
  std::optional<IPAddress> parsed = IPAddress::parse(address);
  return parsed && parsed->isLoopback();
}

NewFlowVerdict FilterDataProvider::handleNewFlow(const NewFlow& flow) {
  const Date now = env_.clock->now();
  std::optional<FlowEvent> made;
  {
    StageTimer timing(env_.stageTimes.get(), FlowStageTimes::Stage::identity);
    made = env_.builder.makeEvent(flowInfo(flow), Verdict::allow, now);
  }
  if (!made) {
    unwatchedFlows_.insert(flow.identifier, true);
    return NewFlowVerdict::allow();
  }
  std::vector<FlowEvent> others = otherEvents(flow, now, false).value_or(std::vector<FlowEvent>{});
  return *judge(*made, others, now, false, flow.programVersion, flow.answersFirst);
}

std::optional<std::vector<FlowEvent>> FilterDataProvider::otherEvents(const NewFlow& flow, Date now,
                                                                      bool atOnce) const {
  std::vector<FlowEvent> events;
  if (flow.otherProgramAuditTokens.empty()) return events;
  NewFlowInfo info = flowInfo(flow);
  // The host read no parent of theirs: the resolver finds it by pid.
  info.parentAuditToken.clear();
  for (const std::vector<std::uint8_t>& token : flow.otherProgramAuditTokens) {
    info.sourceAppAuditToken = token;
    info.sourceProcessAuditToken = token;
    std::optional<FlowEvent> made = atOnce ? env_.builder.makeKnownEvent(info, Verdict::allow, now)
                                           : env_.builder.makeEvent(info, Verdict::allow, now);
    if (!made) {
      if (atOnce) return std::nullopt;
      continue;
    }
    events.push_back(std::move(*made));
  }
  return events;
}

std::optional<NewFlowVerdict> FilterDataProvider::handleNewFlowAtOnce(const NewFlow& flow) {
  // The first verdict after a change of rules compiles them: not on the thread that reads flows.
  if (!env_.gate.rulesCompiled()) return std::nullopt;
  const Date now = env_.clock->now();
  std::optional<FlowEvent> made;
  {
    StageTimer timing(env_.stageTimes.get(), FlowStageTimes::Stage::identity);
    made = env_.builder.makeKnownEvent(flowInfo(flow), Verdict::allow, now);
  }
  if (!made) return std::nullopt;
  std::optional<std::vector<FlowEvent>> others = otherEvents(flow, now, true);
  if (!others) return std::nullopt;
  return judge(*made, *others, now, true, flow.programVersion, flow.answersFirst);
}

std::optional<NewFlowVerdict> FilterDataProvider::judge(FlowEvent& event, std::vector<FlowEvent>& others, Date now,
                                                        bool atOnce, const std::optional<std::string>& programVersion,
                                                        bool answersFirst) {
  if (isLoopbackAddress(event.remote.address)) return decideLoopback(event, now);

  Verdict verdict = Verdict::ask;
  // Until when the kernel fast path may give this verdict for the program and destination alone.
  std::optional<Date> kernelUntil;
  {
    StageTimer timing(env_.stageTimes.get(), FlowStageTimes::Stage::decision);
    // A name read here from a DNS answer may last in the kernel while that answer does.
    std::optional<Date> nameAnswerEnds;
    if (!event.remote.hostname) {
      if (std::optional<HostnameCache::Named> named =
              env_.sniffer.cache().named(event.remote.address, namesKey(event.app, event.uid), now)) {
        event.remote.hostname = std::move(named->hostname);
        nameAnswerEnds = named->answerEnds;
      }
      forgetIfNamesLost();
    }
    verdict = event.direction == FlowDirection::inbound ? env_.gate.evaluateInbound(event)
                                                        : env_.gate.evaluate(event, kernelUntil, nameAnswerEnds);
    if (!others.empty()) {
      // A verdict of several programs hangs on more than one program's version.
      kernelUntil.reset();
      std::vector<Verdict> verdicts{verdict};
      for (FlowEvent& other : others) {
        if (!other.remote.hostname) {
          other.remote.hostname =
              env_.sniffer.cache().hostname(other.remote.address, namesKey(other.app, other.uid), now);
        }
        std::optional<Date> unused;
        verdicts.push_back(other.direction == FlowDirection::inbound ? env_.gate.evaluateInbound(other)
                                                                     : env_.gate.evaluate(other, unused));
      }
      const std::size_t holds = strictestVerdict(verdicts);
      verdict = verdicts[holds];
      if (holds > 0) event = std::move(others[holds - 1]);
    }
  }
  // DNS flows are read for their answers, which only this side can do.
  if (isDNSFlow(event) || event.pid <= 0) kernelUntil.reset();
  // Asking takes the prompt exchange, which is no work for the thread that reads new flows.
  if (verdict == Verdict::ask && atOnce) return std::nullopt;
  StageTimer timing(env_.stageTimes.get(), FlowStageTimes::Stage::event);
  event.verdict = verdict;
  if (verdict == Verdict::ask) {
    FlowAskerPtr exchange = asker();
    if (!exchange || exchange->isSnoozed(event)) {
      verdict = Verdict::deny;
      event.verdict = verdict;
    } else {
      // Noted before asking: an answer may come on another thread before ask returns.
      heldFlows_.insert(event.id, event);
      switch (exchange->ask(event.id, event)) {
        case AskOutcome::held: break;
        case AskOutcome::refused:
          heldFlows_.remove(event.id);
          verdict = Verdict::deny;
          event.verdict = verdict;
          break;
        case AskOutcome::denied:
          // Its drop came before ask returned; the host applies it once it hears pause.
          event.verdict = Verdict::deny;
          break;
      }
    }
  }

  const std::optional<std::chrono::nanoseconds> lifetime =
      kernelUntil ? kernelLifetime(event, *kernelUntil, now) : std::nullopt;
  // The verdict is known: where the host answers first, the rest waits until the program has it.
  // Not for a flow on port 53 at either end: the host's copies of its packets may come the moment
  // it is let through, and must find it in the tables.
  const bool copied = event.remote.port == 53 || (event.local && event.local->port == 53);
  if (answersFirst && verdict != Verdict::ask && !copied) {
    NewFlowVerdict answer = verdict == Verdict::deny
                                ? NewFlowVerdict::drop()
                                : NewFlowVerdict::filterData(true, flowPeekBytes, true, flowPeekBytes);
    answer.kernelLifetime = lifetime;
    answer.afterAnswer = [this, event = std::move(event), remember = lifetime ? programVersion : std::nullopt,
                          now]() mutable { keepVerdict(std::move(event), remember, now); };
    return answer;
  }
  logVerdict(event, "");
  if (lifetime && programVersion && verdict != Verdict::ask) rememberDecided(event, *programVersion);
  switch (verdict) {
    case Verdict::deny: {
      env_.events.post(std::move(event));
      NewFlowVerdict dropped = NewFlowVerdict::drop();
      dropped.kernelLifetime = lifetime;
      return dropped;
    }
    case Verdict::ask: env_.events.post(std::move(event)); return NewFlowVerdict::pause();
    case Verdict::allow: break;
  }
  NewFlowVerdict allowed = watchAllowed(event, now);
  allowed.kernelLifetime = lifetime;
  env_.events.post(std::move(event));
  return allowed;
}

void FilterDataProvider::rememberDecided(const FlowEvent& event, const std::string& programVersion) {
  // The kernel's reports of this version are named by the identity proven now, when its process
  // has ended by the time they are read.
  env_.builder.resolver().rememberDecided(programVersion, ResolvedApp{event.pid, event.app, false});
}

void FilterDataProvider::keepVerdict(FlowEvent event, const std::optional<std::string>& rememberedVersion, Date now) {
  logVerdict(event, "");
  if (rememberedVersion) rememberDecided(event, *rememberedVersion);
  // The same tables and event as an answer given before its bookkeeping (watchAllowed's answer for
  // a flow that is no DNS flow is the one judge gave).
  if (event.verdict == Verdict::allow) (void)watchAllowed(event, now);
  env_.events.post(std::move(event));
}

std::optional<std::chrono::nanoseconds> FilterDataProvider::kernelLifetime(const FlowEvent& event, Date until,
                                                                           Date now) {
  const double seconds = until - now;
  if (!(seconds > 0)) return std::nullopt;
  const std::optional<std::string> address = IPAddress::canonicalText(event.remote.address);
  if (!address) return std::nullopt;
  {
    std::lock_guard lock(kernelAddressesMutex_);
    // Bounded: past it, every kernel answer is forgotten with the addresses they were for.
    if (kernelAddresses_.size() >= kernelAddressLimit) {
      kernelAddresses_.clear();
      forgetKernelAnswers();
    }
    kernelAddresses_.insert_or_assign(*address, event.remote.hostname);
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

void FilterDataProvider::namesLearned(const DNSResponse& response) {
  bool forget = false;
  {
    std::lock_guard lock(kernelAddressesMutex_);
    // An answer that names an address again as the verdict read it changes nothing the kernel
    // answers (programs look their names up before each connection); any other name may.
    for (const HostnameCache::Mapping& mapping : HostnameCache::mappings(response.questions, response.answers)) {
      const std::optional<std::string> address = IPAddress::canonicalText(mapping.address);
      if (!address) continue;
      const auto given = kernelAddresses_.find(*address);
      if (given != kernelAddresses_.end() && given->second != mapping.hostname) {
        forget = true;
        break;
      }
    }
    if (forget) kernelAddresses_.clear();
  }
  // The kernel judged that address without a name, or with another; rules on names may say otherwise.
  if (forget) forgetKernelAnswers();
  forgetIfNamesLost();
}

void FilterDataProvider::forgetIfNamesLost() {
  const std::uint64_t lost = env_.sniffer.cache().lostNames();
  if (lost == lostNamesSeen_.load(std::memory_order_acquire)) return;
  bool forget = false;
  {
    std::lock_guard lock(kernelAddressesMutex_);
    if (lost == lostNamesSeen_.load(std::memory_order_relaxed)) return;
    lostNamesSeen_.store(lost, std::memory_order_release);
    // A name pushed out before its answer ended leaves its address unnamed, or named otherwise.
    forget = !kernelAddresses_.empty();
    if (forget) kernelAddresses_.clear();
  }
  if (forget) forgetKernelAnswers();
}

void FilterDataProvider::forgetKernelAnswers() {
  if (!env_.forgetKernelAnswers) return;
  // The identities first: a verdict remembered in between is too old for the kernel.
  env_.builder.resolver().forgetDecided();
  env_.forgetKernelAnswers();
}

NewFlowVerdict FilterDataProvider::handleDecidedFlow(const NewFlow& flow, bool allowed) {
  const Date now = env_.clock->now();
  const Verdict given = allowed ? Verdict::allow : Verdict::deny;
  // The kernel answered for the program version it read in the connecting task, and only for a
  // version decided here: the identity proven then names the code that connected. A look at the
  // process now could name other code (an exec since) and costs a read of it.
  std::optional<ResolvedApp> decided;
  if (flow.programVersion) decided = env_.builder.resolver().decided(*flow.programVersion);
  // Not timed: the stages are those of flows that waited in the queue.
  std::optional<FlowEvent> made;
  if (decided) {
    decided->pid = flow.decidedPID;
    made = env_.builder.makeNamedEvent(flowInfo(flow), *decided, given, now);
  } else {
    // Answered before the last forget: named by its token, which names the code that connected.
    made = env_.builder.makeEvent(flowInfo(flow), given, now);
  }
  if (!made) return allowed ? NewFlowVerdict::allow() : NewFlowVerdict::drop();
  FlowEvent& event = *made;
  if (!event.remote.hostname) {
    event.remote.hostname = env_.sniffer.cache().hostname(event.remote.address, namesKey(event.app, event.uid), now);
  }
  event.verdict = allowed ? Verdict::allow : Verdict::deny;
  logVerdict(event, ", answered in the kernel");
  if (!allowed) {
    env_.events.post(std::move(event));
    return NewFlowVerdict::drop();
  }
  const NewFlowVerdict watched = watchAllowed(event, now);
  env_.events.post(std::move(event));
  return watched;
}

void FilterDataProvider::logVerdict(const FlowEvent& event, std::string_view how) const {
  if (!log_.enabled(LogLevel::debug)) return;
  log_.debug(std::string("flow ") + directionWord(event.direction) + " " + std::string(transportWord(event.transport)) +
             " pid " + std::to_string(event.pid) + " app " + programName(event.app) + " team " +
             escapedForLog(event.app.teamIdentifier.value_or("-")) + " remote " +
             escapedForLog(event.remote.hostname.value_or(event.remote.address)) + ":" +
             std::to_string(event.remote.port) + " verdict " + std::string(text(event.verdict)) + std::string(how));
}

NewFlowVerdict FilterDataProvider::decideLoopback(const FlowEvent& event, Date now) {
  log_.debug(std::string("loopback ") + directionWord(event.direction) + " " +
             std::string(transportWord(event.transport)) + " pid " + std::to_string(event.pid) + " app " +
             programName(event.app) + " port " + std::to_string(event.remote.port) + " local " +
             std::to_string(event.local ? event.local->port : 0));
  std::optional<DNSAttribution> attribution;
  if (isDNSFlow(event)) {
    attribution = dnsAttributionForLoopback(event.app, event.uid, event.remote.address, env_.resolverAddresses(now),
                                            env_.dnsResponder);
  }
  if (!attribution) {
    unwatchedFlows_.insert(event.id, true);
    return NewFlowVerdict::allow();
  }
  trackDNSFlow(event, std::move(*attribution), now);
  return NewFlowVerdict::filterData(true, dnsPeekBytes, true, dnsPeekBytes);
}

NewFlowVerdict FilterDataProvider::watchAllowed(const FlowEvent& event, Date now) {
  const bool dns = isDNSFlow(event);
  const bool measure = env_.gate.sharedSettings()->measureTraffic;
  if (dns) {
    const std::set<std::string> resolvers = env_.resolverAddresses(now);
    trackDNSFlow(event, dnsAttribution(event.app, event.uid, event.remote.address, resolvers, env_.dnsResponder), now);
  }
  watchedFlows_.insert(event.id, WatchedFlow{event.app, measure, env_.gate.passesUpdateLock(event)});
  return NewFlowVerdict::filterData(true, dns && !measure ? dnsPeekBytes : flowPeekBytes, true, flowPeekBytes);
}

void FilterDataProvider::trackDNSFlow(const FlowEvent& event, DNSAttribution attribution, Date now) {
  dnsFlows_.insert(event.id, DNSFlow::fromEvent(event, attribution));
  env_.sniffer.beginFlow(event.id, event.transport, std::move(attribution), now);
}

void FilterDataProvider::resumeHeldFlow(const Uuid& flow, bool drop) {
  std::optional<FlowEvent> held = heldFlows_.remove(flow);
  NewFlowVerdict verdict = NewFlowVerdict::drop();
  if (!drop) {
    if (held) {
      held->verdict = Verdict::allow;
      verdict = watchAllowed(*held, env_.clock->now());
    } else {
      verdict = NewFlowVerdict::filterData(true, flowPeekBytes, true, flowPeekBytes);
    }
  }
  FilterHostPtr host;
  {
    std::lock_guard lock(hostMutex_);
    host = host_;
  }
  if (host) host->resumeFlow(flow, verdict);
}

bool FilterDataProvider::cuts(const std::optional<DNSFlow>& dns, const std::optional<WatchedFlow>& flow) const {
  if (!env_.gate.blocksOpenFlow(flow ? &flow->app : nullptr, flow && flow->updateInstall)) return false;
  // Lookups through a local resolver keep working, so names still resolve for allowed programs.
  return !(dns && isLoopbackAddress(dns->resolver));
}

DataVerdict FilterDataProvider::handleOutboundData(const Uuid& flow, std::uint64_t offset,
                                                   std::span<const std::uint8_t> bytes) {
  const std::optional<DNSFlow> dns = dnsFlows_.find(flow);
  const std::optional<WatchedFlow> watched = watchedFlows_.find(flow);
  if (cuts(dns, watched)) return DataVerdict::drop();
  const Date now = env_.clock->now();
  // The chunk's place in its stream: a TCP lookup is framed as its program reads it, or not at all.
  if (dns) env_.sniffer.observeOutbound(bytes, flow, dns->transport, dns->attribution, now, offset);
  if (watched && watched->metered) env_.recordTraffic(watched->app, static_cast<std::int64_t>(bytes.size()), 0);
  return DataVerdict::passAndPeek(bytes.size(), flowPeekBytes);
}

DataVerdict FilterDataProvider::handleInboundData(const Uuid& flow, std::uint64_t offset,
                                                  std::span<const std::uint8_t> bytes) {
  const std::optional<DNSFlow> dns = dnsFlows_.find(flow);
  const std::optional<WatchedFlow> watched = watchedFlows_.find(flow);
  if (cuts(dns, watched)) return DataVerdict::drop();
  const Date now = env_.clock->now();
  if (dns) {
    for (const DNSResponse& response : env_.sniffer.observeInbound(bytes, flow, now, offset)) {
      namesLearned(response);
      for (const DNSActivity& activity : DNSActivity::fromResponse(response, *dns, now)) env_.events.post(activity);
    }
  }
  if (watched && watched->metered) {
    env_.recordTraffic(watched->app, 0, static_cast<std::int64_t>(bytes.size()));
    return DataVerdict::passAndPeek(bytes.size(), flowPeekBytes);
  }
  return DataVerdict::passAndPeek(bytes.size(), dnsFlows_.contains(flow) ? dnsPeekBytes : flowPeekBytes);
}

DataVerdict FilterDataProvider::handleOutboundDataComplete(const Uuid& flow) {
  watchedFlows_.update(flow, [](WatchedFlow& watched) { watched.metered = false; });
  return DataVerdict::allow();
}

DataVerdict FilterDataProvider::handleInboundDataComplete(const Uuid& flow) {
  unwatchedFlows_.remove(flow);
  dnsFlows_.remove(flow);
  watchedFlows_.remove(flow);
  env_.sniffer.endFlow(flow);
  return DataVerdict::allow();
}

void FilterDataProvider::handleFlowByteCounts(const Uuid& flow, std::uint64_t sentBytes, std::uint64_t receivedBytes) {
  if (sentBytes == 0 && receivedBytes == 0) return;
  const std::optional<WatchedFlow> watched = watchedFlows_.find(flow);
  if (!watched || !watched->metered) return;
  constexpr std::uint64_t most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  env_.recordTraffic(watched->app, static_cast<std::int64_t>(std::min(sentBytes, most)),
                     static_cast<std::int64_t>(std::min(receivedBytes, most)));
}

bool FilterDataProvider::shouldCutFlow(const Uuid& flow) {
  if (unwatchedFlows_.contains(flow)) return false;
  return cuts(dnsFlows_.find(flow), watchedFlows_.find(flow));
}

std::size_t FilterDataProvider::watchedFlowCount() const { return watchedFlows_.count(); }
std::size_t FilterDataProvider::meteredFlowCount() const {
  return watchedFlows_.countIf([](const WatchedFlow& watched) { return watched.metered; });
}
std::size_t FilterDataProvider::dnsFlowCount() const { return dnsFlows_.count(); }
std::size_t FilterDataProvider::heldFlowCount() const { return heldFlows_.count(); }

}  // namespace corvane
