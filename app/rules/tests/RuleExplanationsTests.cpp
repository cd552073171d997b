#include <gtest/gtest.h>

#include "RulesTestSupport.hpp"
#include "corvane/app/rules/RuleExplanations.hpp"
#include "corvane/app/rules/RulesLists.hpp"

namespace corvane {
namespace {

const Date now = Date::fromUnix(1'800'000'000);

FlowEvent flow(std::string identifier, std::string path, std::string host, std::uint16_t port, Date date) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = date;
  event.app.signingIdentifier = std::move(identifier);
  event.app.path = std::move(path);
  event.remote.address = "203.0.113.7";
  event.remote.hostname = std::move(host);
  event.remote.port = port;
  return event;
}

using testing::rule;

std::string fixedDate(Date) { return "3 May 2027, 14:00"; }

TEST(SummarySentenceTest, ReadsTheDraftBack) {
  RuleDraft draft;
  EXPECT_EQ(summarySentence(draft, {}, fixedDate, nullptr), "Allow this app to any host.");

  draft.action = Verdict::deny;
  draft.appKind = RuleDraft::AppKind::signedPrefix;
  draft.signingIdentifier = "com.apple.";
  draft.portEnabled = true;
  draft.port = 443;
  draft.transport = RuleDraft::TransportChoice::tcp;
  EXPECT_EQ(summarySentence(draft, {}, fixedDate, nullptr),
            "Deny apps signed com.apple.* to any host on port 443 over TCP.");

  draft = RuleDraft{};
  draft.action = Verdict::ask;
  draft.appKind = RuleDraft::AppKind::any;
  draft.hostKind = RuleDraft::HostKind::exact;
  draft.transport = RuleDraft::TransportChoice::udp;
  EXPECT_EQ(summarySentence(draft, {}, fixedDate, nullptr), "Ask any app to ... over UDP.");

  draft.appKind = RuleDraft::AppKind::path;
  draft.path = " /usr/bin/curl ";
  draft.hostKind = RuleDraft::HostKind::suffix;
  draft.hostValue = "example.com";
  draft.transport = RuleDraft::TransportChoice::other;
  draft.portEnabled = true;
  draft.port = 0;
  draft.expires = true;
  EXPECT_EQ(summarySentence(draft, {}, fixedDate, nullptr),
            "Ask  /usr/bin/curl  to *.example.com on port 0 over OTHER, until 3 May 2027, 14:00.");
  draft.hostValue = "*.example.com";
  EXPECT_NE(summarySentence(draft, {}, fixedDate, nullptr).find(" to *.example.com "), std::string::npos);
  draft.hostValue = " ";
  EXPECT_NE(summarySentence(draft, {}, fixedDate, nullptr).find(" to *... "), std::string::npos);
  draft.appKind = RuleDraft::AppKind::signedPrefix;
  draft.signingIdentifier = "";
  EXPECT_EQ(summarySentence(draft, {}, fixedDate, nullptr).substr(0, 22), "Ask apps signed ...* t");
}

TEST(SummarySentenceTest, NamesASignedProgramFromTheLogOnceSeen) {
  RuleDraft draft;
  draft.signingIdentifier = "com.example.mailclient";
  EXPECT_EQ(summarySentence(draft, {}, fixedDate, nullptr), "Allow mailclient to any host.");
  const std::vector<FlowEvent> log = {flow("com.example.mailclient",
                                           "/Applications/Post Office.app/Contents/MacOS/Post Office",
                                           "imap.example.com", 993, now)};
  EXPECT_EQ(summarySentence(draft, log, fixedDate, nullptr), "Allow Post Office to any host.");
}

TEST(OverlapSectionTest, ListsAtMostEightAndCountsTheRest) {
  const Rule edited =
      rule(AppMatcher::signedBy("com.example.App"), Verdict::allow, HostMatcher::exact("a.example.com"));
  std::vector<Rule> others;
  for (int i = 0; i < 9; ++i) others.push_back(rule(AppMatcher::any(), i % 2 ? Verdict::deny : Verdict::ask));
  auto contests = RuleContest::contests(edited, others, now, true);
  ASSERT_EQ(contests.size(), 9u);

  OverlapSection section = overlapSection(true, contests, {}, nullptr);
  EXPECT_EQ(section.rows.size(), 8u);
  EXPECT_EQ(section.moreText, "1 more overlap.");
  EXPECT_EQ(section.rows[0].hostText, "any host");
  EXPECT_EQ(section.rows[0].tag, "beats");
  EXPECT_EQ(section.rows[0].accessibilityLabel.substr(0, 19), "Beats Deny any host");

  contests.pop_back();
  EXPECT_EQ(overlapSection(true, contests, {}, nullptr).moreText, "");
  EXPECT_EQ(overlapSection(false, contests, {}, nullptr).caption, "This rule is off, so it does not compete.");
  EXPECT_EQ(overlapSection(true, {}, {}, nullptr).caption, "No other active rule can match the same connections.");
}

TEST(ProgramNameTest, NamesTheNewestFittingProgramButNeverForARuleOfEveryProgram) {
  const std::vector<FlowEvent> log = {
      flow("com.microsoft.VSCode", "/usr/share/code/code", "a.example.com", 443, now),
      flow("org.mozilla.firefox", "/usr/lib/firefox/firefox", "b.example.com", 443, now - 5)};
  EXPECT_EQ(programName(log, AppMatcher::signedBy("org.mozilla.firefox"), nullptr), "firefox");
  EXPECT_EQ(programName(log, AppMatcher::any(), nullptr), "Any app");
  EXPECT_EQ(programName({}, AppMatcher::signedBy("org.mozilla.firefox"), nullptr), "firefox");
}

TEST(SpecificityTest, ScoreText) {
  EXPECT_EQ(scoreText({true, true, false}), "6 of 7");
  EXPECT_EQ(scoreText({}), "0 of 7");
  EXPECT_EQ((SpecificityPips{true, false, true}.score()), 5);
}

TEST(ExpiryTextTest, NeverRelativeAndExpired) {
  Rule r = rule(AppMatcher::any(), Verdict::allow);
  EXPECT_EQ(expiryText(r, now, "en_US"), "Never");
  r.expiresAt = now + 3 * 3600 + 10;
  EXPECT_EQ(expiryText(r, now, "en_US"), "in 3 hours");
  r.expiresAt = now - 2 * 86400;
  EXPECT_EQ(expiryText(r, now, "en_US"), "expired 2 days ago");
  r.expiresAt = now;
  EXPECT_EQ(expiryText(r, now, "en_US").substr(0, 8), "expired ");
  EXPECT_EQ(expiryUrgency(r, now, expiryUrgencyWindow), ExpiryUrgency::expired);
  r.expiresAt = now + 21600;
  EXPECT_EQ(expiryUrgency(r, now, expiryUrgencyWindow), ExpiryUrgency::soon);
  r.expiresAt = now + 21601;
  EXPECT_EQ(expiryUrgency(r, now, expiryUrgencyWindow), ExpiryUrgency::later);
}

TEST(RuleHitCountsTest, CreditsTheRuleThatDecidesEachFlowAtItsDate) {
  const std::vector<FlowEvent> log = {flow("com.example.App", "/a", "a.example.com", 443, now),
                                      flow("com.example.App", "/a", "b.example.com", 443, now - 500),
                                      flow("com.other.Tool", "/t", "c.example.com", 80, now - 600)};
  Rule wide = rule(AppMatcher::signedBy("com.example.App"), Verdict::allow);
  Rule narrow = rule(AppMatcher::signedBy("com.example.App"), Verdict::deny, HostMatcher::exact("a.example.com"));
  auto hits = ruleHitCounts({wide, narrow}, log, Verdict::ask, true);
  EXPECT_EQ(hits[narrow.id], 1);
  EXPECT_EQ(hits[wide.id], 1);
  EXPECT_EQ(hits.size(), 2u) << "the unmatched flow counts for nobody";

  narrow.enabled = false;
  hits = ruleHitCounts({wide, narrow}, log, Verdict::ask, true);
  EXPECT_EQ(hits[wide.id], 2);
  EXPECT_FALSE(hits.contains(narrow.id));

  wide.expiresAt = now - 250;  // after the older flow of the program, before the newer
  hits = ruleHitCounts({wide}, log, Verdict::ask, true);
  EXPECT_EQ(hits.at(wide.id), 1);
  EXPECT_TRUE(ruleHitCounts({}, log, Verdict::ask, true).empty());
  EXPECT_TRUE(ruleHitCounts({wide}, {}, Verdict::ask, true).empty());
}

}  // namespace
}  // namespace corvane
