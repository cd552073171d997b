// The price list fetched for real: HTTPS servers on loopback with a test authority of their own,
// the updater's daily check through the project's HTTPS client: a verified list cached and chosen
// at the next start, a real 304 for the cached ETag, the fallback after a 500, a bad signature, a
// body stopped past its limit while it streams, and no request at all without a public key.

#include <gtest/gtest.h>

#include "FeedSigning.hpp"
#include "TempFolder.hpp"
#include "TestAuthority.hpp"
#include "corvane/app/inspector/agents/AgentPriceUpdater.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

namespace corvane::agents {
namespace {

using corvane::testing::LoopbackHttpServer;

std::string listBody(const std::string& updated) {
  return R"({"kind":"agent-prices","format":1,"updated":")" + updated +
         R"(","models":[{"id":"claude-sonnet-4","name":"Claude Sonnet 4","input":3,"output":15,)"
         R"("cacheWrite":3.75,"cacheRead":0.3,"verified":true}]})";
}

struct PriceDownloadTest : ::testing::Test {
  corvane::testing::TempFolder temp;
  corvane::testing::TestAuthority authority{temp.path() / "authority"};
  LoopbackHttpServer primary{authority.leaf.string(), authority.key.string()};
  LoopbackHttpServer fallback{authority.leaf.string(), authority.key.string()};
  corvane::testing::FeedSigner signer;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(temp.path() / "defaults.json", clock);
  std::filesystem::path folder = temp.path() / "prices";
  const std::string path = "/corvane/prices/";

  void serve(LoopbackHttpServer& server, const std::string& body, const std::string& signature,
             const std::string& etag = "\"v1\"") {
    server.set(path + "agent-prices.json", {body, 200, 0, "Last-Modified: Tue, 01 Dec 2026 08:00:00 GMT\r\n", etag});
    server.set(path + "agent-prices.json.sig", {signature + "\n"});
  }
  AgentPriceUpdater::Parts parts(std::optional<std::string> key) {
    AgentPriceUpdater::Parts out;
    out.settings.hosts = {primary.url(path), fallback.url(path)};
    out.settings.publicKey = std::move(key);
    out.settings.directory = folder;
    out.settings.certificateAuthorities = authority.ca;
    out.bundled = {"2026-11-01", {{"claude-sonnet-4", "Claude Sonnet 4", 3, 15, 3.75, 0.3, {}, true}}, {}, {}};
    out.defaults = defaults;
    out.clock = clock;
    // The check runs on the test's thread and answers at once.
    out.background = [](std::function<void()> work) { work(); };
    return out;
  }
  // One check now; what is in force after it.
  AgentPrices checked(AgentPriceUpdater& updater) {
    EXPECT_TRUE(updater.check(clock->now()));
    return updater.current();
  }
};

TEST_F(PriceDownloadTest, AVerifiedListIsCachedChosenAtTheNextStartAndThenANotModified) {
  const std::string body = listBody("2026-12-01");
  serve(primary, body, signer.sign(body));
  {
    AgentPriceUpdater updater(parts(signer.publicKey()));
    EXPECT_EQ(updater.current().source, AgentPriceSource::bundled);
    const AgentPrices prices = checked(updater);
    EXPECT_EQ(prices.source, AgentPriceSource::downloaded);
    EXPECT_EQ(prices.list.updated, "2026-12-01");
    // The first check knew no tag and asked without one.
    EXPECT_EQ(primary.lastRequest(path + "agent-prices.json").find("If-None-Match"), std::string::npos);
  }
  const auto cache = AgentPriceCache::load(folder);
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->payload, body);
  EXPECT_EQ(cache->etag, "\"v1\"");
  EXPECT_EQ(cache->lastModified, "Tue, 01 Dec 2026 08:00:00 GMT");

  // The next start chooses the cached list, and its check is answered 304 for the cached tag.
  AgentPriceUpdater again(parts(signer.publicKey()));
  EXPECT_EQ(again.current().source, AgentPriceSource::downloaded);
  EXPECT_EQ(checked(again).list.updated, "2026-12-01");
  const std::string asked = primary.lastRequest(path + "agent-prices.json");
  EXPECT_NE(asked.find("\r\nIf-None-Match: \"v1\""), std::string::npos) << asked;
  EXPECT_NE(asked.find("\r\nIf-Modified-Since: Tue, 01 Dec 2026 08:00:00 GMT"), std::string::npos) << asked;
  // Not modified: neither the signature nor the fallback was asked.
  EXPECT_EQ(primary.requests(path + "agent-prices.json.sig"), 1);
  EXPECT_EQ(fallback.requests(path + "agent-prices.json"), 0);
}

TEST_F(PriceDownloadTest, AServerErrorGoesOnToTheFallback) {
  const std::string body = listBody("2026-12-02");
  primary.set(path + "agent-prices.json", {"", 500});
  serve(fallback, body, signer.sign(body));
  AgentPriceUpdater updater(parts(signer.publicKey()));
  EXPECT_EQ(checked(updater).list.updated, "2026-12-02");
  EXPECT_EQ(primary.requests(path + "agent-prices.json"), 1);
  EXPECT_EQ(primary.requests(path + "agent-prices.json.sig"), 0);
}

TEST_F(PriceDownloadTest, ABadSignatureOrAnOversizedBodyChangesNothing) {
  const corvane::testing::FeedSigner stranger;
  struct Case {
    const char* what;
    std::string body;
    std::string signature;
  };
  const std::string good = listBody("2026-12-03");
  // A valid list padded with blanks past 1 MiB, and a signature file past 4 KiB.
  const std::string huge = good + std::string(2 * 1024 * 1024, ' ');
  const std::vector<Case> cases = {
      {"signed by another key", good, stranger.sign(good)},
      {"a list of 2 MiB", huge, signer.sign(huge)},
      {"a signature of 5 KiB", good, signer.sign(good) + std::string(5000, ' ')},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(folder);
    serve(primary, c.body, c.signature);
    AgentPriceUpdater updater(parts(signer.publicKey()));
    EXPECT_EQ(checked(updater).source, AgentPriceSource::bundled) << c.what;
    EXPECT_FALSE(std::filesystem::exists(folder / "agent-prices.json")) << c.what;
  }
  // The limits hold while the body streams: the fetch itself fails on the large list.
  serve(primary, huge, signer.sign(huge));
  const PriceFetchResponse stopped = httpsPriceFetch(authority.ca)({primary.url(path + "agent-prices.json")});
  EXPECT_TRUE(stopped.failed);
  serve(primary, good, signer.sign(good));
  const PriceFetchResponse fine = httpsPriceFetch(authority.ca)({primary.url(path + "agent-prices.json")});
  EXPECT_FALSE(fine.failed);
  EXPECT_EQ(fine.body, good);
}

TEST_F(PriceDownloadTest, WithoutAPublicKeyNothingIsAsked) {
  const std::string body = listBody("2026-12-04");
  serve(primary, body, signer.sign(body));
  AgentPriceUpdater updater(parts(std::nullopt));
  EXPECT_FALSE(updater.check(clock->now()));
  updater.setActive(true);
  EXPECT_EQ(primary.requests(path + "agent-prices.json"), 0);
  EXPECT_EQ(fallback.requests(path + "agent-prices.json"), 0);
  EXPECT_EQ(updater.current().source, AgentPriceSource::bundled);
}

}  // namespace
}  // namespace corvane::agents
