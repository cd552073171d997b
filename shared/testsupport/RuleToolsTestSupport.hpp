#pragma once
// Rules with chosen ids and dates, and a rules client that records what it was handed.

#include <cstdio>
#include <optional>
#include <vector>

#include "corvane/shared/rules/Rule.hpp"
#include "corvane/shared/ruletools/RuleListClient.hpp"

namespace corvane::testing {

inline const Date kToolsNow = Date::fromUnix(1714564800);      // 2024-05-01T12:00:00Z
inline const Date kToolsCreated = Date::fromUnix(1704067200);  // 2024-01-01T00:00:00Z

// An id whose text ends in `n`, so id order is the order of `n`.
inline Uuid numberedId(int n) {
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return *Uuid::parse(text);
}

struct RuleFields {
  int id = 1;
  AppMatcher app = AppMatcher::any();
  std::optional<HostMatcher> host;
  std::optional<std::uint16_t> port;
  std::optional<TransportProtocol> transport;
  Verdict action = Verdict::allow;
  Date createdAt = kToolsCreated;
  std::optional<Date> expiresAt;
  bool enabled = true;
};

inline Rule makeRule(const RuleFields& s) {
  return Rule{numberedId(s.id), s.app, s.host, s.port, s.transport, s.action, s.createdAt, s.expiresAt, s.enabled};
}

class FakeRuleListClient : public RuleListClient {
 public:
  explicit FakeRuleListClient(std::vector<Rule> rules = {}, RuleToolSettings settings = {})
      : currentSettings(settings), rules_(std::move(rules)) {}

  std::vector<Rule> rules() const override { return rules_; }
  RuleToolSettings settings() const override { return currentSettings; }
  void setRules(std::vector<Rule> rules) override {
    rules_ = rules;
    sent.push_back(std::move(rules));
  }

  void replaceWithoutSending(std::vector<Rule> rules) { rules_ = std::move(rules); }

  // Every list handed to setRules, in order.
  std::vector<std::vector<Rule>> sent;
  RuleToolSettings currentSettings;

 private:
  std::vector<Rule> rules_;
};

}  // namespace corvane::testing
