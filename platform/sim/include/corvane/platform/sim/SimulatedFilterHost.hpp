#pragma once
// A filter host without a kernel: tests, demo mode and the control socket hand it flows and bytes,
// and it plays the system's part towards the delegate. Held flows wait until they are resumed;
// a watched flow's bytes go to the delegate in chunks no larger than the peek it asked for, and
// only the bytes it passes count as let through. Thread-safe: flows may be injected from many
// threads at once; the calls of one flow are made one at a time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "corvane/platform/FilterHost.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {

class SimulatedFilterHost final : public FilterHost {
 public:
  enum class FlowStatus : std::uint8_t {
    deciding,   // its handleNewFlow runs
    paused,     // held until resumed
    allowed,    // passes unwatched
    filtering,  // its bytes go to the delegate, the ways the verdict named
    dropped,    // cut; nothing more passes
    closed,     // both ways ended
  };

  // What the host knows of one flow.
  struct FlowState {
    FlowStatus status = FlowStatus::deciding;
    // The verdict in force: the new flow's answer, or the resume's.
    NewFlowVerdict verdict;
    // It was paused and then resumed (which happens once at most).
    bool resumed = false;
    // Bytes let through so far, and bytes shown to the delegate but neither passed nor cut yet.
    std::uint64_t outboundPassed = 0;
    std::uint64_t inboundPassed = 0;
    std::uint64_t outboundWaiting = 0;
    std::uint64_t inboundWaiting = 0;
    bool outboundComplete = false;
    bool inboundComplete = false;

    bool operator==(const FlowState&) const = default;
  };

  // One accepted resume.
  struct Resume {
    Uuid flow;
    NewFlowVerdict verdict;

    bool operator==(const Resume&) const = default;
  };

  // What injecting bytes, or the end of one way, came to.
  struct DataOutcome {
    // The delegate's answers, in order: none when the flow is not watched that way.
    std::vector<DataVerdict> verdicts;
    FlowState state;

    bool operator==(const DataOutcome&) const = default;
  };

  using ResumeObserver = std::function<void(const Resume&)>;

  struct Options {
    // Flows that ended (dropped or closed) are remembered for their state; past this many the
    // oldest are forgotten.
    std::size_t keptFinishedFlows = 4096;
    // The most recent accepted resumes kept for resumes().
    std::size_t keptResumes = 4096;
  };

  SimulatedFilterHost() : SimulatedFilterHost(Options{}) {}
  explicit SimulatedFilterHost(Options options);

  std::expected<void, FilterHostError> start(FilterHostDelegatePtr delegate) override;
  void stop() override;
  void resumeFlow(const Uuid& flow, const NewFlowVerdict& verdict) override;

  // The system pulls the filter: as stop(), with the reason given.
  void systemStop(FilterStopReason reason);

  // --- What the system would do

  // A flow opens: the delegate's answer. Refused while the host does not run, and for an
  // identifier already known.
  std::expected<NewFlowVerdict, FilterHostError> injectNewFlow(const NewFlow& flow);
  // Bytes on one way (inbound or outbound) of a flow. Refused for an unknown or held flow and
  // after that way ended. A dropped flow takes the bytes and lets none through.
  std::expected<DataOutcome, FilterHostError> injectData(const Uuid& flow, FilterFlowDirection direction,
                                                         std::span<const std::uint8_t> bytes);
  // One way of a flow ends. A watched way asks the delegate; bytes still waiting pass only as far
  // as its answer lets them.
  std::expected<DataOutcome, FilterHostError> completeData(const Uuid& flow, FilterFlowDirection direction);

  // --- Looking on

  bool isRunning() const;
  std::optional<FlowState> flowState(const Uuid& flow) const;
  // The most recent accepted resumes, oldest first.
  std::vector<Resume> resumes() const;
  std::uint64_t acceptedResumes() const;
  // Resumes of flows that were not held (unknown, never paused, already resumed) or with pause.
  std::uint64_t refusedResumes() const;
  // Runs after each accepted resume on the resuming thread, without the host's lock; a call under
  // way when the observer is removed may still finish.
  std::uint64_t addResumeObserver(ResumeObserver observer);
  void removeResumeObserver(std::uint64_t id);

 private:
  struct Stream {
    bool watched = false;
    std::uint64_t peek = 0;
    // Bytes received and not yet passed; `passed` is the stream offset of the first.
    std::vector<std::uint8_t> waiting;
    std::uint64_t passed = 0;
    // How many of the waiting bytes the delegate has seen already.
    std::uint64_t shown = 0;
    bool complete = false;
  };

  struct Flow {
    FlowState state;
    Stream outbound;
    Stream inbound;
    // A resume that came while handleNewFlow ran.
    std::optional<NewFlowVerdict> earlyResume;
    // Held while the delegate handles this flow's bytes, so its calls come one at a time.
    std::mutex delivery;
  };

  using FlowPtr = std::shared_ptr<Flow>;

  // The flow that bytes or an end of `direction` are for; checks that the host runs.
  std::expected<FlowPtr, FilterHostError> dataFlow(const Uuid& flow, FilterFlowDirection direction) const;
  void stopWith(FilterStopReason reason);
  // Shows the delegate each new window of waiting bytes until it has seen all its peek allows.
  void deliver(const Uuid& id, Flow& flow, FilterFlowDirection direction, const FilterHostDelegatePtr& delegate,
               std::vector<DataVerdict>& verdicts);
  // The rest take the lock from their caller.
  void apply(const Uuid& id, Flow& flow, const NewFlowVerdict& verdict);
  void cut(const Uuid& id, Flow& flow);
  void closeIfEnded(const Uuid& id, Flow& flow);
  void finish(const Uuid& id);
  void acceptResume(const Uuid& id, Flow& flow, const NewFlowVerdict& verdict, std::vector<Resume>& accepted);
  static FlowState stateOf(const Flow& flow);
  static Stream& streamOf(Flow& flow, FilterFlowDirection direction);

  void logRefusedResume(const Uuid& id, const char* why) const;
  void notify(const std::vector<Resume>& accepted) const;

  const Options options_;
  const Logger log_;
  mutable std::mutex mutex_;
  FilterHostDelegatePtr delegate_;
  bool running_ = false;
  std::unordered_map<Uuid, FlowPtr> flows_;
  std::deque<Uuid> finished_;
  std::deque<Resume> resumes_;
  std::uint64_t acceptedResumes_ = 0;
  std::uint64_t refusedResumes_ = 0;
  std::map<std::uint64_t, std::shared_ptr<const ResumeObserver>> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace corvane
