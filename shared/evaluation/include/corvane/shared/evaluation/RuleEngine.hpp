#pragma once
// Picks the single winning rule for a flow from a compiled rule set.
//
// Rules are filed by program key and, inside each program bucket, by exact host and address, so a
// decision touches at most four buckets and scans only their suffix, network and host-less rules.
// An engine is immutable: a changed rule list or setting means a new engine. Copies share the
// compiled set, and any number of threads may decide on one engine at once.

#include <memory>
#include <optional>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/RemoteEndpoint.hpp"
#include "corvane/shared/records/Verdict.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

struct CompiledRuleSet;

// The verdict for a flow and the rule that gave it (none when the default verdict applied). The rule
// points into the engine's shared storage and stays valid while any copy of the engine lives.
struct RuleDecision {
  Verdict verdict = Verdict::allow;
  const Rule* rule = nullptr;
};

class RuleEngine {
 public:
  // An engine without rules whose default verdict is allow.
  RuleEngine();
  RuleEngine(std::vector<Rule> rules, Verdict defaultVerdict, bool preferExactHost);

  // `moment` is the flow's own date: expiry is judged against the time the flow was seen.
  RuleDecision decide(const AppIdentity& app, const RemoteEndpoint& remote, TransportProtocol transport,
                      Date moment) const;

  // The same decision over this engine's rules, but with another default verdict and exact-host
  // preference (the organisation tier ranks with the user's preference).
  RuleDecision decide(const AppIdentity& app, const RemoteEndpoint& remote, TransportProtocol transport, Date moment,
                      Verdict defaultVerdict, bool preferExactHost) const;

  // Whether `a` strictly outranks `b` in the winner order, without the position tie-break.
  static bool outranks(const Rule& a, const Rule& b, bool preferExactHost);

  const std::vector<Rule>& rules() const;
  Verdict defaultVerdict() const { return defaultVerdict_; }
  bool preferExactHost() const { return preferExactHost_; }

 private:
  std::shared_ptr<const CompiledRuleSet> compiled_;
  Verdict defaultVerdict_ = Verdict::allow;
  bool preferExactHost_ = true;
};

}  // namespace corvane
