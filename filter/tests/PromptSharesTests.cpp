// Each user's share of the prompt table: the owner's and root's reserved places that no other uid
// takes, the bounded share of every other uid, prompts of one user never joined by another's
// flows, the order the open prompts are listed in, and the exchange refusing only the user whose
// share is full, with a log line naming it.

#include <gtest/gtest.h>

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

// A flow of `uid` to its own port: every flow opens a question of its own.
FlowEvent asked(UID uid, std::uint16_t port) {
  FlowEvent event;
  event.id = Uuid::random();
  event.app = AppIdentity{std::nullopt, std::nullopt, "/usr/bin/curl", std::nullopt};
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

// The same question asked by two users is two prompts: another user's flows never join (and so
// never fill or get answered with) the owner's, and a snooze of one user's question is not the
// other's.
TEST(PromptShares, TheSameQuestionOfTwoUsersIsTwoPrompts) {
  Table table(8, 1);
  table.setShares(smallShares());
  const FlowEvent mine = asked(owner, 443), theirs = asked(alice, 443);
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
      "/usr/bin/curl|192.0.2.7|3|uid 2000)"));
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

}  // namespace
}  // namespace corvane
