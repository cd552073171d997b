#pragma once
// The engine that applies the Inspector rules to one intercepted HTTP/1 connection. It reads each
// request whole from the program, plans it, holds it at a breakpoint when a rule asks, answers it
// locally, refuses what it cannot read, or rewrites and sends it to the right server; then it reads
// the response, applies the response rules and breakpoints and writes it back at the planned pace.
// One exchange at a time on a keep-alive connection. Everything it sends to the server and
// delivers to the program is also handed to its owner through hooks, so the capture shows the
// traffic as it went, rules applied. It ends once, through its lifecycle (RelayLifecycle), which
// rides the owner's pipe: no flow of its own, started by its owner's readRequest().

#include <asio/any_io_executor.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/filter/inspector/capture/HTTP1MessageReader.hpp"
#include "corvane/filter/inspector/capture/InspectorCaptureBudget.hpp"
#include "corvane/filter/inspector/relay/InspectedConnection.hpp"
#include "corvane/filter/inspector/relay/PacedWrite.hpp"
#include "corvane/filter/inspector/relay/ProxiedFlowRegistry.hpp"
#include "corvane/filter/inspector/relay/RelayLifecycle.hpp"
#include "corvane/filter/inspector/relay/UpstreamDial.hpp"
#include "corvane/filter/inspector/rules/BreakpointResolution.hpp"
#include "corvane/filter/inspector/transport/ConnectionPipe.hpp"
#include "corvane/filter/inspector/transport/Pump.hpp"
#include "corvane/filter/inspector/transport/RelayPipe.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/NetworkConnection.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/inspector/InspectorRulePlan.hpp"
#include "corvane/shared/inspector/RuleRequest.hpp"

namespace corvane {

class InspectorRuleCenter;
class UpstreamTLSContext;

// What a rule relay uses of the filter: the rules in force, the proxied-flow registry, its
// upstream connections, the rule centre and the capture budget.
class RuleRelayServices : public RelayUpstreams {
 public:
  // The Inspector rules in force, copied under the settings' lock.
  virtual std::vector<InspectorRule> rules() = 0;
  // A connection to `host` and `port` on `queue`, marked as the program's, not yet started: TLS
  // verified for `tlsServerName` when one is given, plain TCP otherwise. Nothing when no TLS
  // session can be made for the name.
  virtual NetworkConnectionPtr connection(const asio::any_io_executor& queue, const std::string& host,
                                          std::uint16_t port, const std::optional<std::string>& tlsServerName) = 0;
  // The addresses of the name `host` (IPv4 and IPv6, canonical texts, each once), or the
  // resolver's reason; the completion runs on `queue`. The system's resolver unless replaced.
  using Resolved = std::function<void(std::expected<std::vector<std::string>, std::string>)>;
  virtual void resolve(const asio::any_io_executor& queue, const std::string& host, std::uint16_t port, Resolved done);
  virtual InspectorRuleCenter& ruleCenter() = 0;
  virtual InspectorCaptureBudget& captureBudget() = 0;
};

class InspectorRuleRelay final : public PacedWriteHost,
                                 public RelayStages,
                                 public std::enable_shared_from_this<InspectorRuleRelay> {
 public:
  using Bytes = RelayPipe::Bytes;

  static constexpr std::int64_t messageLimit = 16'777'216;
  static constexpr std::chrono::seconds connectTimeout{20};
  static constexpr std::chrono::seconds breakpointTimeout{60};

  // Who connected where.
  struct Origin {
    AppIdentity app;
    std::int32_t pid = 0;
    // The remote address the program connected to.
    std::string address;
    std::optional<std::string> hostname;
    std::uint16_t port = 0;
    // The TLS server name the program sent; absent for plain HTTP.
    std::optional<std::string> serverName;

    static Origin of(const InspectedConnection& connection, std::optional<std::string> serverName);
    bool operator==(const Origin&) const = default;
  };

  // The owner's callbacks, all run on the relay's queue.
  struct Hooks {
    // Every byte string sent toward the server; the request of an exchange answered by the relay
    // itself (serialised); the buffered bytes of a refused request.
    std::function<void(const Bytes&)> client;
    // Every byte string delivered to the program, the relay's own answers included.
    std::function<void(const Bytes&)> server;
    // Once per exchange, right after planning, with the flags the plan implies.
    std::function<void(const std::set<SessionFlag>&)> flags;
    // Once, when the relay ends on its own: no text for an ordinary end, else the reason.
    std::function<void(std::optional<std::string>)> finished;
  };

  // `app` is the program's pipe (over the decrypted local TLS session, or over the flow for plain
  // HTTP); `queue` is the owner's serial executor, on which every step runs, and `timers` runs on
  // the same queue.
  static std::shared_ptr<InspectorRuleRelay> make(RelayPipePtr app, Origin origin, Hooks hooks,
                                                  asio::any_io_executor queue, SchedulerPtr timers, ClockPtr clock,
                                                  std::shared_ptr<RuleRelayServices> services);

  // Reads and acts on the next request; the owner calls it once, on the queue, right after making
  // the relay. Everything else follows from it.
  void readRequest();
  // For an owner that ends the connection for its own reasons: marks the relay finished and
  // releases what it holds, with no report.
  void stop();

  bool finished() const { return life_.finished(); }
  // The relay's share of the capture budget is under its lifecycle's id.
  const Uuid& budgetID() const { return life_.id(); }

  // Paced writes (PacedWriteHost).
  bool pacingEnded() const override { return life_.finished(); }
  void pacingWait(std::chrono::nanoseconds delay, std::function<void()> task) override;
  void pacingFailed(const NetworkError& error) override;

 private:
  struct Exchange {
    InspectorRulePlan plan;
    RuleRequest request;
    RequestURL url;
    // Where the program's own request went, before a map-remote rule moved it.
    RequestURL original;
  };

  struct Upstream {
    std::string key;
    RequestURL url;
    // The connection's dial, at each address of the attempt in turn.
    UpstreamDialPtr dial;
    // Made once the connection is ready.
    std::shared_ptr<ConnectionPipe> pipe;
    bool ready = false;
    bool closed = false;
  };

  // Ready, or failed with a text and whether the program may be told in a 502 answer.
  struct ConnectResult {
    bool ready = false;
    std::string failure;
    bool answerable = false;
  };

  // Where one connection attempt goes: the addresses in the order they are tried, and the
  // registry entries that name the program for them.
  struct UpstreamAttempt {
    std::string key;
    RequestURL url;
    std::optional<std::string> tlsName;
    std::vector<std::string> addresses;
    std::vector<ProxiedFlowRegistry::Entry> entries;
    std::function<void(ConnectResult)> then;
    bool passThroughMode = false;
  };

  enum class Refusal : std::uint8_t { unreadable, tooLarge };

  struct HeldRequest {
    RuleRequest request;
    RequestURL url;
    InspectorRulePlan::Pause pause;
  };
  struct HeldResponse {
    RuleResponse response;
    HTTP1MessageReader::Message message;
    std::string method;
    bool atEnd = false;
  };

  InspectorRuleRelay(RelayPipePtr app, Origin origin, Hooks hooks, RelayLifecycle::Parts parts,
                     std::shared_ptr<RuleRelayServices> services);

  // The stages. The owner's pipe is open already: opening reads the first request.
  void opened() override { readRequest(); }
  // Keeps what the owner is to hear, which it hears last, once close() has let everything go.
  void report(const std::optional<std::string>& failure, bool record) override;
  // Lets go of the capture share, any held breakpoint, the pumps and the upstream, then tells the
  // owner of an end it did not ask for.
  void close() override;
  std::string doneLine() const override;

  // Request side.
  void handleRequest(const HTTP1MessageReader::Message& message);
  void refuseRequest(Refusal refusal);
  // Shows the request and the relay's own answer to the hooks, writes the answer and ends.
  void answerAndEnd(const Bytes& request, const RuleResponse& answer, const std::string& method);
  void streamOversizedRequest();
  std::pair<RequestURL, InspectorRulePlan> planRequest(const RuleRequest& request);
  RequestURL openExchange(RuleRequest request, RequestURL url, InspectorRulePlan plan);
  void applyRequestOutcome(BreakpointResolution::RequestOutcome outcome);
  void answerLocally(RuleRequest request, RuleResponse response);
  void afterAnswer(const RuleRequest& request, const RuleResponse& response);
  bool updateBudget();
  void streamRequestBody(Bytes chunk, std::function<void()> then);
  // How the relay ends. The program had its last answer: its side is closed for writing and the
  // owner hears of an ordinary end; on its own: the owner hears the reason (none for an ordinary
  // end); stopped by the owner: no report.
  enum class Ending : std::uint8_t { answered, onItsOwn, stopped };
  // The relay ends, once, through its lifecycle: marked finished first, then its timers go and
  // its stages close.
  void end(Ending ending, std::optional<std::string> reason = std::nullopt);
  void finish(std::optional<std::string> reason);

  // Upstream connections and pass-through.
  void ensureUpstream(const RequestURL& url, std::function<void(ConnectResult)> then, bool passThroughMode);
  // Registers the attempt's entries and connects to its addresses in turn.
  void connectUpstream(UpstreamAttempt attempt);
  void connectAndSend(RuleRequest request, bool pauseResponse);
  void failUpstream(const std::string& text, bool answerable, const RuleRequest& request, const RequestURL& url);
  void passThrough();
  void startPumps();

  // Paced writes toward the program and the server.
  void pacedWriteToApp(Bytes bytes, std::function<void()> then);
  void pacedSend(Bytes bytes, std::function<void()> then);
  void writeUnpaced(Bytes bytes, std::function<void()> then);

  // Response side.
  void readResponse(std::string method, bool needsBody, bool pauseResponse);
  void deliverResponse(const HTTP1MessageReader::Message& message, const std::string& method, bool needsBody,
                       bool pauseResponse, bool atEnd);
  void deliverUnchanged(const std::string& method);
  void afterResponse(bool upgrades, bool close);
  void endWithRawBytes(Bytes bytes, bool deliver);

  // Breakpoint holds and the rule centre.
  void countHits(const std::vector<Uuid>& hits);
  void holdRequest(HeldRequest held);
  void holdResponse(HeldResponse held);
  // The exchange goes on unchanged: the centre was full, or the hold timed out.
  void continueRequest(const HeldRequest& held);
  void continueResponse(const HeldResponse& held);
  void breakpointTimedOut(const Uuid& id, std::function<void()> continueUnchanged, const std::string& title);
  void applyResponseOutcome(BreakpointResolution::ResponseOutcome outcome, HeldResponse held);
  void deliverHeldResponse(const RuleResponse& response, const HeldResponse& held);
  // Withdraws the held item, if any, when the connection ends.
  void abandonHold();

  // A delayed step on the queue (the lifecycle's timer), cancelled by the relay's end; at once
  // when there is no delay.
  void afterSeconds(double seconds, std::function<void()> task);
  std::string programName() const;

  RelayPipePtr app_;
  Origin origin_;
  Hooks hooks_;
  std::shared_ptr<RuleRelayServices> services_;
  Logger log_{"quillot.corvane.filter", "rules"};
  HTTP1MessageReader requests_{HTTP1Kind::request, messageLimit};
  HTTP1MessageReader responses_{HTTP1Kind::response, messageLimit};
  std::shared_ptr<Upstream> upstream_;
  std::optional<Exchange> exchange_;
  PumpPair pumps_;
  int openPumps_ = 0;
  std::optional<Uuid> pauseID_;
  // Counts the upstream attempts, so that a late resolution of an abandoned one is dropped.
  std::uint64_t resolution_ = 0;
  bool appEnded_ = false;
  // How it ends, set as it ends: the program's side closed for writing; the owner told, and why.
  bool answered_ = false;
  bool ownerHears_ = false;
  std::optional<std::string> endReason_;
  RelayLifecycle life_;
};

using InspectorRuleRelayPtr = std::shared_ptr<InspectorRuleRelay>;

// The filter's rule relay services: the rules come from the gate's settings, registry entries go to
// the Inspector service, and connections are our TCP ones with the proxy's packet mark (so the
// redirect passes them by), wrapped in verified TLS for https.
class FilterRuleRelayServices final : public RuleRelayServices {
 public:
  struct Parts {
    std::function<std::vector<InspectorRule>()> rules;
    std::function<void(ProxiedFlowRegistry::Entry)> registerUpstream;
    std::function<void(const Uuid&)> unregister;
    std::shared_ptr<const UpstreamTLSContext> tls;
    std::uint32_t mark = 0;
    std::shared_ptr<InspectorRuleCenter> center;
    std::shared_ptr<InspectorCaptureBudget> budget;
  };

  explicit FilterRuleRelayServices(Parts parts) : parts_(std::move(parts)) {}

  std::vector<InspectorRule> rules() override { return parts_.rules(); }
  void registerUpstream(ProxiedFlowRegistry::Entry entry) override { parts_.registerUpstream(std::move(entry)); }
  void unregister(const Uuid& id) override { parts_.unregister(id); }
  NetworkConnectionPtr connection(const asio::any_io_executor& queue, const std::string& host, std::uint16_t port,
                                  const std::optional<std::string>& tlsServerName) override;
  InspectorRuleCenter& ruleCenter() override { return *parts_.center; }
  InspectorCaptureBudget& captureBudget() override { return *parts_.budget; }

 private:
  Parts parts_;
};

}  // namespace corvane
