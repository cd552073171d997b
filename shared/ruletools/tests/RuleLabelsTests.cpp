// The specificity, usage, count and expiry labels of rules.

#include <gtest/gtest.h>

#include "RuleToolsTestSupport.hpp"
#include "corvane/shared/rules/RuleLabels.hpp"

namespace corvane {
namespace {

using testing::kToolsNow;
using testing::makeRule;

TEST(RuleLabels, CountedNounsAndVerdictWords) {
  EXPECT_EQ(countedNoun(0, "rule"), "0 rules");
  EXPECT_EQ(countedNoun(1, "rule"), "1 rule");
  EXPECT_EQ(countedNoun(2, "new rule"), "2 new rules");
  EXPECT_EQ(countedNoun(12345, "rule"), "12345 rules");
  EXPECT_EQ(verdictWord(Verdict::allow), "Allow");
  EXPECT_EQ(verdictWord(Verdict::deny), "Deny");
  EXPECT_EQ(verdictWord(Verdict::ask), "Ask");
}

TEST(RuleLabels, SpecificityLine) {
  struct Case {
    Rule rule;
    std::int64_t score;
    const char* summary;
  } cases[] = {
      {makeRule({}), 0, "Specificity 0 of 7, app wide"},
      {makeRule({.transport = TransportProtocol::udp}), 1, "Specificity 1 of 7, protocol"},
      {makeRule({.port = 53}), 2, "Specificity 2 of 7, port"},
      {makeRule({.host = HostMatcher::exact("a.com"), .port = 443}), 6, "Specificity 6 of 7, host, port"},
      {makeRule({.host = HostMatcher::cidr("10.0.0.0", 8), .port = 1, .transport = TransportProtocol::tcp}), 7,
       "Specificity 7 of 7, host, port, protocol"},
  };
  for (const Case& c : cases) {
    const SpecificityPips pips = SpecificityPips::of(c.rule);
    EXPECT_EQ(pips.score(), c.score);
    EXPECT_EQ(pips.score(), c.rule.specificity());
    EXPECT_EQ(pips.summary(), c.summary);
  }
}

TEST(RuleLabels, StateCountsAndUsage) {
  const Rule active = makeRule({.id = 1});
  const Rule disabled = makeRule({.id = 2, .enabled = false});
  const Rule expiresNow = makeRule({.id = 3, .expiresAt = kToolsNow});
  const Rule disabledAndExpired = makeRule({.id = 4, .expiresAt = kToolsNow - 10, .enabled = false});
  const Rule expiresLater = makeRule({.id = 5, .expiresAt = kToolsNow + 1});

  EXPECT_EQ(ruleStateCounts({active, disabled, expiresNow, disabledAndExpired, expiresLater}, kToolsNow),
            (RuleStateCounts{2, 1, 2}));
  EXPECT_EQ(ruleStateCounts({}, kToolsNow), (RuleStateCounts{0, 0, 0}));
  EXPECT_EQ(ruleStateCountsText(12, 1, 0), "12 active, 1 disabled, 0 expired");

  struct Case {
    const Rule* rule;
    std::int64_t hits;
    const char* text;
  } cases[] = {
      {&expiresNow, 5, "Expired, no longer applies"},
      {&disabledAndExpired, 5, "Expired, no longer applies"},
      {&disabled, 5, "Turned off"},
      {&active, 0, "Not used yet"},
      {&active, 1, "Used once"},
      {&active, 2, "Used 2 times"},
      {&active, 999, "Used 999 times"},
      {&active, 1000, "Used 1,000 times"},
      {&active, 1234, "Used 1,234 times"},
      {&expiresLater, 1234567890, "Used 1,234,567,890 times"},
  };
  for (const Case& c : cases) EXPECT_EQ(usageText(*c.rule, c.hits, kToolsNow), c.text) << c.hits;
}

TEST(RuleLabels, ExpiryUrgency) {
  struct Case {
    std::optional<Date> expiresAt;
    ExpiryUrgency urgency;
  } cases[] = {
      {std::nullopt, ExpiryUrgency::none},      {kToolsNow, ExpiryUrgency::expired},
      {kToolsNow - 1, ExpiryUrgency::expired},  {kToolsNow + 1, ExpiryUrgency::soon},
      {kToolsNow + 21600, ExpiryUrgency::soon}, {kToolsNow + 21601, ExpiryUrgency::later},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expiryUrgency(makeRule({.expiresAt = c.expiresAt}), kToolsNow, expiryUrgencyWindow), c.urgency)
        << (c.expiresAt ? c.expiresAt->sinceReference - kToolsNow.sinceReference : -1);
  }
}

}  // namespace
}  // namespace corvane
