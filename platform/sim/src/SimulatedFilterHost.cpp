#include "corvane/platform/sim/SimulatedFilterHost.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvane/platform/ProviderCall.hpp"

namespace corvane {

namespace {

bool ended(SimulatedFilterHost::FlowStatus status) {
  return status == SimulatedFilterHost::FlowStatus::dropped || status == SimulatedFilterHost::FlowStatus::closed;
}

FilterHostError notRunning() { return {"The filter host is not running."}; }

FilterHostError unknownFlow(const Uuid& id) { return {"No flow with the identifier " + id.text() + " is known."}; }

// Why a stream cannot take data or its end now, if it cannot: a held flow carries nothing until
// it is resumed, and an ended direction nothing more.
std::optional<FilterHostError> closedStreamError(const Uuid& id, FilterFlowDirection direction,
                                                 SimulatedFilterHost::FlowStatus status, bool complete,
                                                 std::string_view endedSuffix) {
  using FlowStatus = SimulatedFilterHost::FlowStatus;
  if (status == FlowStatus::deciding || status == FlowStatus::paused) {
    return FilterHostError{"The flow " + id.text() + " is held: it carries no data until it is resumed."};
  }
  if (complete) {
    return FilterHostError{"The flow " + id.text() + " has ended its " +
                           (direction == FilterFlowDirection::inbound ? "inbound" : "outbound") + " data" +
                           std::string(endedSuffix) + "."};
  }
  return std::nullopt;
}

}  // namespace

SimulatedFilterHost::SimulatedFilterHost(Options options) : options_(options), log_("quillot.corvane.filter", "host") {}

std::expected<void, FilterHostError> SimulatedFilterHost::start(FilterHostDelegatePtr delegate) {
  if (!delegate) return std::unexpected(FilterHostError{"The filter host cannot start without a provider."});
  std::lock_guard lock(mutex_);
  if (running_) return std::unexpected(FilterHostError{"The filter host is running already."});
  delegate_ = std::move(delegate);
  running_ = true;
  return {};
}

void SimulatedFilterHost::stop() { stopWith(FilterStopReason::userInitiated); }

void SimulatedFilterHost::systemStop(FilterStopReason reason) { stopWith(reason); }

void SimulatedFilterHost::stopWith(FilterStopReason reason) {
  FilterHostDelegatePtr delegate;
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
    delegate = std::move(delegate_);
    // Flows still deciding are dropped when their handler returns.
    std::vector<std::pair<Uuid, FlowPtr>> held;
    for (const auto& [id, flow] : flows_) {
      if (flow->state.status == FlowStatus::paused) held.emplace_back(id, flow);
    }
    for (auto& [id, flow] : held) cut(id, *flow);
    dropped = held.size();
  }
  log_.notice("filter host stopped, reason " + std::to_string(static_cast<std::int64_t>(reason)) + ", " +
              std::to_string(dropped) + " held flows dropped");
  tellProvider(log_, "the host's stop", [&] { delegate->filterStopped(reason); });
}

std::expected<NewFlowVerdict, FilterHostError> SimulatedFilterHost::injectNewFlow(const NewFlow& flow) {
  const Uuid id = flow.identifier;
  auto record = std::make_shared<Flow>();
  FilterHostDelegatePtr delegate;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return std::unexpected(notRunning());
    if (flows_.contains(id)) {
      return std::unexpected(FilterHostError{"A flow with the identifier " + id.text() + " is known already."});
    }
    flows_.emplace(id, record);
    delegate = delegate_;
  }

  const NewFlowVerdict verdict =
      askProvider(log_, "a new flow", NewFlowVerdict::drop(), [&] { return delegate->handleNewFlow(flow); });

  std::vector<Resume> accepted;
  const char* refusal = nullptr;
  {
    std::lock_guard lock(mutex_);
    std::optional<NewFlowVerdict> early = std::exchange(record->earlyResume, std::nullopt);
    if (!running_) {
      // The host stopped while the provider decided: nothing holds the flow any more.
      record->state.verdict = verdict;
      cut(id, *record);
      if (early) refusal = "the filter host stopped before the flow was held";
    } else if (verdict.kind == NewFlowVerdict::Kind::pause) {
      record->state.verdict = verdict;
      record->state.status = FlowStatus::paused;
      if (early) acceptResume(id, *record, *early, accepted);
    } else {
      apply(id, *record, verdict);
      if (early) refusal = "the provider did not hold it";
    }
    if (refusal) ++refusedResumes_;
  }
  if (refusal) logRefusedResume(id, refusal);
  notify(accepted);
  return verdict;
}

void SimulatedFilterHost::resumeFlow(const Uuid& id, const NewFlowVerdict& verdict) {
  std::vector<Resume> accepted;
  const char* refusal = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto found = flows_.find(id);
    if (verdict.kind == NewFlowVerdict::Kind::pause) {
      refusal = "pause is no answer to a held flow";
    } else if (!running_) {
      refusal = "the filter host is not running";
    } else if (found == flows_.end()) {
      refusal = "no such flow is known";
    } else {
      Flow& flow = *found->second;
      if (flow.state.status == FlowStatus::deciding) {
        if (flow.earlyResume)
          refusal = "it was resumed already";
        else
          flow.earlyResume = verdict;
      } else if (flow.state.status == FlowStatus::paused) {
        acceptResume(id, flow, verdict, accepted);
      } else {
        refusal = flow.state.resumed ? "it was resumed already" : "it was never held";
      }
    }
    if (refusal) ++refusedResumes_;
  }
  if (refusal) logRefusedResume(id, refusal);
  notify(accepted);
}

std::expected<SimulatedFilterHost::FlowPtr, FilterHostError> SimulatedFilterHost::dataFlow(
    const Uuid& id, FilterFlowDirection direction) const {
  if (direction == FilterFlowDirection::any) {
    return std::unexpected(FilterHostError{"Flow data goes one way: inbound or outbound."});
  }
  std::lock_guard lock(mutex_);
  if (!running_) return std::unexpected(notRunning());
  auto found = flows_.find(id);
  if (found == flows_.end()) return std::unexpected(unknownFlow(id));
  return found->second;
}

std::expected<SimulatedFilterHost::DataOutcome, FilterHostError> SimulatedFilterHost::injectData(
    const Uuid& id, FilterFlowDirection direction, std::span<const std::uint8_t> bytes) {
  auto found = dataFlow(id, direction);
  if (!found) return std::unexpected(found.error());
  Flow& flow = **found;
  std::lock_guard delivery(flow.delivery);
  DataOutcome outcome;
  FilterHostDelegatePtr delegate;
  {
    std::lock_guard lock(mutex_);
    Stream& stream = streamOf(flow, direction);
    const FlowStatus status = flow.state.status;
    if (auto error = closedStreamError(id, direction, status, stream.complete, "")) return std::unexpected(*error);
    if (status == FlowStatus::allowed || (status == FlowStatus::filtering && !stream.watched)) {
      stream.passed += bytes.size();
    } else if (status == FlowStatus::filtering) {
      stream.waiting.insert(stream.waiting.end(), bytes.begin(), bytes.end());
      delegate = delegate_;
    }
    // A dropped flow takes the bytes and lets none through.
  }
  if (delegate) deliver(id, flow, direction, delegate, outcome.verdicts);
  std::lock_guard lock(mutex_);
  outcome.state = stateOf(flow);
  return outcome;
}

void SimulatedFilterHost::deliver(const Uuid& id, Flow& flow, FilterFlowDirection direction,
                                  const FilterHostDelegatePtr& delegate, std::vector<DataVerdict>& verdicts) {
  const bool outbound = direction == FilterFlowDirection::outbound;
  while (true) {
    std::vector<std::uint8_t> chunk;
    std::uint64_t offset = 0;
    {
      std::lock_guard lock(mutex_);
      Stream& stream = streamOf(flow, direction);
      if (!running_ || flow.state.status != FlowStatus::filtering || !stream.watched) return;
      const std::uint64_t window = std::min<std::uint64_t>(stream.waiting.size(), stream.peek);
      // Nothing the delegate has not seen yet: wait for more bytes.
      if (window <= stream.shown) return;
      chunk.assign(stream.waiting.begin(), stream.waiting.begin() + static_cast<std::ptrdiff_t>(window));
      offset = stream.passed;
    }
    const DataVerdict verdict = askProvider(log_, "a flow's bytes", DataVerdict::drop(), [&] {
      return outbound ? delegate->handleOutboundData(id, offset, chunk)
                      : delegate->handleInboundData(id, offset, chunk);
    });
    verdicts.push_back(verdict);

    std::lock_guard lock(mutex_);
    Stream& stream = streamOf(flow, direction);
    switch (verdict.kind) {
      case DataVerdict::Kind::drop: cut(id, flow); return;
      case DataVerdict::Kind::allow:
        flow.state.status = FlowStatus::allowed;
        for (Stream* each : {&flow.outbound, &flow.inbound}) {
          each->passed += each->waiting.size();
          each->waiting.clear();
          each->shown = 0;
        }
        return;
      case DataVerdict::Kind::passAndPeek: {
        // Only bytes the delegate has seen can pass.
        const std::uint64_t pass = std::min<std::uint64_t>(verdict.passBytes, chunk.size());
        stream.waiting.erase(stream.waiting.begin(), stream.waiting.begin() + static_cast<std::ptrdiff_t>(pass));
        stream.passed += pass;
        stream.shown = chunk.size() - pass;
        stream.peek = verdict.peekBytes;
        break;
      }
    }
  }
}

std::expected<SimulatedFilterHost::DataOutcome, FilterHostError> SimulatedFilterHost::completeData(
    const Uuid& id, FilterFlowDirection direction) {
  auto found = dataFlow(id, direction);
  if (!found) return std::unexpected(found.error());
  Flow& flow = **found;
  std::lock_guard delivery(flow.delivery);
  DataOutcome outcome;
  FilterHostDelegatePtr delegate;
  {
    std::lock_guard lock(mutex_);
    Stream& stream = streamOf(flow, direction);
    const FlowStatus status = flow.state.status;
    if (auto error = closedStreamError(id, direction, status, stream.complete, " already")) {
      return std::unexpected(*error);
    }
    stream.complete = true;
    if (status == FlowStatus::filtering && stream.watched) {
      delegate = delegate_;
    } else {
      closeIfEnded(id, flow);
      outcome.state = stateOf(flow);
      return outcome;
    }
  }

  const bool outbound = direction == FilterFlowDirection::outbound;
  const DataVerdict verdict = askProvider(log_, "the end of a flow's bytes", DataVerdict::drop(), [&] {
    return outbound ? delegate->handleOutboundDataComplete(id) : delegate->handleInboundDataComplete(id);
  });
  outcome.verdicts.push_back(verdict);

  std::lock_guard lock(mutex_);
  Stream& stream = streamOf(flow, direction);
  if (verdict.kind == DataVerdict::Kind::drop) {
    cut(id, flow);
  } else {
    // The way has ended, so what is not passed now never will be.
    const std::uint64_t pass = verdict.kind == DataVerdict::Kind::allow
                                   ? stream.waiting.size()
                                   : std::min<std::uint64_t>(verdict.passBytes, stream.waiting.size());
    stream.passed += pass;
    stream.waiting.clear();
    stream.shown = 0;
    closeIfEnded(id, flow);
  }
  outcome.state = stateOf(flow);
  return outcome;
}

void SimulatedFilterHost::apply(const Uuid& id, Flow& flow, const NewFlowVerdict& verdict) {
  flow.state.verdict = verdict;
  switch (verdict.kind) {
    case NewFlowVerdict::Kind::allow: flow.state.status = FlowStatus::allowed; break;
    case NewFlowVerdict::Kind::drop: cut(id, flow); break;
    case NewFlowVerdict::Kind::pause: flow.state.status = FlowStatus::paused; break;
    case NewFlowVerdict::Kind::filterData:
      flow.state.status = FlowStatus::filtering;
      flow.outbound.watched = verdict.filterOutbound;
      flow.outbound.peek = verdict.peekOutboundBytes;
      flow.inbound.watched = verdict.filterInbound;
      flow.inbound.peek = verdict.peekInboundBytes;
      break;
  }
}

void SimulatedFilterHost::cut(const Uuid& id, Flow& flow) {
  if (ended(flow.state.status)) return;
  flow.state.status = FlowStatus::dropped;
  for (Stream* stream : {&flow.outbound, &flow.inbound}) {
    stream->waiting.clear();
    stream->shown = 0;
  }
  finish(id);
}

void SimulatedFilterHost::closeIfEnded(const Uuid& id, Flow& flow) {
  if (ended(flow.state.status) || !flow.outbound.complete || !flow.inbound.complete) return;
  flow.state.status = FlowStatus::closed;
  finish(id);
}

void SimulatedFilterHost::finish(const Uuid& id) {
  finished_.push_back(id);
  while (finished_.size() > options_.keptFinishedFlows) {
    flows_.erase(finished_.front());
    finished_.pop_front();
  }
}

void SimulatedFilterHost::acceptResume(const Uuid& id, Flow& flow, const NewFlowVerdict& verdict,
                                       std::vector<Resume>& accepted) {
  apply(id, flow, verdict);
  flow.state.resumed = true;
  ++acceptedResumes_;
  resumes_.push_back({id, verdict});
  while (resumes_.size() > options_.keptResumes) resumes_.pop_front();
  accepted.push_back({id, verdict});
}

SimulatedFilterHost::FlowState SimulatedFilterHost::stateOf(const Flow& flow) {
  FlowState state = flow.state;
  state.outboundPassed = flow.outbound.passed;
  state.inboundPassed = flow.inbound.passed;
  state.outboundWaiting = flow.outbound.waiting.size();
  state.inboundWaiting = flow.inbound.waiting.size();
  state.outboundComplete = flow.outbound.complete;
  state.inboundComplete = flow.inbound.complete;
  return state;
}

SimulatedFilterHost::Stream& SimulatedFilterHost::streamOf(Flow& flow, FilterFlowDirection direction) {
  return direction == FilterFlowDirection::inbound ? flow.inbound : flow.outbound;
}

void SimulatedFilterHost::logRefusedResume(const Uuid& id, const char* why) const {
  log_.notice("refused to resume flow " + id.text() + ": " + why);
}

void SimulatedFilterHost::notify(const std::vector<Resume>& accepted) const {
  if (accepted.empty()) return;
  std::vector<std::shared_ptr<const ResumeObserver>> observers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, observer] : observers_) observers.push_back(observer);
  }
  for (const Resume& resume : accepted) {
    for (const auto& observer : observers) (*observer)(resume);
  }
}

bool SimulatedFilterHost::isRunning() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::optional<SimulatedFilterHost::FlowState> SimulatedFilterHost::flowState(const Uuid& id) const {
  std::lock_guard lock(mutex_);
  auto found = flows_.find(id);
  if (found == flows_.end()) return std::nullopt;
  return stateOf(*found->second);
}

std::vector<SimulatedFilterHost::Resume> SimulatedFilterHost::resumes() const {
  std::lock_guard lock(mutex_);
  return {resumes_.begin(), resumes_.end()};
}

std::uint64_t SimulatedFilterHost::acceptedResumes() const {
  std::lock_guard lock(mutex_);
  return acceptedResumes_;
}

std::uint64_t SimulatedFilterHost::refusedResumes() const {
  std::lock_guard lock(mutex_);
  return refusedResumes_;
}

std::uint64_t SimulatedFilterHost::addResumeObserver(ResumeObserver observer) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = nextObserver_++;
  observers_.emplace(id, std::make_shared<const ResumeObserver>(std::move(observer)));
  return id;
}

void SimulatedFilterHost::removeResumeObserver(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  observers_.erase(id);
}

}  // namespace corvane
