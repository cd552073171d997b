#include "corvane/app/shell/DemoConsole.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

FlowEvent flowOf(const char* path, std::optional<std::string> host, const char* address) {
  FlowEvent flow;
  flow.id = Uuid::random();
  flow.date = *parseIso8601("2026-12-19T07:31:02Z");
  flow.app = AppIdentity{.signingIdentifier = "com.google.Chrome", .teamIdentifier = "EQHXZ8M8AV", .path = path};
  flow.remote = RemoteEndpoint{address, 443, std::move(host)};
  flow.verdict = Verdict::allow;
  return flow;
}

TEST(DemoConsoleLines, EachKindOfLine) {
  const FlowEvent flow =
      flowOf("/Applications/Google Chrome.app/Contents/MacOS/Google Chrome", "clients2.google.com", "142.250.185.110");
  EXPECT_EQ(DemoConsole::flowLine(flow, nullptr),
            "flow 2026-12-19T07:31:02Z allow Google Chrome clients2.google.com:443 TCP");

  FlowEvent bare = flowOf("/usr/bin/curl", std::nullopt, "2001:db8::1");
  bare.transport = TransportProtocol::udp;
  bare.verdict = Verdict::deny;
  EXPECT_EQ(DemoConsole::flowLine(bare, nullptr), "flow 2026-12-19T07:31:02Z deny curl [2001:db8::1]:443 UDP");

  const Uuid id = *Uuid::parse("2751C7FC-893E-4BD9-9AAA-E680ADAA279A");
  const PromptRequest request{id, flow, *parseIso8601("2026-12-19T07:31:32Z")};
  EXPECT_EQ(DemoConsole::promptLine(request, nullptr),
            "prompt 2751C7FC-893E-4BD9-9AAA-E680ADAA279A Google Chrome "
            "clients2.google.com:443 TCP until 2026-12-19T07:31:32Z");
  EXPECT_EQ(DemoConsole::answerLine(id, {Verdict::deny, RuleScope::forever, RuleGranularity::appAndHost}),
            "answer 2751C7FC-893E-4BD9-9AAA-E680ADAA279A deny forever appAndHost");
  EXPECT_EQ(DemoConsole::withdrawnLine(id), "withdrawn 2751C7FC-893E-4BD9-9AAA-E680ADAA279A");

  Rule rule;
  rule.app = AppMatcher::signedBy("com.apple.curl");
  rule.action = Verdict::ask;
  rule.enabled = false;
  EXPECT_EQ(DemoConsole::ruleLine(rule), "rule Ask curl (disabled)");
}

TEST(DemoConsoleLines, OutsideTextCannotWriteControlCharacters) {
  const FlowEvent flow = flowOf("/tmp/evil\x1b[2J\n", "host\nname\x07", "192.0.2.1");
  const std::string line = DemoConsole::flowLine(flow, nullptr);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  EXPECT_EQ(line.find('\x07'), std::string::npos);
  // The program's name comes escaped as every view shows it, the host as the log escapes bytes.
  EXPECT_NE(line.find("evil\\\\u001B[2J\\\\n"), std::string::npos) << line;
  EXPECT_NE(line.find("\\x07"), std::string::npos) << line;
}

struct DemoConsoleTest : ::testing::Test {
  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{788000000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  ConnectionLog log;
  // The centre times its deadlines on a scheduler of its own: the console's timers are counted
  // alone, and no prompt runs out under a test.
  PromptCenter prompts{std::make_shared<ManualScheduler>(clock), clock};
  RulesClient rules{scheduler, clock, defaults};
  std::vector<std::string> lines;
  // Every answer the console gave, as the prompt centre handed it on.
  struct Answers final : PromptLink {
    void respond(const Uuid& id, const PromptDecision& decision) override { given.emplace_back(id, decision); }
    std::vector<std::pair<Uuid, PromptDecision>> given;
  };
  std::shared_ptr<Answers> link = std::make_shared<Answers>();
  std::vector<std::pair<Uuid, PromptDecision>>& answers = link->given;
  std::unique_ptr<DemoConsole> console = std::make_unique<DemoConsole>(
      &log, &prompts, &rules.rulesState(), scheduler, std::mt19937_64(3),
      [this](const std::string& l) { lines.push_back(l); }, nullptr);

  DemoConsoleTest() { prompts.setLink(link); }

  PromptRequest prompt() {
    return PromptRequest{Uuid::random(), flowOf("/usr/bin/curl", "httpbin.org", "54.204.39.132"), clock->now() + 30};
  }
};

TEST_F(DemoConsoleTest, FlowsAndNewRulesAreWrittenOnce) {
  const FlowEvent flow = flowOf("/usr/bin/curl", "example.com", "93.184.215.14");
  log.append(flow);
  Rule a;
  a.id = Uuid::random();
  a.app = AppMatcher::signedBy("com.apple.Safari");
  a.action = Verdict::allow;
  Rule b = a;
  b.id = Uuid::random();
  b.action = Verdict::deny;
  rules.setRules({a});
  rules.setRules({a, b});
  const std::vector<std::string> expected{DemoConsole::flowLine(flow, nullptr), "rule Allow Safari",
                                          "rule Deny Safari"};
  EXPECT_EQ(lines, expected);
}

TEST_F(DemoConsoleTest, TheDemoUserAnswersEachPromptAfterTwoToSixSeconds) {
  const PromptRequest request = prompt();
  prompts.enqueue(request);
  ASSERT_EQ(lines, std::vector<std::string>{DemoConsole::promptLine(request, nullptr)});
  scheduler->advance(1999ms);
  EXPECT_TRUE(answers.empty());
  scheduler->advance(4001ms);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].first, request.id);
  EXPECT_NE(answers[0].second.verdict, Verdict::ask);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], DemoConsole::answerLine(request.id, answers[0].second));
  EXPECT_FALSE(prompts.isPending(request.id));
  scheduler->advance(1min);
  EXPECT_EQ(lines.size(), 2u) << "an answered prompt is not reported as withdrawn";
}

TEST_F(DemoConsoleTest, APromptThatLeavesFirstIsReportedWithdrawnAndNotAnswered) {
  const PromptRequest request = prompt();
  prompts.enqueue(request);
  prompts.remove(request.id);
  scheduler->advance(10s);
  EXPECT_TRUE(answers.empty());
  const std::vector<std::string> expected{DemoConsole::promptLine(request, nullptr),
                                          DemoConsole::withdrawnLine(request.id)};
  EXPECT_EQ(lines, expected);
}

TEST_F(DemoConsoleTest, AGoneConsoleAnswersNothing) {
  prompts.enqueue(prompt());
  console.reset();
  scheduler->advance(10s);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(scheduler->activeTimers(), 0u);
}

TEST_F(DemoConsoleTest, ChangedAndRemovedRulesAreWrittenToo) {
  Rule a;
  a.id = Uuid::random();
  a.app = AppMatcher::signedBy("com.apple.Safari");
  a.action = Verdict::allow;
  rules.setRules({a});
  Rule changed = a;
  changed.enabled = false;
  rules.setRules({changed});
  rules.setRules({changed});
  rules.setRules({});
  const std::vector<std::string> expected{"rule Allow Safari", "rule Allow Safari (disabled)",
                                          "rule removed Allow Safari (disabled)"};
  EXPECT_EQ(lines, expected);
}

TEST_F(DemoConsoleTest, OnTheLiveLinkPromptsAreShownButNotAnsweredAndWhatIsAlreadyHeldComesFirst) {
  console.reset();
  const FlowEvent older = flowOf("/usr/bin/curl", "a.example", "192.0.2.1");
  const FlowEvent newer = flowOf("/usr/bin/curl", "b.example", "192.0.2.2");
  log.append(older);
  log.append(newer);
  Rule rule;
  rule.id = Uuid::random();
  rule.app = AppMatcher::signedBy("com.apple.Safari");
  rule.action = Verdict::deny;
  rules.setRules({rule});
  const PromptRequest waiting = prompt();
  prompts.enqueue(waiting);
  lines.clear();

  console = std::make_unique<DemoConsole>(
      &log, &prompts, &rules.rulesState(), scheduler, std::mt19937_64(3),
      [this](const std::string& l) { lines.push_back(l); }, nullptr, DemoConsole::Answering::nobody);
  scheduler->advance(1min);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(prompts.isPending(waiting.id));
  prompts.remove(waiting.id);
  const std::vector<std::string> expected{DemoConsole::flowLine(older, nullptr), DemoConsole::flowLine(newer, nullptr),
                                          "rule Deny Safari", DemoConsole::promptLine(waiting, nullptr),
                                          DemoConsole::withdrawnLine(waiting.id)};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace corvane
