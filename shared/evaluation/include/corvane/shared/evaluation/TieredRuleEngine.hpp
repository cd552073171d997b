#pragma once
// Organisation rules over the user's: an organisation rule that matches decides, whatever the user set.

#include <set>
#include <vector>

#include "corvane/shared/evaluation/RuleEngine.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

struct TieredRuleEngine {
  std::vector<Rule> organization;
  RuleEngine user;
  RuleEngine organizationTier;

  // Builds the organisation tier from `organization` (default allow, exact-host preference on).
  TieredRuleEngine(std::vector<Rule> organization, RuleEngine user);

  // The organisation tier ranks its candidates with the user tier's preference and, when none of its
  // rules matches, the user tier decides with its own default verdict.
  RuleDecision evaluate(const FlowEvent& event) const;
  RuleDecision evaluate(const AppIdentity& app, const RemoteEndpoint& remote, TransportProtocol transport,
                        Date moment) const;

  // Ids of the user rules (enabled or not) that an active organisation rule covers.
  static std::set<Uuid> shadowedUserRules(const std::vector<Rule>& organization, const std::vector<Rule>& user,
                                          Date now);
};

// The settings that shape the user tier of an explaining engine.
struct RuleEngineSettings {
  Verdict defaultVerdict = Verdict::ask;
  bool networkLock = false;
  bool travelMode = false;
  bool preferExactHost = true;
};

// The engine the application uses to explain what the filter would decide: deny is the no-match
// default while the network lock or travel mode is on.
TieredRuleEngine makeRuleEngine(const std::vector<Rule>& organizationRules, const std::vector<Rule>& userRules,
                                const RuleEngineSettings& settings);

}  // namespace corvane
