// Each user's share of the prompt table: the owner's and root's reserved places that no other uid
// takes, the bounded share of every other uid, prompts of one user never joined by another's
// flows, the order the open prompts are listed in, and the exchange refusing only the user whose
// share is full, with a log line naming it. One program asks one question at a time: its other
// questions wait behind its open prompt (so a program's flood never fills its user's share), and
// are judged again and asked in turn once that prompt ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FlowGateTestSupport.hpp"
#include "corvane/filter/PromptExchange.hpp"
#include "corvane/filter/PromptTable.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using Table = PromptTable<int>;
using UID = std::optional<std::uint32_t>;

constexpr std::uint32_t owner = 1000;
constexpr std::uint32_t alice = 2000, bob = 2001, carol = 2002;

// A flow of `uid` to its own port, by a program of its own unless one is named: every flow opens a
// question of its own.
FlowEvent asked(UID uid, std::uint16_t port, std::string program = {}) {
  FlowEvent event;
  event.id = Uuid::random();
  if (program.empty()) program = "/usr/bin/ask-" + std::to_string(port);
  event.app = AppIdentity{std::nullopt, std::nullopt, std::move(program), std::nullopt};
  event.remote = RemoteEndpoint{"192.0.2.7", port, std::nullopt};
  event.uid = uid;
  return event;
}

PromptRequest requestFor(const FlowEvent& event) {
  PromptRequest request;
  request.id = Uuid::random();
  request.event = event;
  request.deadline = Date{100};
  request.uid = event.uid;
  return request;
}

// Eight places: the owner and root hold three each, the other users share the two left, one each.
PromptShares smallShares() { return PromptShares{{owner, 0}, 3, 1}; }

TEST(PromptShares, EachUserHoldsItsShareAndNoOtherUserTakesTheOwners) {
  using O = PromptAddOutcome;
  struct Case {
    std::string name;
    std::optional<PromptShares> shares;
    std::vector<UID> askers;  // each asks a new question, in order
    std::vector<O> outcomes;
  };
  const std::vector<Case> cases{
      {"another user's flood stops at its share",
       smallShares(),
       {alice, alice, alice},
       {O::opened, O::shareFull, O::shareFull}},
      {"other users share what the reserved shares leave",
       smallShares(),
       {alice, bob, carol},
       {O::opened, O::opened, O::shareFull}},
      {"the owner's places stay open after other users filled theirs",
       smallShares(),
       {alice, bob, carol, owner, owner, owner, owner},
       {O::opened, O::opened, O::shareFull, O::opened, O::opened, O::opened, O::shareFull}},
      {"root's places are its own too",
       smallShares(),
       {alice, bob, 0, 0, 0, 0},
       {O::opened, O::opened, O::opened, O::opened, O::opened, O::shareFull}},
      {"the owner takes no other user's place",
       smallShares(),
       {owner, owner, owner, owner, alice},
       {O::opened, O::opened, O::opened, O::shareFull, O::opened}},
      {"flows of no known user count as one more user",
       smallShares(),
       {std::nullopt, std::nullopt, alice, bob},
       {O::opened, O::shareFull, O::opened, O::shareFull}},
      {"without shares the table is first come first served",
       std::nullopt,
       {alice, alice, alice, alice, alice, alice, alice, alice, owner},
       {O::opened, O::opened, O::opened, O::opened, O::opened, O::opened, O::opened, O::opened, O::full}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table(8, 4);
    table.setShares(c.shares);
    ASSERT_EQ(c.askers.size(), c.outcomes.size());
    for (std::size_t i = 0; i < c.askers.size(); ++i) {
      const FlowEvent event = asked(c.askers[i], static_cast<std::uint16_t>(1000 + i));
      EXPECT_EQ(table.add(static_cast<int>(i), Table::key(event), requestFor(event)), c.outcomes[i]) << "ask " << i;
    }
  }
}

TEST(PromptShares, AnsweredPromptGivesItsPlaceBack) {
  Table table(8, 4);
  table.setShares(smallShares());
  const FlowEvent first = asked(alice, 1), second = asked(alice, 2);
  const PromptRequest request = requestFor(first);
  ASSERT_EQ(table.add(1, Table::key(first), request), PromptAddOutcome::opened);
  EXPECT_EQ(table.add(2, Table::key(second), requestFor(second)), PromptAddOutcome::shareFull);
  EXPECT_EQ(table.held(alice), 1);
  ASSERT_TRUE(table.remove(request.id));
  EXPECT_EQ(table.held(alice), 0);
  EXPECT_EQ(table.add(3, Table::key(second), requestFor(second)), PromptAddOutcome::opened);
}

// One program's questions: the first opens a prompt, the others wait behind it (its own question
// asked again joins it), up to the flows a program's prompt may hold; another program of the same
// user opens its own. Once the prompt goes, its waiting flows come back with it, in order, and the
// program's next question opens a prompt again.
TEST(PromptShares, AProgramsOtherQuestionsWaitBehindItsPrompt) {
  using O = PromptAddOutcome;
  Table table(8, 4, 5);
  table.setShares(smallShares());
  std::vector<O> outcomes;
  std::vector<FlowEvent> events;
  const auto add = [&](FlowEvent event) {
    events.push_back(event);
    const PromptRequest request = requestFor(event);
    outcomes.push_back(table.add(static_cast<int>(events.size()), Table::key(event), request));
    return request;
  };
  const PromptRequest front = add(asked(owner, 1, "/usr/bin/curl"));
  for (std::uint16_t port = 2; port <= 5; ++port) add(asked(owner, port, "/usr/bin/curl"));
  add(asked(owner, 6, "/usr/bin/curl"));
  add(asked(owner, 1, "/usr/bin/curl"));
  add(asked(owner, 7, "/usr/bin/firefox"));
  add(asked(alice, 8, "/usr/bin/curl"));
  EXPECT_EQ(outcomes, (std::vector<O>{O::opened, O::waiting, O::waiting, O::waiting, O::waiting, O::lineFull, O::joined,
                                      O::opened, O::opened}))
      << "five flows a program, its open question still joined; another user's flows are another program's";
  EXPECT_EQ(table.count(), 3u);
  EXPECT_EQ(table.held(owner), 2) << "the waiting flows hold no place";
  EXPECT_EQ(table.heldFlows(), 8u);

  std::optional<Table::Entry> ended = table.remove(front.id);
  ASSERT_TRUE(ended.has_value());
  std::vector<std::uint16_t> ports;
  for (const Table::Waiting& waiting : ended->behind) ports.push_back(waiting.event.remote.port);
  EXPECT_EQ(ports, (std::vector<std::uint16_t>{2, 3, 4, 5}));
  const FlowEvent next = asked(owner, 2, "/usr/bin/curl");
  EXPECT_EQ(table.add(20, Table::key(next), requestFor(next)), O::opened);
}

// The same question asked by two users is two prompts: another user's flows never join (and so
// never fill or get answered with) the owner's, and a snooze of one user's question is not the
// other's.
TEST(PromptShares, TheSameQuestionOfTwoUsersIsTwoPrompts) {
  Table table(8, 1);
  table.setShares(smallShares());
  const FlowEvent mine = asked(owner, 443, "/usr/bin/curl"), theirs = asked(alice, 443, "/usr/bin/curl");
  EXPECT_NE(Table::key(mine), Table::key(theirs));
  EXPECT_EQ(Table::key(mine), "/usr/bin/curl|192.0.2.7|443|uid 1000");
  EXPECT_EQ(table.add(1, Table::key(theirs), requestFor(theirs)), PromptAddOutcome::opened);
  EXPECT_EQ(table.add(2, Table::key(mine), requestFor(mine)), PromptAddOutcome::opened);
  EXPECT_EQ(table.count(), 2u);
}

// Listed for a client that registers: the owner's first, then root's, then every other user's,
// each in the order asked.
TEST(PromptShares, OpenPromptsAreListedTheOwnersFirst) {
  Table table(10, 4);
  table.setShares(PromptShares{{owner, 0}, 3, 2});
  const std::vector<UID> order{alice, bob, 0, owner, alice, owner};
  std::vector<PromptRequest> requests;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const FlowEvent event = asked(order[i], static_cast<std::uint16_t>(i + 1));
    requests.push_back(requestFor(event));
    ASSERT_EQ(table.add(static_cast<int>(i), Table::key(event), requests.back()), PromptAddOutcome::opened);
  }
  std::vector<Uuid> listed;
  for (const PromptRequest& request : table.requests()) listed.push_back(request.id);
  EXPECT_EQ(listed, (std::vector<Uuid>{requests[3].id, requests[5].id, requests[2].id, requests[0].id, requests[1].id,
                                       requests[4].id}));
}

// Every prompt sent, as the filter's service would send it.
class SentPrompts final : public PromptClients {
 public:
  bool anyoneCanAnswer() override { return true; }
  bool anyAppClientRegistered() override { return true; }
  bool sendPrompt(const PromptRequest& request) override {
    sent.push_back(request);
    return true;
  }
  void sendRulesChanged(const std::vector<Rule>&) override {}
  std::vector<PromptRequest> sent;
};

class PromptExchangeShares : public ::testing::Test {
 protected:
  void SetUp() override {
    gate_ = harness_.open();
    scheduler_ = std::make_shared<ManualScheduler>(harness_.clock);
    PromptExchange::Options options;
    options.clients = clients_;
    options.clock = harness_.clock;
    options.scheduler = scheduler_;
    options.maxPrompts = 8;
    options.ownerUID = [] { return std::optional<std::uint32_t>(owner); };
    options.reservedPrompts = 2;
    options.otherUserPrompts = 2;
    options.userName = [](std::uint32_t uid) -> std::optional<std::string> {
      if (uid == alice) return "alice";
      return std::nullopt;
    };
    exchange_ = PromptExchange::create(*gate_, std::move(options));
  }

  AskOutcome ask(UID uid, std::uint16_t port) {
    return exchange_->ask(HeldFlow{Uuid::random(), [](Verdict) {}}, asked(uid, port));
  }

  testing::GateHarness harness_;
  std::unique_ptr<FlowGate> gate_;
  std::shared_ptr<ManualScheduler> scheduler_;
  std::shared_ptr<SentPrompts> clients_ = std::make_shared<SentPrompts>();
  std::shared_ptr<PromptExchange> exchange_;
};

// Another user's flood of questions: that user's first two are asked, the rest refused with one
// line naming the user, and the owner's question is still asked and carries its user.
TEST_F(PromptExchangeShares, AFullShareRefusesOnlyThatUsersNewQuestions) {
  ScopedLogCapture log;
  for (std::uint16_t port = 1; port <= 300; ++port) {
    EXPECT_EQ(ask(alice, port), port <= 2 ? AskOutcome::held : AskOutcome::refused) << "port " << port;
  }
  EXPECT_TRUE(log.sink().contains(
      "prompt share of user 2000 full, blocking its flows that would be asked without asking (first: "
      "/usr/bin/ask-3|192.0.2.7|3|uid 2000)"));
  std::size_t lines = 0;
  for (const LogLine& line : log.sink().lines()) {
    lines += line.level == LogLevel::info && line.message.starts_with("prompt share");
  }
  EXPECT_EQ(lines, 1u);

  EXPECT_EQ(ask(owner, 443), AskOutcome::held);
  ASSERT_EQ(clients_->sent.size(), 3u);
  EXPECT_EQ(clients_->sent[0].uid, alice);
  EXPECT_EQ(clients_->sent[0].userName, "alice");
  EXPECT_EQ(clients_->sent.back().uid, owner);
  EXPECT_EQ(clients_->sent.back().userName, std::nullopt);
  // A client registering now is shown the owner's first.
  const std::vector<PromptRequest> pending = exchange_->pendingPrompts();
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending.front().uid, owner);
}

// A program that sends to a hundred addresses of the local network: its first question is asked
// and the others wait behind it, so the owner's other program is asked at once and nothing is
// refused unasked while the owner's share holds a place. Each end of the program's prompt asks its
// next question, after judging the waiting flows again (an answer's rule settles those it covers);
// an answer for the whole program settles every flow still waiting.
TEST_F(PromptExchangeShares, OneProgramsFloodWaitsBehindItsPromptAndTheOwnersOtherProgramsAreAsked) {
  ScopedLogCapture log;
  const std::string scanner = "/usr/lib/corvane/Corvane";
  std::vector<FlowEvent> events;
  for (int i = 0; i < 100; ++i) {
    FlowEvent event = asked(owner, 9, scanner);
    event.remote.address = "10.0.0." + std::to_string(i + 1);
    events.push_back(event);
  }
  FlowEvent sameHostOtherPort = asked(owner, 7, scanner);
  sameHostOtherPort.remote.address = "10.0.0.2";
  events.push_back(sameHostOtherPort);
  std::vector<std::optional<Verdict>> resumed(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    const AskOutcome outcome =
        exchange_->ask(HeldFlow{Uuid::random(), [&resumed, i](Verdict verdict) { resumed[i] = verdict; }}, events[i]);
    EXPECT_EQ(outcome, AskOutcome::held) << "flow " << i;
  }
  ASSERT_EQ(clients_->sent.size(), 1u) << "one question of the program at a time";
  EXPECT_EQ(clients_->sent[0].event.remote.address, "10.0.0.1");

  EXPECT_EQ(ask(owner, 443), AskOutcome::held) << "the owner's other program is asked";
  ASSERT_EQ(clients_->sent.size(), 2u);
  EXPECT_EQ(clients_->sent[1].event.remote.port, 443);
  EXPECT_EQ(exchange_->openPromptCount(), 2u);
  EXPECT_EQ(exchange_->heldFlowCount(), events.size() + 1);
  for (const LogLine& line : log.sink().lines()) {
    EXPECT_EQ(line.message.find("without asking"), std::string::npos) << line.message;
  }
  EXPECT_EQ(std::count(resumed.begin(), resumed.end(), std::nullopt), static_cast<long>(events.size()));

  // Allowed once: that flow passes and the next address is asked.
  exchange_->resolvePrompt(clients_->sent[0].id,
                           PromptDecision{Verdict::allow, RuleScope::once, RuleGranularity::appHostAndPort});
  EXPECT_EQ(resumed[0], Verdict::allow);
  ASSERT_EQ(clients_->sent.size(), 3u);
  EXPECT_EQ(clients_->sent[2].event.remote.address, "10.0.0.2");
  EXPECT_EQ(resumed[1], std::nullopt);

  // Allowed for the host until restart: the rule also lets the waiting flow to its other port
  // pass, unasked, when the program's turn comes round to it.
  exchange_->resolvePrompt(clients_->sent[2].id,
                           PromptDecision{Verdict::allow, RuleScope::untilQuit, RuleGranularity::appAndHost});
  EXPECT_EQ(resumed[1], Verdict::allow);
  EXPECT_EQ(resumed[100], Verdict::allow) << "judged again by the rule the answer made";
  ASSERT_EQ(clients_->sent.size(), 4u);
  EXPECT_EQ(clients_->sent[3].event.remote.address, "10.0.0.3");

  // Left unanswered: that question is snoozed and the next one asked.
  exchange_->promptTimedOut(clients_->sent[3]);
  EXPECT_EQ(resumed[2], Verdict::deny);
  ASSERT_EQ(clients_->sent.size(), 5u);
  EXPECT_EQ(clients_->sent[4].event.remote.address, "10.0.0.4");

  // Denied for the whole program: every flow still waiting goes with it, nothing more is asked.
  exchange_->resolvePrompt(clients_->sent[4].id,
                           PromptDecision{Verdict::deny, RuleScope::untilQuit, RuleGranularity::app});
  for (std::size_t i = 3; i < 100; ++i) EXPECT_EQ(resumed[i], Verdict::deny) << "flow " << i;
  EXPECT_EQ(clients_->sent.size(), 5u);
  EXPECT_EQ(exchange_->openPromptCount(), 1u) << "the owner's other program's prompt stays";
  EXPECT_EQ(exchange_->heldFlowCount(), 1u);
}

// A flood of one program that outgrows the flows its prompt may hold: only that program's
// further flows are refused, with one line naming it, and the user's other programs are asked.
TEST_F(PromptExchangeShares, AProgramsFullLineRefusesOnlyItsOwnFurtherFlows) {
  ScopedLogCapture log;
  const auto limit = static_cast<std::uint16_t>(PromptExchange::Table::defaultMaxFlowsPerProgram);
  for (std::uint16_t port = 1; port <= limit + 20; ++port) {
    const AskOutcome outcome =
        exchange_->ask(HeldFlow{Uuid::random(), [](Verdict) {}}, asked(alice, port, "/usr/bin/flood"));
    EXPECT_EQ(outcome, port <= limit ? AskOutcome::held : AskOutcome::refused) << "port " << port;
  }
  std::size_t lines = 0;
  for (const LogLine& line : log.sink().lines()) {
    lines += line.level == LogLevel::info &&
             line.message.starts_with("prompt of /usr/bin/flood|uid 2000 holds its most flows");
  }
  EXPECT_EQ(lines, 1u);
  EXPECT_EQ(ask(alice, 443), AskOutcome::held) << "the same user's other program still has its share";
  EXPECT_EQ(clients_->sent.size(), 2u);
}

}  // namespace
}  // namespace corvane
