// Open prompts: keys, joining, the limits, removal that keeps newer mappings, and matchers.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corvane/filter/PromptTable.hpp"

namespace corvane {
namespace {

FlowEvent flow(std::optional<std::string> signing, std::optional<std::string> team, std::string path,
               std::optional<std::string> host, std::string address, std::uint16_t port) {
  FlowEvent e;
  e.id = Uuid::random();
  e.app = AppIdentity{std::move(signing), std::move(team), std::move(path), std::nullopt};
  e.remote = RemoteEndpoint{std::move(address), port, std::move(host)};
  return e;
}

FlowEvent browserFlow(std::uint16_t port = 443) {
  return flow("com.example.browser", "TEAM123456", "/usr/bin/browser", "example.com", "93.184.216.34", port);
}

// A flow of program number `n` of its own: each asks a question with a prompt of its own (a program's
// other questions wait behind its open prompt).
FlowEvent programFlow(int n, std::uint16_t port = 443) {
  return flow("com.example.app" + std::to_string(n), "TEAM123456", "/usr/bin/app" + std::to_string(n), "example.com",
              "93.184.216.34", port);
}

PromptRequest requestFor(const FlowEvent& event) { return PromptRequest{Uuid::random(), event, Date{100}}; }

// Flows are plain numbers here; the table only stores and hands them back.
using Table = PromptTable<int>;

TEST(PromptKey, IsProgramHostAndPortJoinedByBars) {
  struct Case {
    FlowEvent event;
    std::string key;
  } cases[] = {
      {browserFlow(), "com.example.browser|TEAM123456|example.com|443"},
      {flow("com.example.tool", std::nullopt, "/bin/tool", "example.com", "1.2.3.4", 80),
       "com.example.tool||example.com|80"},
      {flow(std::nullopt, "TEAM123456", "/opt/App Dir/bin", "Example.COM", "1.2.3.4", 8080),
       "/opt/App Dir/bin|Example.COM|8080"},
      {flow(std::nullopt, std::nullopt, "/bin/x", std::nullopt, "2001:db8::1", 53), "/bin/x|2001:db8::1|53"},
      {flow("a|b", std::nullopt, "/x", "h", "", 0), "a|b||h|0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Table::key(c.event), c.key);
  // Known host name and bare address are different questions.
  FlowEvent named = browserFlow();
  FlowEvent bare = named;
  bare.remote.hostname.reset();
  EXPECT_NE(promptKey(named), promptKey(bare));
}

TEST(PromptTable, FlowsOfOneKeyJoinItsPromptInOrder) {
  Table table;
  const FlowEvent event = browserFlow();
  const std::string key = Table::key(event);
  const PromptRequest opener = requestFor(event);
  EXPECT_EQ(table.add(1, key, opener), PromptAddOutcome::opened);
  EXPECT_EQ(table.add(2, key, requestFor(event)), PromptAddOutcome::joined);
  EXPECT_EQ(table.add(3, key, requestFor(event)), PromptAddOutcome::joined);
  EXPECT_EQ(table.add(4, Table::key(programFlow(1, 80)), requestFor(programFlow(1, 80))), PromptAddOutcome::opened);
  EXPECT_EQ(table.count(), 2u);
  const Table::Entry* entry = table.entry(opener.id);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->flows, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(entry->key, key);
  EXPECT_EQ(entry->request.id, opener.id);  // the joiners' requests were discarded
  EXPECT_EQ(table.openPrompt(key), opener.id);
}

TEST(PromptTable, SixtyFifthFlowOfAPromptIsRefused) {
  Table table;
  const FlowEvent event = browserFlow();
  const std::string key = Table::key(event);
  const PromptRequest opener = requestFor(event);
  ASSERT_EQ(table.add(0, key, opener), PromptAddOutcome::opened);
  for (int i = 1; i < 64; ++i) ASSERT_EQ(table.add(i, key, requestFor(event)), PromptAddOutcome::joined) << i;
  EXPECT_EQ(table.add(64, key, requestFor(event)), PromptAddOutcome::full);
  const Table::Entry* entry = table.entry(opener.id);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->flows.size(), 64u);
  EXPECT_EQ(entry->flows.back(), 63);
  EXPECT_EQ(table.count(), 1u);
}

TEST(PromptTable, FullTableRefusesNewKeysButStillJoins) {
  Table table;
  std::vector<FlowEvent> events;
  for (std::uint16_t port = 1; port <= 256; ++port) {
    events.push_back(programFlow(port, port));
    ASSERT_EQ(table.add(port, Table::key(events.back()), requestFor(events.back())), PromptAddOutcome::opened);
  }
  const FlowEvent newcomer = programFlow(9999, 9999);
  EXPECT_EQ(table.add(0, Table::key(newcomer), requestFor(newcomer)), PromptAddOutcome::full);
  EXPECT_FALSE(table.openPrompt(Table::key(newcomer)));
  EXPECT_EQ(table.add(1000, Table::key(events[10]), requestFor(events[10])), PromptAddOutcome::joined);
  EXPECT_EQ(table.count(), 256u);
}

TEST(PromptTable, LimitsAreFixedAtCreation) {
  Table table(2, 1);
  EXPECT_EQ(table.maxPrompts(), 2);
  EXPECT_EQ(table.maxFlowsPerPrompt(), 1);
  const FlowEvent a = programFlow(1), b = programFlow(2), c = programFlow(3);
  EXPECT_EQ(table.add(1, Table::key(a), requestFor(a)), PromptAddOutcome::opened);
  EXPECT_EQ(table.add(2, Table::key(a), requestFor(a)), PromptAddOutcome::full);
  EXPECT_EQ(table.add(3, Table::key(b), requestFor(b)), PromptAddOutcome::opened);
  EXPECT_EQ(table.add(4, Table::key(c), requestFor(c)), PromptAddOutcome::full);
  EXPECT_EQ(Table().maxPrompts(), 256);
  EXPECT_EQ(Table().maxFlowsPerPrompt(), 64);
}

TEST(PromptTable, RefusedFlowStaysWithTheCaller) {
  PromptTable<std::unique_ptr<int>> table(1, 1);
  const FlowEvent event = browserFlow();
  const std::string key = Table::key(event);
  auto opener = std::make_unique<int>(1);
  ASSERT_EQ(table.add(std::move(opener), key, requestFor(event)), PromptAddOutcome::opened);
  auto refused = std::make_unique<int>(2);
  EXPECT_EQ(table.add(std::move(refused), key, requestFor(event)), PromptAddOutcome::full);
  ASSERT_NE(refused, nullptr);  // still the caller's, to deny
  EXPECT_EQ(*refused, 2);
}

TEST(PromptTable, RequestIdAlreadyOpenIsNotOverwritten) {
  Table table;
  const FlowEvent a = programFlow(1), b = programFlow(2);
  const PromptRequest request = requestFor(a);
  ASSERT_EQ(table.add(1, Table::key(a), request), PromptAddOutcome::opened);
  PromptRequest reused = requestFor(b);
  reused.id = request.id;
  EXPECT_EQ(table.add(2, Table::key(b), reused), PromptAddOutcome::full);
  EXPECT_EQ(table.entry(request.id)->flows, std::vector<int>{1});
}

TEST(PromptTable, RemoveHandsBackFlowsAndKeepsNewerMapping) {
  Table table;
  const FlowEvent event = browserFlow();
  const std::string key = Table::key(event);
  const PromptRequest older = requestFor(event);
  ASSERT_EQ(table.add(1, key, older), PromptAddOutcome::opened);
  ASSERT_EQ(table.add(2, key, requestFor(event)), PromptAddOutcome::joined);

  std::optional<Table::Entry> removed = table.remove(older.id);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->flows, (std::vector<int>{1, 2}));
  EXPECT_FALSE(table.openPrompt(key));
  EXPECT_FALSE(table.remove(older.id));
  EXPECT_FALSE(table.remove(Uuid::random()));

  // A new prompt for the key; removing the old id again must not unmap it.
  const PromptRequest newer = requestFor(event);
  ASSERT_EQ(table.add(3, key, newer), PromptAddOutcome::opened);
  EXPECT_FALSE(table.remove(older.id));
  EXPECT_EQ(table.openPrompt(key), newer.id);
  EXPECT_EQ(table.add(4, key, requestFor(event)), PromptAddOutcome::joined);
  EXPECT_EQ(table.entry(newer.id)->flows, (std::vector<int>{3, 4}));
}

TEST(PromptTable, RemoveAllMatchingUsesTheProgramOfTheOpeningFlow) {
  const FlowEvent signedTeam = flow("com.example.app", "TEAM1", "/a", "h", "", 1);
  const FlowEvent signedOtherTeam = flow("com.example.app", "TEAM2", "/b", "h", "", 2);
  const FlowEvent signedNoTeam = flow("com.example.app", std::nullopt, "/c", "h", "", 3);
  const FlowEvent helper = flow("com.example.app.helper", "TEAM1", "/d", "h", "", 4);
  const FlowEvent unsignedOne = flow(std::nullopt, std::nullopt, "/usr/bin/curl", "h", "", 5);
  const std::vector<FlowEvent> all{signedTeam, signedOtherTeam, signedNoTeam, helper, unsignedOne};

  struct Case {
    AppMatcher matcher;
    std::set<int> removedPorts;
  } cases[] = {
      {AppMatcher::signedBy("com.example.app", "TEAM1"), {1}},
      {AppMatcher::signedBy("com.example.app"), {1, 2, 3}},
      {AppMatcher::signedBy("Com.Example.App"), {}},
      {AppMatcher::signedPrefix("com.example.app"), {1, 2, 3, 4}},
      {AppMatcher::signedPrefix("com.example.app."), {4}},
      {AppMatcher::path("/usr/bin/curl"), {5}},
      {AppMatcher::path("/USR/bin/curl"), {}},
      {AppMatcher::any(), {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    Table table;
    for (const FlowEvent& e : all)
      ASSERT_EQ(table.add(e.remote.port, Table::key(e), requestFor(e)), PromptAddOutcome::opened);
    std::set<int> removed;
    for (const Table::Entry& entry : table.removeAll(c.matcher)) {
      removed.insert(entry.flows.front());
      EXPECT_FALSE(table.openPrompt(entry.key));
    }
    EXPECT_EQ(removed, c.removedPorts);
    EXPECT_EQ(table.count(), all.size() - c.removedPorts.size());
  }
}

TEST(PromptTable, RemoveAllEmptiesTheTableAndRequestsListEveryPrompt) {
  Table table;
  std::set<Uuid> ids;
  for (std::uint16_t port = 1; port <= 5; ++port) {
    const FlowEvent e = programFlow(port, port);
    const PromptRequest r = requestFor(e);
    ids.insert(r.id);
    ASSERT_EQ(table.add(port, Table::key(e), r), PromptAddOutcome::opened);
  }
  std::set<Uuid> listed;
  for (const PromptRequest& r : table.requests()) listed.insert(r.id);
  EXPECT_EQ(listed, ids);

  std::vector<Table::Entry> removed = table.removeAll();
  EXPECT_EQ(removed.size(), 5u);
  EXPECT_TRUE(table.isEmpty());
  EXPECT_TRUE(table.requests().empty());
  const FlowEvent again = programFlow(1, 1);
  EXPECT_EQ(table.add(9, Table::key(again), requestFor(again)), PromptAddOutcome::opened);
}

}  // namespace
}  // namespace corvane
