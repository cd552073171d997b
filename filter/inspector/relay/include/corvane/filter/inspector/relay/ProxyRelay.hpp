#pragma once
// The relay of one intercepted TCP connection of a watched program. It opens the program's flow,
// reads the first bytes to learn what the program speaks, and then tunnels the bytes unchanged
// (sealed with a pass-through reason, or an unrecognised stream), reads them as plain HTTP/1, or
// terminates the program's TLS with a leaf of the Inspector CA and relays the decrypted stream to
// a verified TLS connection to the real server. It records what it sees as sessions, keeps within
// the capture budget, hands exchanges to the rule relay when Inspector rules apply, and ends once,
// closing everything it opened.

#include <asio/any_io_executor.hpp>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvane/filter/inspector/capture/InspectorCaptureBudget.hpp"
#include "corvane/filter/inspector/relay/HTTPConversation.hpp"
#include "corvane/filter/inspector/relay/InspectedConnection.hpp"
#include "corvane/filter/inspector/relay/InterceptPolicy.hpp"
#include "corvane/filter/inspector/relay/ProxyRelayServices.hpp"
#include "corvane/filter/inspector/relay/RawTap.hpp"
#include "corvane/filter/inspector/relay/RelayLifecycle.hpp"
#include "corvane/filter/inspector/relay/RelayModeDecision.hpp"
#include "corvane/filter/inspector/relay/UpstreamDial.hpp"
#include "corvane/filter/inspector/rules/RuleRelayHandOff.hpp"
#include "corvane/filter/inspector/tls/AppTLSTerminator.hpp"
#include "corvane/filter/inspector/tls/PinningTracker.hpp"
#include "corvane/filter/inspector/transport/ConnectionPipe.hpp"
#include "corvane/filter/inspector/transport/FlowPipe.hpp"
#include "corvane/filter/inspector/transport/Pump.hpp"
#include "corvane/filter/inspector/transport/StreamSniffer.hpp"
#include "corvane/platform/AppProxyTCPFlow.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/NetworkConnection.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/inspector/CAStatus.hpp"
#include "corvane/shared/inspector/InspectorRule.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

class ProxyRelay final : public RelayStages, public std::enable_shared_from_this<ProxyRelay> {
 public:
  static constexpr std::chrono::seconds sniffTimeout{3};
  static constexpr std::size_t sniffLimit = 65535;
  static constexpr std::chrono::seconds upstreamTimeout{20};
  static constexpr std::chrono::seconds handshakeTimeout{20};
  // A program side that ended during the handshake is judged this much later.
  static constexpr std::chrono::seconds earlyCloseDelay{1};
  // After the decrypted legs ended, the program's side has this long to end too.
  static constexpr std::chrono::seconds lingerAfterPlainPumps{5};
  static constexpr std::chrono::milliseconds streamFlushDelay{250};

  // `queue` runs every step of the relay (the flow's, the connections' and the pumps'
  // completions); `timers` runs on the same queue.
  static std::shared_ptr<ProxyRelay> make(AppProxyTCPFlowPtr flow, FlowEvent event, InterceptPolicy policy,
                                          std::function<void(const Uuid&)> onFinish, asio::any_io_executor queue,
                                          SchedulerPtr timers, ClockPtr clock,
                                          std::shared_ptr<ProxyRelayServices> services);

  const Uuid& id() const { return life_.id(); }
  const asio::any_io_executor& queue() const { return life_.queue(); }

  // Opens the program's flow on the queue.
  void start() { life_.start(); }
  // Ends, recording the final state; called on the queue when the proxy stops.
  void cancel() { life_.finish(std::nullopt, true); }

  // For tests and the proxy's diagnostics.
  const ProxyRelayMode& mode() const { return mode_; }
  const InspectedConnection& connection() const { return life_.info(); }
  bool finished() const { return life_.finished(); }

 private:
  ProxyRelay(RelayLifecycle::Parts parts, InterceptPolicy policy, std::shared_ptr<ProxyRelayServices> services);

  // The stages: sniff once open; report the final sessions and close the legs at the end.
  void opened() override;
  void report(const std::optional<std::string>& failure, bool record) override;
  void close() override;
  std::string doneLine() const override;

  void schedule(std::chrono::nanoseconds delay, std::function<void(ProxyRelay&)> action);

  // Sniffing and the mode.
  void readSniff();
  void sniffRead(std::optional<RelayPipe::Bytes> bytes, std::optional<NetworkError> error);
  void decide(const SniffResult& sniffed);
  bool rulesApply(const std::vector<std::string>& hosts);

  // The legs.
  void connectUpstream(const std::optional<std::string>& serverName);
  void upstreamDialled(UpstreamDial::Outcome outcome);
  void upstreamReady();
  void upstreamFailed(const UpstreamFailure& failure);
  // With `holdAnswer`, the terminator's bytes reach the program only once the upstream is ready.
  void startTLSTermination(const TLSIdentity& identity, bool holdAnswer = false);
  void appHandshakeDone();
  // The program's plain side to the server, once its handshake and the upstream are both done.
  void joinDecryptedSides();
  void appHandshakeFailed(const std::optional<AppTLSTerminator::HandshakeError>& error);

  // Relaying and capture.
  void startAppPumps(RelayPipePtr peer, bool trackHTTP, bool holdDown = false);
  void releaseWaitingUpPump();
  void startPlainPumps(RelayPipePtr plain, RelayPipePtr server);
  void startRuleRelay(RelayPipePtr app, std::optional<std::string> serverName);
  Pump::Tap conversationTap(bool fromProgram);
  void conversationBytes(const RelayPipe::Bytes& chunk, bool fromProgram);
  void pumpEnded(const Pump& pump, const std::optional<NetworkError>& error);
  void record(std::vector<InspectorSession> sessions);
  void flushPendingStreams();
  void checkCaptureBudget();
  InspectorSession connectionSession(SessionPhase phase, SessionDisposition disposition) const;

  InterceptPolicy policy_;
  std::shared_ptr<ProxyRelayServices> services_;
  Logger log_{"quillot.corvane.filter", "relay"};
  RelayLifecycle life_;
  ProxyRelayMode mode_;
  RelayPipe::Bytes prefix_;
  StreamSniffer sniffer_;
  bool sniffReadPending_ = false;
  std::shared_ptr<ConnectionPipe> upstreamPipe_;
  bool upstreamReady_ = false;
  // When the upstream dial and the program's handshake began, for the stage times.
  std::chrono::nanoseconds upstreamStarted_{};
  std::chrono::nanoseconds programTLSStarted_{};
  // The program's TLS terminated in memory, in decrypt mode.
  AppTLSTerminatorPtr terminator_;
  bool handshakeDone_ = false;
  bool appClosedBeforeHandshake_ = false;
  std::optional<HTTPConversation> conversation_;
  PumpPtr appUp_;
  PumpPtr appDown_;
  PumpPtr waitingUpPump_;
  // The pump to the program, made but not started until the upstream is ready.
  PumpPtr heldDownPump_;
  PumpPair plainPumps_;
  int openPumps_ = 0;
  std::unordered_map<Uuid, InspectorSession> pendingStreams_;
  std::optional<Scheduler::TimerId> streamFlush_;
  RawTapPtr rawTap_;
  bool rulesMode_ = false;
  RuleRelayHandOff::RelayPtr ruleRelay_;
  std::set<SessionFlag> ruleFlags_;
};

using ProxyRelayPtr = std::shared_ptr<ProxyRelay>;

}  // namespace corvane
