// The Inspector's session store against the real filter executable on the stand-in host, over the
// application's filter client: sessions recorded into the filter's log (through the stand-in's
// control socket, as the relays would) appear in the table and update, pause counts, clear hides,
// evictions count as missed only after the first page, the detail arrives with bodies, the root
// authority is created and trusted on scratch stores, and a filter killed and started again
// leaves the store unreachable and then reset to the new log.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "InspectorEndToEnd.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

InspectorSession recorded(std::uint32_t n, SessionPhase phase = SessionPhase::complete) {
  InspectorSession s;
  s.id = Uuid::random();
  s.started = Date::fromUnix(1767225600 + n);
  s.app.signingIdentifier = "com.example.fetcher";
  s.app.path = "/usr/bin/fetcher";
  s.pid = 4242;
  s.remote = {"192.0.2.7", 443, "api.example.com"};
  s.serverName = "api.example.com";
  s.phase = phase;
  s.request = HTTPRequestRecord{"POST",
                                "/items/" + std::to_string(n),
                                "HTTP/1.1",
                                {{"Host", "api.example.com"}},
                                CapturedBody{5, "text/plain", {'h', 'e', 'l', 'l', 'o'}}};
  return s;
}

using InspectorStoreEndToEnd = testing::InspectorStandInEndToEndTest;

TEST_F(InspectorStoreEndToEnd, RowsUpdatePauseClearMissedAndDetailFromTheFiltersLog) {
  // 1005 sessions before the first viewer: the log dropped five, which is not counted as missed.
  std::vector<InspectorSession> early;
  for (std::uint32_t n = 0; n < 1005; ++n) early.push_back(recorded(n, SessionPhase::open));
  record(early);
  store->startViewing();
  ASSERT_TRUE(until([&] { return store->rows().size() == 1000; })) << store->rows().size();
  EXPECT_FALSE(store->missedSome());
  EXPECT_EQ(store->rows().front().id, early[5].id);

  // An update replaces its row.
  InspectorSession updated = early[10];
  updated.phase = SessionPhase::complete;
  updated.response = HTTPResponseRecord{201, "Created", {}, CapturedBody{2, "application/json", {'{', '}'}}};
  record({updated});
  ASSERT_TRUE(until([&] {
    const auto row = store->rowIndex(updated.id);
    return row && store->rows()[*row].phase == SessionPhase::complete;
  }));
  EXPECT_EQ(store->rows().size(), 1000u);

  // The detail arrives whole, with its bodies; the table copy stays without them.
  store->loadDetail(updated.id);
  ASSERT_TRUE(until([&] { return store->detailed().contains(updated.id); }));
  EXPECT_EQ(store->detailed().at(updated.id).request->body.data.size(), 5u);
  EXPECT_EQ(store->detailed().at(updated.id).response->body.data.size(), 2u);
  EXPECT_TRUE(store->session(updated.id)->request->body.data.empty());
  EXPECT_FALSE(store->loadingDetail());

  // Paused: new sessions are counted, the table stays.
  store->setPaused(true);
  record({recorded(2000), recorded(2001)});
  ASSERT_TRUE(until([&] { return store->pendingWhilePaused() == 2; }));
  EXPECT_EQ(store->rows().size(), 1000u);
  store->setPaused(false);
  EXPECT_EQ(store->rows().size(), 1002u) << "the store keeps what the log has dropped since";
  EXPECT_EQ(store->rows().back().request->path, "/items/2001");

  // Cleared: the old ones do not come back when updated, a new one shows.
  store->clear();
  InspectorSession again = early[20];
  again.phase = SessionPhase::failed;
  const InspectorSession fresh = recorded(3000);
  record({again, fresh});
  ASSERT_TRUE(until([&] { return store->rows().size() == 1; }));
  EXPECT_EQ(store->rows().front().id, fresh.id);

  // More new sessions at once than the log keeps: those dropped before a page reached them are
  // missed.
  std::vector<InspectorSession> flood;
  for (std::uint32_t n = 4000; n < 5200; ++n) flood.push_back(recorded(n));
  record(flood);
  ASSERT_TRUE(until([&] { return store->missedSome(); }));
  ASSERT_TRUE(until([&] { return !store->rows().empty() && store->rows().back().id == flood.back().id; }));
  store->stopViewing();
}

TEST_F(InspectorStoreEndToEnd, TheRootIsCreatedAndTrustedAndAKilledFilterIsUnreachableThenResetOnItsReturn) {
  store->startViewing();
  ASSERT_TRUE(until([&] { return store->ca().has_value(); })) << daemon->log();
  EXPECT_FALSE(store->ca()->isTrusted.value_or(true));

  store->createCA();
  ASSERT_TRUE(until([&] { return !store->caBusy(); }, 60s));
  EXPECT_EQ(store->caError(), std::nullopt);
  ASSERT_TRUE(store->ca());
  EXPECT_TRUE(InspectorStore::isUsable(*store->ca()));
  EXPECT_EQ(store->ca()->isTrusted, true);

  record({recorded(1), recorded(2)});
  ASSERT_TRUE(until([&] { return store->rows().size() == 2; }));

  daemon->kill();
  ASSERT_TRUE(until([&] { return !store->isReachable(); }, 30s));
  EXPECT_EQ(store->rows().size(), 2u) << "the table stays while the filter is away";

  daemon->start();
  ASSERT_TRUE(daemon->waitForService()) << daemon->log();
  control = daemon->control();
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(until([&] { return store->isReachable(); }, 40s)) << daemon->log();
  ASSERT_TRUE(until([&] { return store->rows().empty(); }));
  const InspectorSession afterRestart = recorded(3);
  record({afterRestart});
  ASSERT_TRUE(until([&] { return store->rows().size() == 1; }));
  EXPECT_EQ(store->rows().front().id, afterRestart.id);
  EXPECT_FALSE(store->missedSome());
  store->stopViewing();
}

}  // namespace
}  // namespace corvane
