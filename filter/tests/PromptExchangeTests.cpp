// Asking about flows: joining, answers and the rules they leave, time-outs into snoozes, limits,
// withdrawal and block-all, and every held flow resumed exactly once, also under concurrency.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "FlowGateTestSupport.hpp"
#include "corvane/filter/PromptExchange.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

class FakeClients final : public PromptClients {
 public:
  bool anyoneCanAnswer() override { return canAnswer.load(); }
  bool anyAppClientRegistered() override { return appRegistered.load(); }
  bool sendPrompt(const PromptRequest& request) override {
    if (onSend) onSend(request);
    if (!canAnswer.load()) return false;
    std::lock_guard guard(mutex);
    sent.push_back(request);
    return true;
  }
  void sendRulesChanged(const std::vector<Rule>& rules) override {
    std::lock_guard guard(mutex);
    rulesChanges.push_back(rules);
  }

  std::vector<PromptRequest> sentRequests(std::size_t from = 0) {
    std::lock_guard guard(mutex);
    return from >= sent.size() ? std::vector<PromptRequest>{}
                               : std::vector<PromptRequest>(sent.begin() + from, sent.end());
  }

  std::atomic<bool> canAnswer{true};
  std::atomic<bool> appRegistered{true};
  // Runs inside sendPrompt, before it answers: another path acting while a prompt goes out.
  std::function<void(const PromptRequest&)> onSend;
  std::mutex mutex;
  std::vector<PromptRequest> sent;
  std::vector<std::vector<Rule>> rulesChanges;
};

// Every resume of every flow handed to the exchange.
class FlowRecord {
 public:
  HeldFlow held(const Uuid& id) {
    return {id, [this, id](Verdict verdict) {
              std::lock_guard guard(mutex_);
              resumes_[id].push_back(verdict);
            }};
  }
  std::vector<Verdict> of(const Uuid& id) const {
    std::lock_guard guard(mutex_);
    auto it = resumes_.find(id);
    return it == resumes_.end() ? std::vector<Verdict>{} : it->second;
  }
  std::size_t total() const {
    std::lock_guard guard(mutex_);
    std::size_t n = 0;
    for (const auto& [id, verdicts] : resumes_) n += verdicts.size();
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::map<Uuid, std::vector<Verdict>> resumes_;
};

const std::vector<Verdict> allowed{Verdict::allow};
const std::vector<Verdict> dropped{Verdict::deny};
const std::vector<Verdict> untouched{};

const AppIdentity mailer{"com.example.mail", "MAILTEAM01", "/usr/bin/mailer", std::nullopt};

class PromptExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gate = harness.open();
    scheduler = std::make_shared<ManualScheduler>(harness.clock);
    exchange = PromptExchange::create(*gate, {clients, harness.clock, scheduler});
  }

  AskOutcome ask(const FlowEvent& event) { return exchange->ask(flows.held(event.id), event); }

  void setSettings(const std::function<void(FilterSettings&)>& change) {
    FilterSettings settings = gate->settings();
    change(settings);
    ASSERT_TRUE(gate->updateSettings(settings));
  }

  GateHarness harness;
  std::unique_ptr<FlowGate> gate;
  std::shared_ptr<ManualScheduler> scheduler;
  std::shared_ptr<FakeClients> clients = std::make_shared<FakeClients>();
  FlowRecord flows;  // outlives the exchange, which denies what it still holds when it goes
  std::shared_ptr<PromptExchange> exchange;
};

TEST_F(PromptExchangeTest, IsNotMadeWithoutItsClockOrItsScheduler) {
  EXPECT_THROW(PromptExchange::create(*gate, {.clients = clients, .clock = nullptr, .scheduler = scheduler}),
               std::invalid_argument);
  EXPECT_THROW(PromptExchange::create(*gate, {.clients = clients, .clock = harness.clock, .scheduler = nullptr}),
               std::invalid_argument);
}

TEST_F(PromptExchangeTest, FlowsOfOneQuestionShareOnePromptAndOneAnswer) {
  const FlowEvent first = web(browser), second = web(browser), other = web(mailer);
  ASSERT_EQ(ask(first), AskOutcome::held);
  ASSERT_EQ(ask(second), AskOutcome::held);
  ASSERT_EQ(ask(other), AskOutcome::held);
  const auto sent = clients->sentRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].event.id, first.id);
  EXPECT_EQ(sent[0].deadline, gateNow + 30);
  EXPECT_EQ(exchange->heldFlowCount(), 3u);

  exchange->resolvePrompt(sent[0].id, {Verdict::allow, RuleScope::once, RuleGranularity::appAndHost});
  EXPECT_EQ(flows.of(first.id), allowed);
  EXPECT_EQ(flows.of(second.id), allowed);
  EXPECT_EQ(flows.of(other.id), untouched);
  EXPECT_TRUE(clients->rulesChanges.empty());

  // A repeated answer and its time-out find nothing.
  exchange->resolvePrompt(sent[0].id, {Verdict::deny, RuleScope::forever, RuleGranularity::app});
  scheduler->advance(31s);
  EXPECT_EQ(flows.of(first.id), allowed);
  EXPECT_TRUE(gate->store().rules().empty());
  EXPECT_EQ(flows.of(other.id), dropped);
}

TEST_F(PromptExchangeTest, UnansweredPromptTimesOutIntoASnooze) {
  ScopedLogCapture log;
  const FlowEvent flow = web(browser);
  ASSERT_EQ(ask(flow), AskOutcome::held);
  scheduler->advance(29s);
  EXPECT_EQ(flows.of(flow.id), untouched);
  scheduler->advance(1s);
  EXPECT_EQ(flows.of(flow.id), dropped);
  EXPECT_TRUE(
      log.sink().contains("prompt timed out for org.mozilla.firefox|BROWSER123|example.com|443, "
                          "blocking for 300s then asking again"));
  EXPECT_TRUE(exchange->isSnoozed(web(browser)));
  EXPECT_FALSE(exchange->isSnoozed(web(mailer)));

  // The late answer changes nothing: the flow stays dropped, the key snoozed, no rule.
  exchange->resolvePrompt(clients->sentRequests()[0].id, {Verdict::allow, RuleScope::forever, RuleGranularity::app});
  EXPECT_EQ(flows.of(flow.id), dropped);
  EXPECT_TRUE(exchange->isSnoozed(web(browser)));
  EXPECT_TRUE(clients->rulesChanges.empty());

  // An app client registering lifts only app-away snoozes.
  EXPECT_TRUE(exchange->pendingPrompts().empty());
  EXPECT_TRUE(exchange->isSnoozed(web(browser)));
  harness.clock->advance(std::chrono::seconds(299));
  EXPECT_TRUE(exchange->isSnoozed(web(browser)));
  harness.clock->advance(1s);
  EXPECT_FALSE(exchange->isSnoozed(web(browser)));
}

TEST_F(PromptExchangeTest, TimeoutFollowsTheSettings) {
  setSettings([](FilterSettings& s) {
    s.promptTimeout = 5;
    s.reAskInterval = 60.9;
  });
  ScopedLogCapture log;
  const FlowEvent flow = web(browser);
  ASSERT_EQ(ask(flow), AskOutcome::held);
  EXPECT_EQ(clients->sentRequests()[0].deadline, gateNow + 5);
  scheduler->advance(5s);
  EXPECT_EQ(flows.of(flow.id), dropped);
  EXPECT_TRUE(log.sink().contains("blocking for 60s then asking again"));
  harness.clock->advance(60s);
  EXPECT_TRUE(exchange->isSnoozed(web(browser)));
  harness.clock->advance(1s);
  EXPECT_FALSE(exchange->isSnoozed(web(browser)));
}

TEST_F(PromptExchangeTest, TimeoutWithOnlyCorvanectlIsAppAwayAndEndsWhenTheAppRegisters) {
  clients->appRegistered = false;
  const FlowEvent timedOut = web(browser), stillOpen = web(mailer);
  ASSERT_EQ(ask(timedOut), AskOutcome::held);
  scheduler->advance(10s);
  ASSERT_EQ(ask(stillOpen), AskOutcome::held);
  scheduler->advance(20s);
  EXPECT_EQ(flows.of(timedOut.id), dropped);
  EXPECT_TRUE(exchange->isSnoozed(web(browser)));

  clients->appRegistered = true;
  const std::vector<PromptRequest> pending = exchange->pendingPrompts();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].event.id, stillOpen.id);
  EXPECT_FALSE(exchange->isSnoozed(web(browser)));
}

TEST_F(PromptExchangeTest, TimeoutWithNobodyToAnswerBlocksWithoutASnooze) {
  ScopedLogCapture log;
  const FlowEvent flow = web(browser);
  ASSERT_EQ(ask(flow), AskOutcome::held);
  clients->canAnswer = false;
  scheduler->advance(30s);
  EXPECT_EQ(flows.of(flow.id), dropped);
  EXPECT_FALSE(exchange->isSnoozed(web(browser)));
  EXPECT_TRUE(log.sink().contains("ended with nobody to answer it, blocked without a snooze"));
}

TEST_F(PromptExchangeTest, NobodyToReceiveThePromptDeniesWithoutAsking) {
  clients->canAnswer = false;
  const FlowEvent flow = web(browser);
  EXPECT_EQ(ask(flow), AskOutcome::refused);
  // The caller denies it: the exchange neither resumes nor keeps it, and sets no snooze.
  EXPECT_EQ(flows.of(flow.id), untouched);
  EXPECT_EQ(exchange->openPromptCount(), 0u);
  EXPECT_FALSE(exchange->isSnoozed(web(browser)));
  EXPECT_EQ(scheduler->activeTimers(), 0u);

  // Without any clients at all the same holds: the exchange holds them weakly, and they are gone.
  clients->canAnswer = true;
  clients.reset();
  EXPECT_EQ(ask(web(browser)), AskOutcome::refused);
}

TEST_F(PromptExchangeTest, WithdrawnPromptDropsTheFlowsThatJoinedWhileItWentOut) {
  clients->canAnswer = false;
  const FlowEvent opener = web(browser), joiner = web(browser);
  clients->onSend = [&](const PromptRequest&) { EXPECT_EQ(ask(joiner), AskOutcome::held); };
  EXPECT_EQ(ask(opener), AskOutcome::refused);
  EXPECT_EQ(flows.of(opener.id), untouched);
  EXPECT_EQ(flows.of(joiner.id), dropped);
  EXPECT_EQ(exchange->openPromptCount(), 0u);
}

TEST_F(PromptExchangeTest, PromptBlockedWhileItWentOutIsResumedOnlyOnce) {
  // Everyone leaves while the prompt is being sent: block-all takes it first and drops the opener,
  // so ask must not hand the opener back to be denied a second time, and tells that it was denied.
  clients->onSend = [&](const PromptRequest&) {
    clients->canAnswer = false;
    exchange->blockAllPrompts();
  };
  const FlowEvent opener = web(browser);
  EXPECT_EQ(ask(opener), AskOutcome::denied);
  EXPECT_EQ(flows.of(opener.id), dropped);
}

// 256 programs each with a question open: the next program's question is refused unasked.
TEST_F(PromptExchangeTest, FullTableDeniesWithoutAsking) {
  ScopedLogCapture log;
  std::vector<FlowEvent> openers;
  for (int i = 0; i < 256; ++i) {
    const AppIdentity program{"com.example.app" + std::to_string(i), "TEAM123", "/usr/bin/app" + std::to_string(i),
                              std::nullopt};
    openers.push_back(web(program, "host" + std::to_string(i) + ".example"));
    ASSERT_EQ(ask(openers.back()), AskOutcome::held);
  }
  const FlowEvent refused = web(browser, "one-too-many.example");
  EXPECT_EQ(ask(refused), AskOutcome::refused);
  EXPECT_EQ(flows.of(refused.id), untouched);
  EXPECT_EQ(clients->sentRequests().size(), 256u);
  EXPECT_TRUE(
      log.sink().contains("prompt table full, blocking flows that would be asked without asking (first: "
                          "org.mozilla.firefox|BROWSER123|one-too-many.example|443)"));

  // An open question still takes more flows, up to 64 in all.
  for (int i = 1; i < 64; ++i) ASSERT_EQ(ask(web(openers[0].app, "host0.example")), AskOutcome::held) << i;
  EXPECT_EQ(ask(web(openers[0].app, "host0.example")), AskOutcome::refused);
  EXPECT_TRUE(
      log.sink().contains("prompt table full, blocking com.example.app0|TEAM123|host0.example|443 "
                          "without asking"));
  auto infoLines = [&] {
    std::size_t n = 0;
    for (const LogLine& line : log.sink().lines()) {
      n += line.level == LogLevel::info && line.message.starts_with("prompt table full");
    }
    return n;
  };
  EXPECT_EQ(infoLines(), 1u);
  harness.clock->advance(30s);
  EXPECT_EQ(ask(web(browser, "later.example")), AskOutcome::refused);
  EXPECT_EQ(infoLines(), 2u);
  EXPECT_EQ(exchange->heldFlowCount(), 256u + 63u);
}

TEST_F(PromptExchangeTest, BlockAllDropsEveryWaitingFlowWithoutASnooze) {
  ScopedLogCapture log;
  std::vector<FlowEvent> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(web(browser));
    waiting.push_back(web(mailer));
  }
  for (const FlowEvent& flow : waiting) ASSERT_EQ(ask(flow), AskOutcome::held);
  exchange->blockAllPrompts();
  for (const FlowEvent& flow : waiting) EXPECT_EQ(flows.of(flow.id), dropped);
  EXPECT_TRUE(log.sink().contains("no client can answer prompts, 2 waiting prompts blocked without a snooze"));
  EXPECT_FALSE(exchange->isSnoozed(web(browser)));

  log.sink().clear();
  exchange->blockAllPrompts();
  scheduler->advance(30s);
  EXPECT_EQ(flows.total(), 6u);
  EXPECT_FALSE(log.sink().contains("no client can answer"));
}

TEST_F(PromptExchangeTest, AllowForeverForProgramAndHostStoresTheRuleAndTellsTheClients) {
  const FlowEvent flow = web(browser, "Updates.Example.com");
  ASSERT_EQ(ask(flow), AskOutcome::held);
  exchange->resolvePrompt(clients->sentRequests()[0].id,
                          {Verdict::allow, RuleScope::forever, RuleGranularity::appAndHost});
  EXPECT_EQ(flows.of(flow.id), allowed);

  const std::vector<Rule> stored = gate->store().rules();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].app, matcherFor(browser));
  EXPECT_EQ(stored[0].host, HostMatcher::exact("updates.example.com"));
  EXPECT_EQ(stored[0].action, Verdict::allow);
  EXPECT_EQ(stored[0].createdAt, gateNow);
  ASSERT_EQ(clients->rulesChanges.size(), 1u);
  EXPECT_EQ(clients->rulesChanges[0], gate->store().rules());
  EXPECT_EQ(gate->evaluate(web(browser, "updates.example.com")), Verdict::allow);
  EXPECT_TRUE(gate->sessionRules().empty());
}

TEST_F(PromptExchangeTest, DenyUntilRestartKeepsASessionRuleAndStillSendsTheStoredRules) {
  const FlowEvent flow = outbound(browser, "db.example.com", "198.51.100.4", 5432);
  ASSERT_EQ(ask(flow), AskOutcome::held);
  exchange->resolvePrompt(clients->sentRequests()[0].id,
                          {Verdict::deny, RuleScope::untilQuit, RuleGranularity::appHostAndPort});
  EXPECT_EQ(flows.of(flow.id), dropped);
  const std::vector<Rule> session = gate->sessionRules();
  ASSERT_EQ(session.size(), 1u);
  EXPECT_EQ(session[0].port, 5432);
  EXPECT_EQ(session[0].action, Verdict::deny);
  EXPECT_TRUE(gate->store().rules().empty());
  ASSERT_EQ(clients->rulesChanges.size(), 1u);
  EXPECT_TRUE(clients->rulesChanges[0].empty());
  EXPECT_EQ(gate->evaluate(outbound(browser, "db.example.com", "198.51.100.4", 5432)), Verdict::deny);
}

TEST_F(PromptExchangeTest, FailedSaveStillResumesAndSendsRules) {
  ScopedLogCapture log;
  // A folder where the rules file belongs cannot be replaced by the store's write.
  std::filesystem::create_directories(harness.folder.path() / "rules.json" / "blocker");
  const FlowEvent flow = web(browser);
  ASSERT_EQ(ask(flow), AskOutcome::held);
  exchange->resolvePrompt(clients->sentRequests()[0].id, {Verdict::allow, RuleScope::forever, RuleGranularity::app});
  EXPECT_EQ(flows.of(flow.id), allowed);
  EXPECT_TRUE(gate->store().rules().empty());
  EXPECT_TRUE(log.sink().contains("saving rule failed: "));
  EXPECT_EQ(clients->rulesChanges.size(), 1u);
}

TEST_F(PromptExchangeTest, AnswerForTheWholeProgramSettlesItsOtherPrompts) {
  const FlowEvent a = web(browser, "a.example"), b = web(browser, "b.example"), b2 = web(browser, "b.example");
  const FlowEvent other = web(mailer, "a.example");
  for (const FlowEvent* flow : {&a, &b, &b2, &other}) ASSERT_EQ(ask(*flow), AskOutcome::held);
  exchange->resolvePrompt(clients->sentRequests()[0].id, {Verdict::deny, RuleScope::once, RuleGranularity::app});
  for (const FlowEvent* flow : {&a, &b, &b2}) EXPECT_EQ(flows.of(flow->id), dropped);
  EXPECT_EQ(flows.of(other.id), untouched);
  EXPECT_EQ(exchange->openPromptCount(), 1u);
  EXPECT_TRUE(clients->rulesChanges.empty());

  // Narrower answers settle only their own prompt; the program's question that waited behind it
  // is asked next.
  const FlowEvent c = web(mailer, "c.example");
  ASSERT_EQ(ask(c), AskOutcome::held);
  ASSERT_EQ(clients->sentRequests().size(), 2u) << "one question of a program at a time";
  exchange->resolvePrompt(clients->sentRequests()[1].id,
                          {Verdict::allow, RuleScope::once, RuleGranularity::appAndHost});
  EXPECT_EQ(flows.of(other.id), allowed);
  EXPECT_EQ(flows.of(c.id), untouched);
  ASSERT_EQ(clients->sentRequests().size(), 3u);
  EXPECT_EQ(clients->sentRequests()[2].event.remote.hostname, "c.example");
}

TEST_F(PromptExchangeTest, AnAnswerForAnUnnamedProgramSettlesOnlyItsOwnPromptAndKeepsNoRule) {
  const AppIdentity unnamed{std::nullopt, std::nullopt, "", std::nullopt};
  const FlowEvent a = web(unnamed, "a.example"), b = web(unnamed, "b.example");
  ASSERT_EQ(ask(a), AskOutcome::held);
  ASSERT_EQ(ask(b), AskOutcome::held);
  exchange->resolvePrompt(clients->sentRequests()[0].id, {Verdict::allow, RuleScope::forever, RuleGranularity::app});
  EXPECT_EQ(flows.of(a.id), allowed);
  EXPECT_EQ(flows.of(b.id), untouched);
  EXPECT_TRUE(gate->store().rules().empty());
  EXPECT_TRUE(clients->rulesChanges.empty());
}

TEST_F(PromptExchangeTest, AnsweringAQuestionLiftsItsSnooze) {
  ASSERT_EQ(ask(web(browser)), AskOutcome::held);
  scheduler->advance(30s);
  ASSERT_TRUE(exchange->isSnoozed(web(browser)));
  // The new-flow road asks only unsnoozed questions; this one is asked again regardless.
  const FlowEvent again = web(browser);
  ASSERT_EQ(ask(again), AskOutcome::held);
  exchange->resolvePrompt(clients->sentRequests()[1].id, {Verdict::ask, RuleScope::once, RuleGranularity::appAndHost});
  EXPECT_EQ(flows.of(again.id), allowed);
  EXPECT_FALSE(exchange->isSnoozed(web(browser)));
}

TEST_F(PromptExchangeTest, GoingAwayDeniesWhatIsStillHeld) {
  const FlowEvent flow = web(browser);
  ASSERT_EQ(ask(flow), AskOutcome::held);
  exchange.reset();
  EXPECT_EQ(flows.of(flow.id), dropped);
  // Its timer finds no exchange.
  scheduler->advance(30s);
  EXPECT_EQ(flows.of(flow.id), dropped);
}

// Many threads asking, answering, timing out, blocking and settling whole programs at once: every
// flow that ask took is resumed exactly once, and no refused flow ever is.
TEST(PromptExchangeStress, EveryHeldFlowIsResumedExactlyOnce) {
  GateHarness harness;
  auto gate = harness.open();
  FilterSettings settings = gate->settings();
  settings.promptTimeout = 0.002;
  ASSERT_TRUE(gate->updateSettings(settings));

  constexpr int askers = 6, flowsPerAsker = 1500;
  std::vector<std::atomic<int>> resumes(askers * flowsPerAsker);
  std::vector<std::atomic<bool>> taken(askers * flowsPerAsker);
  auto clients = std::make_shared<FakeClients>();
  std::atomic<bool> stop{false};
  {
    auto queue = std::make_shared<ThreadScheduler>("stress");
    auto exchange = PromptExchange::create(*gate, {clients, harness.clock, queue});
    const AppIdentity programs[] = {browser, mailer, vpnTunnel};

    std::vector<std::thread> threads;
    for (int t = 0; t < askers; ++t) {
      threads.emplace_back([&, t] {
        std::mt19937 random(static_cast<unsigned>(t));
        for (int i = 0; i < flowsPerAsker; ++i) {
          const int index = t * flowsPerAsker + i;
          const FlowEvent event = web(programs[random() % 3], "h" + std::to_string(random() % 40) + ".example");
          HeldFlow flow{event.id, [&resumes, index](Verdict) { resumes[index].fetch_add(1); }};
          taken[index] = exchange->ask(std::move(flow), event) != AskOutcome::refused;
        }
      });
    }
    threads.emplace_back([&] {
      std::mt19937 random(99);
      std::size_t seen = 0;
      while (!stop) {
        const auto sent = clients->sentRequests(seen);
        seen += sent.size();
        for (const PromptRequest& request : sent) {
          if (random() % 3 == 0) continue;  // left to time out
          const auto granularity = allRuleGranularities[random() % 3];
          exchange->resolvePrompt(request.id,
                                  {random() % 2 ? Verdict::allow : Verdict::deny, RuleScope::once, granularity});
          if (random() % 4 == 0) exchange->resolvePrompt(request.id, {});
        }
        std::this_thread::yield();
      }
    });
    threads.emplace_back([&] {
      while (!stop) {
        exchange->blockAllPrompts();
        clients->canAnswer = !clients->canAnswer;
        (void)exchange->pendingPrompts();
        (void)exchange->isSnoozed(web(browser, "h1.example"));
        std::this_thread::yield();
      }
    });
    for (int t = 0; t < askers; ++t) threads[t].join();
    stop = true;
    for (std::size_t t = askers; t < threads.size(); ++t) threads[t].join();
    exchange->blockAllPrompts();
    // A time-out already under way finishes before a task posted after it runs.
    std::promise<void> drained;
    queue->post([&drained] { drained.set_value(); });
    drained.get_future().wait();
  }
  std::size_t asked = 0;
  for (std::size_t i = 0; i < resumes.size(); ++i) {
    ASSERT_EQ(resumes[i].load(), taken[i].load() ? 1 : 0) << "flow " << i;
    asked += taken[i].load();
  }
  EXPECT_GT(asked, 0u);
}

}  // namespace
}  // namespace corvane::testing
