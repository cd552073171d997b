#pragma once
// The one client of the filter's service, for the application and corvanectl alike. It connects
// (the service names in turn), checks that the filter answered (the server policy), registers,
// and holds at most one connection: each attempt has a generation, and whatever a replaced or
// dropped connection still delivers is dropped. A link that drops or cannot be made is tried
// again after 1, 2, 4, 8, 16, then every 30 s, from 1 s again once registered.
//
// Requests take typed arguments and answer exactly once: with the decoded reply, or with the
// request's neutral value marked as no answer when there is no connection, the filter stays
// silent past the time-out, the connection ends first or the reply does not decode. Events
// arrive decoded; one that does not decode is dropped.
//
// Callbacks run on the client's scheduler, one at a time and in the order things happened; the
// time-outs and delays are timed there too. Calls may come from any thread; a request made
// without a connection answers before the call returns.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/shared/dns/DNSActivity.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/InboundBlockList.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/rules/Rule.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {

enum class FilterLinkState : std::uint8_t {
  idle,         // not started
  connecting,   // started or replaced, no outcome yet
  up,           // registered
  lost,         // a registered link dropped; retrying
  noSocket,     // no attempt found a socket of the filter; retrying
  unreachable,  // a socket is there, but connecting, the server check or the registration failed; retrying
};

// What a client tells its user about the state: "connected to the filter", "filter connection
// lost, retrying", "the filter's socket S does not exist (is the filter running?); retrying",
// "could not connect to the filter at S; retrying" (several sockets joined with " or "); empty
// for idle and connecting.
std::string filterLinkSentence(FilterLinkState state, const std::vector<std::filesystem::path>& sockets);

template <class T>
struct FilterReply {
  T value{};              // the answer, or the request's neutral value
  bool answered = false;  // false: no usable answer came
};

class FilterServiceClient {
 public:
  using Duration = std::chrono::milliseconds;
  template <class T>
  using Done = std::function<void(FilterReply<T>)>;
  // An Inspector record (CAStatus, InspectorSessionBatch, InspectorRuleState) travels whole, as the
  // JSON object the filter answered; absent for empty data.
  using InspectorRecord = std::optional<json::Value>;

  static constexpr Duration firstDelay{1000};
  static constexpr Duration longestDelay{30000};

  struct Settings {
    // Requests the role may never make (the application's own) answer their neutral value unsent.
    XPCClientRole role = XPCClientRole::app;
    std::vector<std::string> serviceNames;  // tried in order; empty: the plain name
    IpcPeerPolicy serverPolicy;
    // A filter that accepts the connection but does not answer the registration in this time is
    // treated as a drop, so a hung filter is retried like a gone one.
    Duration registerTimeout{10000};
    // Off, the link never registers: a settings fetch answered in registerTimeout checks the
    // filter in its place and the link is up, so a one-shot command gets no events and is never
    // among the filter's monitors.
    bool registers = true;
    // Runs the callbacks and times the time-outs and delays; required (the program's, made by its main).
    SchedulerPtr scheduler;
    std::string label = "corvane.filterlink";  // names the client's threads
  };

  // What happened to the link, for log lines.
  struct Note {
    enum class Kind {
      attemptFailed,  // service, message
      opened,         // service: connected, the registration is on its way
      registration,   // accepted, answered
      closed,         // the connection of `generation` ended
      tryingNext,     // service: the next name, at once
      waiting,        // delay until the next attempt
      callFailed,     // message: a request's connection closed first, or it could not be sent
    };
    Kind kind;
    std::uint64_t generation = 0;
    std::string service;
    std::string message;
    bool accepted = false;
    bool answered = false;
    Duration delay{0};
  };

  struct Handlers {
    std::function<void(FilterLinkState)> state;
    std::function<void(const Note&)> note;
    std::function<void(FlowEvent)> flow;
    std::function<void(PromptRequest)> prompt;
    std::function<void(std::vector<Rule>)> rulesChanged;
    std::function<void(TrafficSnapshot)> traffic;
    std::function<void(DNSActivity)> dns;
  };

  // std::invalid_argument when the settings give no scheduler.
  FilterServiceClient(Settings settings, Handlers handlers);
  // No callback runs once this returns.
  ~FilterServiceClient();
  FilterServiceClient(const FilterServiceClient&) = delete;
  FilterServiceClient& operator=(const FilterServiceClient&) = delete;

  // Connects, the first time only.
  void start();
  // Cancels a pending retry, starts the delays again at 1 s and, unless registered, connects at once.
  void retryNow();
  // Replaces the current connection with a new one at once, registered or not.
  void reconnect();

  FilterLinkState state() const;
  bool isRegistered() const;
  std::uint64_t generation() const;  // attempts so far
  std::size_t serviceIndex() const;
  Duration nextDelay() const;
  bool hasConnection() const;
  bool isRetryPending() const;
  const std::vector<std::string>& serviceNames() const;
  std::vector<std::filesystem::path> sockets() const;  // where the names' sockets are, in order

  // Requests: sent on the current connection, registered or not.
  void fetchRules(Duration timeout, Done<std::vector<Rule>> done);
  void updateRules(const std::vector<Rule>& rules, Duration timeout, Done<bool> done);
  void updateOrganizationRules(const std::vector<Rule>& rules, Duration timeout, Done<bool> done);
  // A rule the filter keeps until it restarts; true when it was taken.
  void addSessionRule(const Rule& rule, Duration timeout, Done<bool> done);
  void fetchSettings(Duration timeout, Done<std::optional<FilterSettings>> done);
  void updateSettings(const FilterSettings& settings, Duration timeout, Done<bool> done);
  void updateTrackerList(const std::vector<std::string>& hosts, Duration timeout, Done<bool> done);
  void updateInboundBlocks(const std::vector<InboundBlockList::Entry>& entries, Duration timeout, Done<bool> done);
  // `file` is duplicated onto the frame; the caller keeps its own descriptor.
  void updateBlocklistIndex(int file, const std::string& sha256, Duration timeout, Done<std::int64_t> done);
  void fetchFilterVersion(Duration timeout, Done<std::string> done);
  // Empty data answered: the filter does not take this program for the application.
  void appCheckIn(Duration timeout, Done<std::optional<CrashWatchStatus>> done);
  void inspectorCA(const std::string& action, Duration timeout, Done<InspectorRecord> done);
  void fetchInspectorSessions(std::int64_t cursor, std::int64_t limit, bool bodies, Duration timeout,
                              Done<InspectorRecord> done);
  void fetchInspectorRuleState(Duration timeout, Done<InspectorRecord> done);
  // `decision`: an InspectorPauseDecision as its JSON object.
  void resolveInspectorPause(const Uuid& pause, const json::Value& decision, Duration timeout, Done<bool> done);
  // One-way; the send's status, nothing without a connection.
  std::optional<IpcSendStatus> respondToPrompt(const Uuid& prompt, const PromptDecision& decision);
  // The one blocking call, for the quit path: waits on the calling thread until the filter
  // answers or the time-out passes; whether the filter said yes.
  bool appGoodbye(Duration timeout);

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace corvane
