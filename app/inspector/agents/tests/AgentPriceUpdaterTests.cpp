// The price updater: which list is in force at start, the daily check over the primary and the
// fallback address with its conditional headers, what a check changes and stores, when a check is
// due, and switching the check on and off. Downloads are answered by a table of responses.

#include <gtest/gtest.h>

#include <map>

#include "FeedSigning.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/agents/AgentPriceUpdater.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/DecimalPointFormat.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane::agents {
namespace {

constexpr const char* primary = "https://prices.example/corvane/prices/";
constexpr const char* fallback = "https://fallback.example/corvane/prices/";

std::string listBody(const std::string& updated, double input = 3) {
  // JSON's full stop whatever the locale the tests run under.
  char price[32];
  formatWithDecimalPoint(price, sizeof price, "%g", input);
  return R"({"kind":"agent-prices","format":1,"updated":")" + updated +
         R"(","models":[{"id":"claude-sonnet-4","name":"Claude Sonnet 4","input":)" + std::string(price) +
         R"(,"output":15,"cacheWrite":3.75,"cacheRead":0.3,"verified":true}]})";
}

AgentPriceList bundledList(const std::string& updated) {
  return {updated, {{"claude-sonnet-4", "Claude Sonnet 4", 3, 15, 3.75, 0.3, {}, true}}, {}, {}};
}

struct Server {
  std::map<std::string, PriceFetchResponse> answers;
  std::vector<PriceFetchRequest> asked;

  PriceFetch fetch() {
    return [this](const PriceFetchRequest& request) {
      asked.push_back(request);
      const auto found = answers.find(request.url);
      return found == answers.end() ? PriceFetchResponse{true, 0, {}, {}, {}} : found->second;
    };
  }
  void serve(const std::string& base, const std::string& body, const testing::FeedSigner& signer,
             std::optional<std::string> etag = {}) {
    answers[base + "agent-prices.json"] = {false, 200, body, std::move(etag), "Mon, 30 Nov 2026 00:00:00 GMT"};
    answers[base + "agent-prices.json.sig"] = {false, 200, signer.sign(body) + "\n", {}, {}};
  }
};

struct PriceUpdaterTest : ::testing::Test {
  testing::TempFolder temp;
  testing::FeedSigner signer;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));
  std::shared_ptr<ManualScheduler> main = std::make_shared<ManualScheduler>(clock);
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(temp.path() / "defaults.json", clock);
  Server server;
  std::filesystem::path folder = temp.path() / "prices";

  AgentPriceUpdater::Parts parts(std::optional<std::string> key, std::string bundled = "2026-11-01") {
    AgentPriceUpdater::Parts out;
    out.settings.hosts = {primary, fallback};
    out.settings.publicKey = std::move(key);
    out.settings.directory = folder;
    out.bundled = bundledList(bundled);
    out.defaults = defaults;
    out.clock = clock;
    out.mainThread = main;
    out.fetch = server.fetch();
    out.background = [](std::function<void()> work) { work(); };
    return out;
  }
  void cacheList(const std::string& updated, const testing::FeedSigner& by) {
    const std::string body = listBody(updated, 4);
    ASSERT_TRUE((AgentPriceCache{body, by.sign(body), "\"v1\"", "Sun, 29 Nov 2026 00:00:00 GMT"}.save(folder)));
  }
};

TEST_F(PriceUpdaterTest, AtStartTheCacheWinsOnlyWhenItVerifiesAndIsNewer) {
  struct Case {
    const char* name;
    std::optional<std::string> cached;  // the cached list's date; none: no cache
    bool withKey;
    bool signedByStranger;
    AgentPriceSource source;
  };
  const std::vector<Case> cases = {
      {"no cache", std::nullopt, true, false, AgentPriceSource::bundled},
      {"one day newer", "2026-11-02", true, false, AgentPriceSource::downloaded},
      {"same day", "2026-11-01", true, false, AgentPriceSource::bundled},
      {"older", "2026-10-01", true, false, AgentPriceSource::bundled},
      {"no public key", "2026-12-01", false, false, AgentPriceSource::bundled},
      {"another signer", "2026-12-01", true, true, AgentPriceSource::bundled},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(folder);
    const testing::FeedSigner stranger;
    if (c.cached) cacheList(*c.cached, c.signedByStranger ? stranger : signer);
    AgentPriceUpdater updater(parts(c.withKey ? std::optional(signer.publicKey()) : std::nullopt));
    EXPECT_EQ(updater.current().source, c.source) << c.name;
    EXPECT_EQ(updater.current().list.updated, c.source == AgentPriceSource::downloaded ? *c.cached : "2026-11-01")
        << c.name;
    EXPECT_FALSE(updater.isActive());
    // The file is left as it was whatever was chosen.
    EXPECT_EQ(std::filesystem::exists(folder / "agent-prices.json"), c.cached.has_value()) << c.name;
  }
}

TEST_F(PriceUpdaterTest, WithoutAPublicKeyNothingIsAskedNorStored) {
  AgentPriceUpdater updater(parts(std::nullopt));
  EXPECT_FALSE(updater.check(clock->now()));
  updater.setActive(true);
  main->runPending();
  EXPECT_TRUE(server.asked.empty());
  EXPECT_FALSE(defaults->contains(AgentPriceUpdater::lastCheckKey));
  EXPECT_EQ(updater.current().source, AgentPriceSource::bundled);
}

TEST_F(PriceUpdaterTest, AKeyNotShippedIsSaidOnceAtInfoLevelAndOnThePriceLine) {
  ScopedLogCapture log;
  ::setenv("CORVANE_AGENT_PRICES_KEY_FILE", (temp.path() / "none.pub").c_str(), 1);
  const AgentPriceUpdaterSettings first = AgentPriceUpdaterSettings::installed();
  const AgentPriceUpdaterSettings second = AgentPriceUpdaterSettings::installed();
  ::unsetenv("CORVANE_AGENT_PRICES_KEY_FILE");
  EXPECT_FALSE(first.publicKey);
  EXPECT_EQ(second.missingKey, AgentPriceUpdates::noKeyShipped);
  const std::vector<LogLine> lines = log.sink().lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::info);
  EXPECT_NE(lines[0].message.find("none.pub"), std::string::npos) << lines[0].message;

  AgentPriceUpdater::Parts noKey = parts(std::nullopt);
  noKey.settings.missingKey = first.missingKey;
  const AgentPriceUpdater updater(std::move(noKey));
  EXPECT_EQ(updater.current().updates, AgentPriceUpdates::noKeyShipped);
  EXPECT_EQ(updater.current().sourceText(),
            "Prices from the list bundled with Corvane, updated 2026-11-01; not updated: this copy has no "
            "price-list key");
  const AgentPriceUpdater keyed(parts(signer.publicKey()));
  EXPECT_EQ(keyed.current().sourceText(), "Prices from the list bundled with Corvane, updated 2026-11-01");
}

TEST_F(PriceUpdaterTest, AnUnreadableKeyIsAnErrorAndSaidOnThePriceLine) {
  // A folder where the key should be: there, but not a key.
  std::filesystem::create_directories(temp.path() / "key.pub");
  AgentPriceUpdaterSettings settings;
  ::setenv("CORVANE_AGENT_PRICES_KEY_FILE", (temp.path() / "key.pub").c_str(), 1);
  settings = AgentPriceUpdaterSettings::installed();
  ::unsetenv("CORVANE_AGENT_PRICES_KEY_FILE");
  EXPECT_FALSE(settings.publicKey);
  EXPECT_EQ(settings.missingKey, AgentPriceUpdates::keyUnreadable);
  AgentPriceUpdater::Parts unreadable = parts(std::nullopt);
  unreadable.settings.missingKey = settings.missingKey;
  const AgentPriceUpdater updater(std::move(unreadable));
  EXPECT_EQ(updater.current().sourceText(),
            "Prices from the list bundled with Corvane, updated 2026-11-01; not updated: the price-list key "
            "could not be read");
}

TEST_F(PriceUpdaterTest, ANewerVerifiedListIsStoredAndPutInForce) {
  AgentPriceUpdater updater(parts(signer.publicKey()));
  server.serve(primary, listBody("2026-12-01", 2.5), signer, "\"v2\"");
  ASSERT_TRUE(updater.check(clock->now()));
  EXPECT_TRUE(updater.isChecking());
  main->runPending();
  EXPECT_FALSE(updater.isChecking());
  EXPECT_EQ(updater.current().source, AgentPriceSource::downloaded);
  EXPECT_EQ(updater.current().list.updated, "2026-12-01");
  EXPECT_EQ(updater.current().list.price("claude-sonnet-4-20250514")->input, 2.5);
  // The list request of a bundled list carries no conditional header.
  ASSERT_EQ(server.asked.size(), 2U);
  EXPECT_FALSE(server.asked[0].ifNoneMatch);
  EXPECT_FALSE(server.asked[0].ifModifiedSince);
  const auto cache = AgentPriceCache::load(folder);
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->payload, listBody("2026-12-01", 2.5));
  EXPECT_EQ(cache->etag, "\"v2\"");
  // The next launch starts with it.
  AgentPriceUpdater next(parts(signer.publicKey()));
  EXPECT_EQ(next.current(), updater.current());
  EXPECT_EQ(defaults->doubleValue(AgentPriceUpdater::lastCheckKey), clock->now().sinceReference);
}

TEST_F(PriceUpdaterTest, TheHostsAreAskedInOrderUntilOneAnswers) {
  struct Case {
    const char* name;
    PriceFetchResponse primaryList;
    bool primarySigned;
    std::vector<std::string> asked;
    AgentPriceSource source;
  };
  const std::string base = primary;
  const std::string other = fallback;
  const std::vector<Case> cases = {
      {"304 ends the check", {false, 304, {}, {}, {}}, false, {base + "agent-prices.json"}, AgentPriceSource::bundled},
      {"500 goes to the fallback",
       {false, 500, {}, {}, {}},
       false,
       {base + "agent-prices.json", other + "agent-prices.json", other + "agent-prices.json.sig"},
       AgentPriceSource::downloaded},
      {"no answer goes to the fallback",
       {true, 0, {}, {}, {}},
       false,
       {base + "agent-prices.json", other + "agent-prices.json", other + "agent-prices.json.sig"},
       AgentPriceSource::downloaded},
      {"a bad signature goes to the fallback",
       {false, 200, listBody("2026-12-05"), {}, {}},
       false,
       {base + "agent-prices.json", base + "agent-prices.json.sig", other + "agent-prices.json",
        other + "agent-prices.json.sig"},
       AgentPriceSource::downloaded},
  };
  for (const Case& c : cases) {
    server = Server{};
    server.serve(other, listBody("2026-12-02"), signer);
    server.answers[base + "agent-prices.json"] = c.primaryList;
    server.answers[base + "agent-prices.json.sig"] = {
        false, 200, testing::FeedSigner().sign(c.primaryList.body), {}, {}};
    const auto result = checkPriceHosts({primary, "not a url", fallback}, signer.publicKey(), std::nullopt,
                                        "2026-11-01", server.fetch());
    std::vector<std::string> urls;
    for (const auto& request : server.asked) urls.push_back(request.url);
    EXPECT_EQ(urls, c.asked) << c.name;
    EXPECT_EQ(result.kind == PriceCheckResult::Kind::newer, c.source == AgentPriceSource::downloaded) << c.name;
  }
}

TEST_F(PriceUpdaterTest, AListDatedAsTheOneInForceChangesNothing) {
  cacheList("2026-11-20", signer);
  AgentPriceUpdater updater(parts(signer.publicKey()));
  ASSERT_EQ(updater.current().source, AgentPriceSource::downloaded);
  const std::string before = *readFile(folder / "agent-prices.json");
  server.serve(primary, listBody("2026-11-20", 9), signer, "\"v9\"");
  ASSERT_TRUE(updater.check(clock->now()));
  main->runPending();
  // A downloaded list in force sends its stored validators.
  ASSERT_FALSE(server.asked.empty());
  EXPECT_EQ(server.asked[0].ifNoneMatch, "\"v1\"");
  EXPECT_EQ(server.asked[0].ifModifiedSince, "Sun, 29 Nov 2026 00:00:00 GMT");
  EXPECT_EQ(updater.current().list.price("claude-sonnet-4")->input, 4);
  EXPECT_EQ(*readFile(folder / "agent-prices.json"), before);
}

TEST_F(PriceUpdaterTest, ACheckIsDueOncePerDay) {
  AgentPriceUpdater updater(parts(signer.publicKey()));
  const Date now = clock->now();
  struct Case {
    const char* name;
    std::optional<json::Value> stored;
    bool due;
  };
  const std::vector<Case> cases = {
      {"never checked", std::nullopt, true},
      {"stored as text", json::Value("2026-12-01"), true},
      {"two days in the future", json::date(now + 2 * 86400, json::DateForm::referenceSeconds), true},
      {"23 hours old", json::date(now - 23 * 3600, json::DateForm::referenceSeconds), false},
      {"exactly a day old", json::date(now - 86400, json::DateForm::referenceSeconds), true},
      {"an hour in the future", json::date(now + 3600, json::DateForm::referenceSeconds), false},
  };
  for (const Case& c : cases) {
    if (c.stored) {
      ASSERT_TRUE(defaults->setValue(AgentPriceUpdater::lastCheckKey, *c.stored));
    } else {
      ASSERT_TRUE(defaults->remove(AgentPriceUpdater::lastCheckKey));
    }
    EXPECT_EQ(updater.isDue(now), c.due) << c.name;
  }
}

TEST_F(PriceUpdaterTest, SwitchingOnChecksWhenDueAndOffAndOnTheSameDayDoesNot) {
  AgentPriceUpdater updater(parts(signer.publicKey()));
  server.serve(primary, listBody("2026-12-01"), signer);
  updater.setActive(true);
  updater.setActive(true);
  EXPECT_TRUE(updater.isActive());
  main->runPending();
  main->runPending();
  EXPECT_EQ(server.asked.size(), 2U);
  EXPECT_EQ(updater.current().source, AgentPriceSource::downloaded);
  updater.setActive(false);
  EXPECT_EQ(main->activeTimers(), 0U);
  updater.setActive(true);
  main->runPending();
  EXPECT_EQ(server.asked.size(), 2U);
  // An hour later it looks again, and a day later it asks again.
  clock->setNow(clock->now() + 86400);
  main->advance(std::chrono::seconds(3600));
  main->runPending();
  EXPECT_EQ(server.asked.size(), 4U);
}

TEST_F(PriceUpdaterTest, SwitchingOffEndsTheCheckUnderWayAndDropsItsAnswer) {
  std::vector<std::function<void()>> held;
  AgentPriceUpdater::Parts made = parts(signer.publicKey());
  made.background = [&held](std::function<void()> work) { held.push_back(std::move(work)); };
  std::vector<bool> stopped;
  made.fetch = [this, &stopped](const PriceFetchRequest& request) {
    stopped.push_back(request.stop && request.stop->load());
    return server.fetch()(request);
  };
  AgentPriceUpdater updater(std::move(made));
  server.serve(primary, listBody("2026-12-01"), signer);
  updater.setActive(true);
  main->runPending();
  ASSERT_EQ(held.size(), 1U);
  EXPECT_TRUE(updater.isChecking());
  updater.setActive(false);
  EXPECT_FALSE(updater.isChecking());
  // The download, had it started, is told to stop; its answer changes nothing.
  held[0]();
  main->runPending();
  EXPECT_TRUE(stopped.empty());
  EXPECT_EQ(updater.current().source, AgentPriceSource::bundled);
  EXPECT_FALSE(AgentPriceCache::load(folder));
  // The next check of the day runs on its own.
  ASSERT_TRUE(updater.check(clock->now()));
  held[1]();
  main->runPending();
  EXPECT_EQ(stopped, (std::vector<bool>{false, false}));
  EXPECT_EQ(updater.current().source, AgentPriceSource::downloaded);
}

}  // namespace
}  // namespace corvane::agents
