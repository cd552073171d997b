#pragma once
// Coding-agent calls grouped into sessions: the calls of one agent program with no idle gap longer
// than the given one between a call's start and the latest end before it, each session costed
// with the price list in force, its secrets split into the API keys sent where they belong and the
// new ones, and what the "What left this computer" panel reads of it: the files sent, the working
// directory, the secrets, the process ids, the time span and the hosts the agent reached. Pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QTimeZone>

#include "corvane/app/inspector/agents/AgentPriceList.hpp"
#include "corvane/app/inspector/data/AgentCall.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

struct AgentApp {
  // What calls are grouped by: a known agent's name, so that two installs of one agent form one
  // stream; else the program's signing identifier, else its path (an interpreter's: its script).
  std::string key;
  // "Claude Code", "Cursor", "Codex CLI", or the program's (or script's) file name.
  std::string name;
  // The executable, or the script an interpreter ran.
  std::string path;
  bool operator==(const AgentApp&) const = default;

  // Recognises the agent from the program's identity, or from the script an interpreter ran
  // (`script`, AgentCall::script) in place of the interpreter's own identity.
  static AgentApp of(const AppIdentity& app, const std::optional<std::string>& script = std::nullopt);
  static AgentApp of(const AgentCall& call) { return of(call.app, call.script); }
};

// An API key sent to the host it belongs to (the provider's own API).
struct AgentExpectedKey {
  std::string host;
  std::string header;
  SecretFinding finding;
  bool operator==(const AgentExpectedKey&) const = default;
};

struct AgentDomain {
  std::string host;
  std::optional<Verdict> verdict;
  std::int64_t count = 0;
  bool operator==(const AgentDomain&) const = default;
};

struct AgentTimeRange {
  Date from;
  Date to;
  bool contains(Date date) const { return date >= from && date <= to; }
  bool operator==(const AgentTimeRange&) const = default;
};

struct AgentSession {
  static constexpr double defaultIdleGap = 1800;

  // The program's key and the first call's id: stays the same while calls are added.
  std::string id;
  AgentApp app;
  // By start, then sequence.
  std::vector<AgentCall> calls;
  // US dollars per call id, for the calls whose model has a price.
  std::unordered_map<Uuid, double> costs;
  // The calls costed with a price that is not confirmed.
  std::unordered_set<Uuid> estimated;
  // Per call id, the secrets not sent earlier in the session and not an expected key.
  std::unordered_map<Uuid, std::vector<SecretFinding>> newSecrets;
  std::vector<AgentExpectedKey> expectedKeys;

  // Newest activity first. The calls move into their sessions; the span's are copied first.
  static std::vector<AgentSession> sessions(std::vector<AgentCall>&& calls, const agents::AgentPrices& prices,
                                            double idleGap = defaultIdleGap);
  static std::vector<AgentSession> sessions(std::span<const AgentCall> calls, const agents::AgentPrices& prices,
                                            double idleGap = defaultIdleGap);
  // The calls of `sessions`, moved out of them (emptied), to be cut again.
  static std::vector<AgentCall> takeCalls(std::vector<AgentSession>& sessions);

  // A call's end: its start plus its latency (0 when unknown).
  static Date endOf(const AgentCall& call);
  // The last call's end.
  Date lastActivity() const;
  std::optional<double> totalCost() const;

  std::vector<std::pair<std::string, std::int64_t>> filesSent() const;
  std::optional<std::string> workingDirectory() const;
  std::vector<std::pair<const AgentCall*, SecretFinding>> secretFindings() const;
  std::set<std::int32_t> processIDs() const;
  AgentTimeRange window(double margin) const;

  // The hosts the agent reached in `range`: connections of the given processes and of the
  // processes they started, or of the program when no process is known; the Inspector's sessions
  // count too. Most connections first, then by host; at most `limit`.
  static std::vector<AgentDomain> domains(const std::string& appKey, const std::set<std::int32_t>& processIDs,
                                          AgentTimeRange range, std::span<const FlowEvent> events,
                                          std::span<const InspectorSession> rows, std::size_t limit);
  std::string domainScopeText(const QTimeZone& zone) const;
  std::string secretText(const AgentCall& call, const SecretFinding& finding, const QTimeZone& zone) const;
};

// "14:05" in the zone.
std::string clockText(Date date, const QTimeZone& zone);

}  // namespace corvane
