#pragma once
// The content filter's provider: judges every new flow the filter host shows it, and watches the
// bytes of the flows it lets through so that the network lock or an update lock cuts them at
// their next chunk, DNS answers are read and bytes are counted per program.
//
// Loopback flows pass unjudged and unpublished (a DNS flow to a loopback system resolver is read).
// Every other flow is named, judged by the flow gate, published through the event sink and
// answered allow (watched), drop, or pause while the prompt exchange asks. A held flow that is
// later allowed is watched, read and counted like a flow allowed at once.
//
// Thread-safe: the host calls the handlers from its threads, several flows at once. Each table's
// shard has its own lock, held only for one table operation; a full table's eviction holds its own
// shards' locks together, and no lock of another table meanwhile.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "corvane/filter/EventSink.hpp"
#include "corvane/filter/FlowAsker.hpp"
#include "corvane/filter/FlowEventBuilder.hpp"
#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/FlowTable.hpp"
#include "corvane/filter/Watchdog.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/FilterHost.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/FlowStageTimes.hpp"
#include "corvane/shared/dns/DNSAttribution.hpp"
#include "corvane/shared/dns/DNSFlow.hpp"
#include "corvane/shared/dns/DNSSniffer.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

class FilterDataProvider final : public FilterHostDelegate,
                                 public HeldFlowResumer,
                                 public std::enable_shared_from_this<FilterDataProvider> {
 public:
  static constexpr std::uint64_t dnsPeekBytes = 65535;
  static constexpr std::uint64_t flowPeekBytes = 1048576;
  // A flow table holding more than this evicts its oldest entries before taking a new flow: as
  // many flows as the host holds, so no flow the host still counts or cuts is forgotten here (its
  // program's bytes then went uncounted).
  static constexpr std::size_t flowLimit = 65536;
  static constexpr std::size_t evictionBatch = 8192;
  // The addresses of the kernel's answers, forgotten all at once past this many.
  static constexpr std::size_t kernelAddressLimit = 8191;
  // Held flows are bounded by the prompt table (256 prompts of 64 flows).
  static constexpr std::size_t heldLimit = 16384;

  // Counts one chunk of a program's bytes (TrafficMeter::record).
  using RecordTraffic = std::function<void(const AppIdentity& app, std::int64_t up, std::int64_t down)>;

  struct Environment {
    FlowGate& gate;
    FlowEventBuilder& builder;
    EventSink& events;
    DNSSniffer& sniffer;
    // The system's resolver addresses (canonical texts) at a moment.
    std::function<std::set<std::string>(Date)> resolverAddresses;
    RecordTraffic recordTraffic;
    ClockPtr clock;
    // The system's DNS responder, whose lookups name addresses for every program.
    DNSResponderIdentity dnsResponder;
    // Null: no prompts can be shown, so an ask is denied.
    FlowAskerPtr asker;
    // Told of each start and clean stop; may be null.
    WatchdogPtr watchdog;
    // Where the stages of judging a new flow are timed; none: they are not.
    FlowStageTimesPtr stageTimes;
    // Forgets every verdict the kernel fast path was given: a name was learned for an address the
    // kernel answers without one. Empty: there is no fast path.
    std::function<void()> forgetKernelAnswers;
  };

  static std::shared_ptr<FilterDataProvider> create(Environment environment);
  FilterDataProvider(const FilterDataProvider&) = delete;
  FilterDataProvider& operator=(const FilterDataProvider&) = delete;

  // Marks the run as running with the watchdog and starts `host` with this provider. The host's
  // refusal is logged and returned.
  std::expected<void, FilterHostError> start(FilterHostPtr host);
  // Stops the host; the clean stop is recorded when the host reports it (filterStopped).
  void stop();
  // The prompt exchange's asker, set once it exists.
  void setAsker(FlowAskerPtr asker);

  NewFlowVerdict handleNewFlow(const NewFlow& flow) override;
  // Judged at once when the program and its parent are named already, the rules in force are
  // compiled and no prompt is needed.
  std::optional<NewFlowVerdict> handleNewFlowAtOnce(const NewFlow& flow) override;
  DataVerdict handleOutboundData(const Uuid& flow, std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  DataVerdict handleInboundData(const Uuid& flow, std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  DataVerdict handleOutboundDataComplete(const Uuid& flow) override;
  DataVerdict handleInboundDataComplete(const Uuid& flow) override;
  void filterStopped(FilterStopReason reason) override;
  // Counted like the bytes of a chunk: to the flow's program when the flow is metered.
  void handleFlowByteCounts(const Uuid& flow, std::uint64_t sentBytes, std::uint64_t receivedBytes) override;
  // True exactly when a chunk of the flow would be dropped now; never for a flow let through
  // unwatched (loopback), which no chunk of would ever reach.
  bool shouldCutFlow(const Uuid& flow) override;
  // Published as judged (with the verdict the kernel gave) and, allowed, watched as allowed flows are.
  NewFlowVerdict handleDecidedFlow(const NewFlow& flow, bool allowed) override;

  void resumeHeldFlow(const Uuid& flow, bool drop) override;

  // Flows in each table now (diagnostics and tests).
  std::size_t watchedFlowCount() const;
  std::size_t meteredFlowCount() const;
  std::size_t dnsFlowCount() const;
  std::size_t heldFlowCount() const;

  static NewFlowInfo flowInfo(const NewFlow& flow);
  // 127.0.0.0/8 or exactly ::1; text that is no address is not loopback.
  static bool isLoopbackAddress(const std::string& address);

 private:
  // An allowed flow's program, and whether its bytes are counted to it (until its outbound side
  // completes): one entry serves the watch and the meter.
  struct WatchedFlow {
    AppIdentity app;
    bool metered = false;
    // Let through the update lock as the update's install unit's, so the lock does not cut it.
    bool updateInstall = false;
  };

  explicit FilterDataProvider(Environment environment);

  // The kernel's answers, and the identities kept for their reports.
  void forgetKernelAnswers();
  // The events of the flow's other programs (NewFlow::otherProgramAuditTokens); with `atOnce`,
  // none unless every one of them is named already.
  std::optional<std::vector<FlowEvent>> otherEvents(const NewFlow& flow, Date now, bool atOnce) const;
  // The verdict of a flow whose event is made, judged for `others` too (StrictestVerdict.hpp):
  // `event` becomes the event of the program whose verdict holds. None when `atOnce` and it needs
  // a prompt. `programVersion`: the flow's program version as the host's kernel fast path reads it;
  // a verdict the kernel may give again keeps the identity for that version.
  // With `answersFirst` (the host's NewFlow::answersFirst), a verdict other than an ask leaves its
  // bookkeeping (keepVerdict) to its afterAnswer, but for a DNS flow.
  std::optional<NewFlowVerdict> judge(FlowEvent& event, std::vector<FlowEvent>& others, Date now, bool atOnce,
                                      const std::optional<std::string>& programVersion, bool answersFirst);
  // A decided verdict's bookkeeping: its debug line, the identity kept for the kernel's reports of
  // `rememberedVersion` (when the kernel may give the verdict again), an allowed flow's place in
  // the tables, and its event.
  void keepVerdict(FlowEvent event, const std::optional<std::string>& rememberedVersion, Date now);
  void rememberDecided(const FlowEvent& event, const std::string& programVersion);
  // An allowed flow: enters it in the tables and gives the filter-data answer.
  NewFlowVerdict watchAllowed(const FlowEvent& event, Date now);
  NewFlowVerdict decideLoopback(const FlowEvent& event, Date now);
  void trackDNSFlow(const FlowEvent& event, DNSAttribution attribution, Date now);
  // Whether a chunk must be dropped now.
  bool cuts(const std::optional<DNSFlow>& dns, const std::optional<WatchedFlow>& flow) const;
  // How long the kernel may give a verdict the gate let last until `until`; notes its address.
  std::optional<std::chrono::nanoseconds> kernelLifetime(const FlowEvent& event, Date until, Date now);
  void namesLearned(const DNSResponse& response);
  // Forgets the kernel's answers when the cache has pushed out a name since the last look (a
  // look-up may push one out too, not only an answer).
  void forgetIfNamesLost();
  // The debug line of a verdict; `how` follows it.
  void logVerdict(const FlowEvent& event, std::string_view how) const;
  FlowAskerPtr asker() const;

  const Logger log_{"quillot.corvane.filter", "filter"};
  Environment env_;
  mutable std::mutex hostMutex_;
  FilterHostPtr host_;
  FlowAskerPtr asker_;
  FlowTable<DNSFlow> dnsFlows_{flowLimit, evictionBatch};
  FlowTable<WatchedFlow> watchedFlows_{flowLimit, evictionBatch};
  // The events of paused flows, until they are resumed.
  FlowTable<FlowEvent> heldFlows_{heldLimit, evictionBatch};
  // Flows answered with a plain allow, so a host that asks whether to cut them hears no.
  FlowTable<bool> unwatchedFlows_{flowLimit, evictionBatch};
  // The addresses of verdicts given to the kernel since they were last forgotten, each with the
  // host name the verdict read for it (none: it read no name).
  std::mutex kernelAddressesMutex_;
  std::unordered_map<std::string, std::optional<std::string>> kernelAddresses_;
  // The cache's count of names pushed out early, as last seen; changed under kernelAddressesMutex_.
  std::atomic<std::uint64_t> lostNamesSeen_{0};
};

using FilterDataProviderPtr = std::shared_ptr<FilterDataProvider>;

}  // namespace corvane
