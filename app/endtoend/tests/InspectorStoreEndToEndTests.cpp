// The Inspector's session store against the real filter executable on the stand-in host, over the
// application's filter client: sessions recorded into the filter's log (through the stand-in's
// control socket, as the relays would) appear in the table and update, pause counts, clear hides,
// evictions count as missed only after the first page, the detail arrives with bodies, the root
// authority is created and trusted on scratch stores, and a filter killed and started again
// leaves the store unreachable and then reset to the new log.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "ApplicationFilter.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/FilterInspectorLink.hpp"
#include "corvane/app/filtercontrol/FilterInspectorSessionFeed.hpp"
#include "corvane/app/filtercontrol/FilterRulesLink.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/inspector/InspectorStore.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/linux/AtomicFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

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

// The system store's program as a stand-in: it writes the root the filter holds (as the store
// last received it) into the scratch bundle, as the real one reads it from the filter's record.
class StandInSystemStore final : public PrivilegedCommand {
 public:
  StandInSystemStore(fs::path folder, std::function<std::optional<std::vector<std::uint8_t>>()> root)
      : folder_(std::move(folder)), root_(std::move(root)) {}
  std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override {
    const auto der = root_();
    if (command.size() != 2 || command[1] != "install" || !der) return std::unexpected(PrivilegedCommandError{});
    const fs::path derFile = folder_ / "root.der";
    std::ofstream(derFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(der->data()), static_cast<std::streamsize>(der->size()));
    auto converted = Subprocess::run("/usr/bin/openssl", {"x509", "-inform", "DER", "-in", derFile.string(), "-out",
                                                          (folder_ / "ca-certificates.crt").string()});
    if (!converted || !converted->succeeded()) return std::unexpected(PrivilegedCommandError{});
    return {};
  }

 private:
  fs::path folder_;
  std::function<std::optional<std::vector<std::uint8_t>>()> root_;
};

class InspectorStoreEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    daemon = testing::startFilterForApplication(folder.path() / "filter");
    ASSERT_NE(daemon, nullptr);
    defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", clock);
    rules = std::make_unique<RulesClient>(scheduler, clock, defaults);
    client = std::make_unique<XPCClient>(XPCClient::Settings::fromEnvironment(std::nullopt), scheduler);
    rulesLink = std::make_shared<FilterRulesLink>(client.get(), rules.get(), defaults);
    rules->setLink(rulesLink);
    link = std::make_shared<FilterInspectorLink>(client.get(), rules.get(), rulesLink.get());
    auto feed = std::make_shared<FilterInspectorSessionFeed>(link.get(), scheduler);

    places.home = folder.path() / "home";
    places.bundle = folder.path() / "ca-certificates.crt";
    fs::create_directories(places.home);
    std::ofstream(places.bundle) << "";
    InspectorStore::Options options;
    options.feed = feed;
    options.mainThread = scheduler;
    options.trust = std::make_shared<CATrustInstaller>(
        std::make_shared<StandInSystemStore>(folder.path(),
                                             [this]() -> std::optional<std::vector<std::uint8_t>> {
                                               if (!store || !store->ca()) return std::nullopt;
                                               return store->ca()->certificate;
                                             }),
        places);
    store = std::make_unique<InspectorStore>(options);
    control = daemon->control();
    ASSERT_NE(control, nullptr) << daemon->log();
    client->start();
    ASSERT_TRUE(until([&] { return client->isConnected(); })) << daemon->log();
  }

  void TearDown() override {
    store.reset();
    client.reset();
  }

  void record(const std::vector<InspectorSession>& sessions) {
    auto reply = control->call("recordInspectorSessions:withReply:",
                               json::Value::array({json::writeRecords(sessions, json::DateForm::referenceSeconds)}));
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
  }

  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return testing::processEventsUntil(done, limit);
  }

  testing::TempFolder folder;
  std::unique_ptr<testing::FilterDaemon> daemon;
  std::unique_ptr<FilterHostControlClient> control;
  ClockPtr clock = std::make_shared<SystemClock>();
  SchedulerPtr scheduler = std::make_shared<MainThreadScheduler>();
  UserDefaultsPtr defaults;
  std::unique_ptr<RulesClient> rules;
  std::unique_ptr<XPCClient> client;
  std::shared_ptr<FilterRulesLink> rulesLink;
  std::shared_ptr<FilterInspectorLink> link;
  CATrustInstaller::Places places;
  std::unique_ptr<InspectorStore> store;
};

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
