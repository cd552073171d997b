#pragma once
// What the monitor adds up from the flows and answers it sees: per program, per destination,
// in total, per traffic report, and per answer given from this terminal.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

// One program seen since the monitor started, identified by its path. (Named apart from the
// platform's ProcessStat, which holds what /proc says of one process.)
struct MonitorProcessStat {
  std::string name;  // programName(path)
  std::string path;
  // Identity as the program's first flow gave it; later flows never change it.
  std::optional<std::string> signingIdentifier;
  std::optional<std::string> teamIdentifier;
  bool isSigned = false;
  std::int64_t flows = 0;
  std::int64_t allowed = 0;
  std::int64_t denied = 0;
  std::int64_t asked = 0;
  std::int64_t inbound = 0;
  std::int64_t outbound = 0;
  Date lastSeen;
  std::string lastDestination;  // destination label of the flow counted last
  // Bytes per second from the latest fresh traffic report; filled in snapshots only.
  double downRate = 0;
  double upRate = 0;

  bool operator==(const MonitorProcessStat&) const = default;
};

// One remote host (its name, else its address) that flows went to.
struct DestinationStat {
  std::string host;
  std::int64_t flows = 0;
  std::int64_t denied = 0;           // verdict deny only; ask is not counted
  std::vector<std::uint16_t> ports;  // every remote port seen, ascending, each once
  std::vector<std::string> apps;     // program names in first-seen order, each once
  Date lastSeen;

  bool operator==(const DestinationStat&) const = default;
};

// Every flow since start, counted by direction, by transport and by verdict.
struct Totals {
  std::int64_t flows = 0;
  std::int64_t outbound = 0;
  std::int64_t inbound = 0;
  std::int64_t tcp = 0;
  std::int64_t udp = 0;
  std::int64_t other = 0;
  std::int64_t allow = 0;
  std::int64_t deny = 0;
  std::int64_t ask = 0;

  bool operator==(const Totals&) const = default;
};

// The whole machine's rates from one traffic report.
struct RateSample {
  Date date;  // the report's generatedAt
  double down = 0;
  double up = 0;

  bool operator==(const RateSample&) const = default;
};

// One prompt answered from this terminal, as the list of answers shows it.
struct DecisionRecord {
  Date date;
  Verdict verdict = Verdict::allow;
  std::string app;          // program name of the prompt's flow
  std::string destination;  // destination label of the prompt's flow
  RuleGranularity granularity = RuleGranularity::appAndHost;
  RuleScope scope = RuleScope::forever;

  bool operator==(const DecisionRecord&) const = default;
};

}  // namespace corvane
