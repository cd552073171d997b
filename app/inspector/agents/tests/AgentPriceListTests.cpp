// The model price list: the lookup of a reported model name, the signed download's checks, the
// cache record, the wording of its source and the built-in list compiled into the application.

#include <gtest/gtest.h>

#include "FeedSigning.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/agents/AgentPriceList.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane::agents {
namespace {

ModelPrice model(std::string id, double input = 1) { return {id, id, input, 2 * input, 0.5, 0.1, {}, true}; }

TEST(AgentPriceLookupTest, LongestFittingIdWins) {
  AgentPriceList list;
  list.models = {model("claude-opus-4", 15),
                 model("claude-opus-4-1", 16),
                 model("claude-sonnet-4", 3),
                 model("claude-sonnet-4-5", 3.5),
                 model("gpt-4o", 2.5),
                 model("gpt-4o-mini", 0.15),
                 model("gpt-4", 30),
                 model("gpt-4.1", 2),
                 model("o3", 2),
                 model("claude-3-5-haiku", 0.8),
                 model("dup", 1),
                 model("dup", 9)};
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"claude-opus-4-20250514", "claude-opus-4"},
      {"claude-opus-4-1-20250805", "claude-opus-4-1"},
      // A point release of a listed model is another model.
      {"claude-opus-4-2", std::nullopt},
      {"claude-sonnet-4-5-20250929", "claude-sonnet-4-5"},
      {"  Claude-Sonnet-4-5  ", "claude-sonnet-4-5"},
      {"anthropic/claude-sonnet-4", "claude-sonnet-4"},
      {"us.anthropic.claude-3-5-haiku-20241022-v1:0", "claude-3-5-haiku"},
      {"claude-3-5-haiku@20241022", "claude-3-5-haiku"},
      {"claude-sonnet-4[1m]", "claude-sonnet-4"},
      {"openai/gpt-4o-mini-2024-07-18", "gpt-4o-mini"},
      {"gpt-4o-2024-08-06", "gpt-4o"},
      {"gpt-4.1-mini", "gpt-4.1"},
      // ".5" is a version, ".x" is not.
      {"gpt-4.5-preview", std::nullopt},
      {"gpt-4.turbo", "gpt-4"},
      {"gpt-4o:latest", "gpt-4o"},
      {"gpt-4-turbo", "gpt-4"},
      {"o3", "o3"},
      {"o30", std::nullopt},
      {"", std::nullopt},
      {"llama-3", std::nullopt},
  };
  for (const auto& [name, id] : cases) {
    const auto found = list.price(name);
    EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt, id) << name;
  }
  // The earlier of two equal ids.
  ASSERT_TRUE(list.price("dup"));
  EXPECT_EQ(list.price("dup")->input, 1);
}

TEST(AgentPriceLookupTest, CallCostIsPerMillionTokensOfEachKind) {
  const ModelPrice price{"m", "M", 3, 15, 3.75, 0.3, {}, true};
  EXPECT_DOUBLE_EQ(callCost({1'000'000, 0, 0, 0}, price), 3);
  EXPECT_DOUBLE_EQ(callCost({1000, 2000, 4000, 8000}, price), (3000 + 30000 + 4000 * 0.3 + 8000 * 3.75) / 1e6);
}

struct SignedList : ::testing::Test {
  testing::FeedSigner signer;
  std::string key = signer.publicKey();

  static std::string payload(
      const std::string& extra,
      const std::string& models =
          R"([{"id":"claude-opus-4","name":"Claude Opus 4","input":15,"output":75,"cacheWrite":18.75,"cacheRead":1.5,"verified":true,"contextWindow":200000}])",
      const std::string& updated = "2026-12-01") {
    return R"({"updated":")" + updated + R"(","models":)" + models + extra + "}";
  }
  std::expected<AgentPriceList, AgentPriceListError> verify(const std::string& body) {
    return AgentPriceVerifier::verify(body, signer.sign(body), key);
  }
};

TEST_F(SignedList, AGoodListVerifiesWithItsSignatureInAnyWhiteSpace) {
  const std::string body = payload(R"(,"kind":"agent-prices","format":1,"note":"ignored")");
  for (const std::string& signature :
       {signer.sign(body), signer.sign(body) + "\n", "  " + signer.sign(body) + "\r\n"}) {
    const auto list = AgentPriceVerifier::verify(body, signature, key);
    ASSERT_TRUE(list) << text(list.error());
    EXPECT_EQ(list->updated, "2026-12-01");
    ASSERT_EQ(list->models.size(), 1U);
    EXPECT_EQ(list->models[0].output, 75);
    EXPECT_EQ(list->models[0].contextWindow, 200000);
    EXPECT_EQ(list->kind, "agent-prices");
    EXPECT_EQ(list->format, 1);
  }
}

TEST_F(SignedList, EachRuleGivesItsError) {
  const std::string good = payload(R"(,"kind":"agent-prices","format":1)");
  const testing::FeedSigner stranger;
  EXPECT_EQ(AgentPriceVerifier::verify(good, stranger.sign(good), key).error(), AgentPriceListError::badSignature);
  EXPECT_EQ(AgentPriceVerifier::verify(good, "not base64!", key).error(), AgentPriceListError::badSignature);
  EXPECT_EQ(AgentPriceVerifier::verify(good, signer.sign(good), "AAAA").error(), AgentPriceListError::badSignature);
  EXPECT_EQ(AgentPriceVerifier::verify(good, signer.sign(good), "").error(), AgentPriceListError::badSignature);
  // One byte changed after signing.
  std::string tampered = good;
  tampered[tampered.find("15")] = '1';
  tampered[tampered.find("15") + 1] = '0';
  EXPECT_EQ(AgentPriceVerifier::verify(tampered, signer.sign(good), key).error(), AgentPriceListError::badSignature);

  struct Case {
    std::string body;
    AgentPriceListError error;
  };
  const std::string model =
      R"({"id":"m","name":"M","input":1,"output":1,"cacheWrite":1,"cacheRead":1,"verified":false})";
  const std::vector<Case> cases = {
      {payload(R"(,"kind":"geoip","format":1)"), AgentPriceListError::wrongKind},
      {payload(R"(,"format":1)"), AgentPriceListError::wrongKind},
      {payload(R"(,"kind":7,"format":1)"), AgentPriceListError::wrongKind},
      {"[1,2]", AgentPriceListError::wrongKind},
      {"not json", AgentPriceListError::wrongKind},
      {payload(R"(,"kind":"agent-prices","format":2)"), AgentPriceListError::unsupportedFormat},
      {payload(R"(,"kind":"agent-prices")"), AgentPriceListError::unsupportedFormat},
      {payload(R"(,"kind":"agent-prices","format":1)", "[" + model + "]", "2026-1-01"), AgentPriceListError::invalid},
      {payload(R"(,"kind":"agent-prices","format":1)", "[]"), AgentPriceListError::invalid},
      {payload(R"(,"kind":"agent-prices","format":1)",
               R"([{"id":"m","name":"M","input":1,"output":1,"cacheWrite":1,"cacheRead":-0.1,"verified":true}])"),
       AgentPriceListError::invalid},
      {payload(R"(,"kind":"agent-prices","format":1)",
               R"([{"id":"","name":"M","input":1,"output":1,"cacheWrite":1,"cacheRead":1,"verified":true}])"),
       AgentPriceListError::invalid},
      {payload(R"(,"kind":"agent-prices","format":1)",
               R"([{"id":"m","name":"M","input":"1","output":1,"cacheWrite":1,"cacheRead":1,"verified":true}])"),
       AgentPriceListError::invalid},
      {payload(R"(,"kind":"agent-prices","format":1)",
               R"([{"id":"m","name":"M","input":1,"output":1,"cacheWrite":1,"cacheRead":1}])"),
       AgentPriceListError::invalid},
      {R"({"kind":"agent-prices","format":1,"models":[]})", AgentPriceListError::invalid},
  };
  for (const Case& c : cases) {
    const auto result = verify(c.body);
    ASSERT_FALSE(result) << c.body;
    EXPECT_EQ(result.error(), c.error) << c.body;
  }
  // A price of 0 is a price.
  const auto free =
      verify(payload(R"(,"kind":"agent-prices","format":1)",
                     R"([{"id":"m","name":"M","input":0,"output":0,"cacheWrite":0,"cacheRead":0,"verified":true}])"));
  EXPECT_TRUE(free);
}

TEST(AgentPriceCacheTest, SavedAtomicallyAndReadBack) {
  testing::TempFolder temp;
  const std::filesystem::path folder = temp.path() / "deep" / "prices";
  AgentPriceCache cache{std::string("{\"bytes\":\"\x01\xff\"}", 14), "c2ln\n", "\"abc\"", std::nullopt};
  ASSERT_TRUE(cache.save(folder));
  EXPECT_EQ(AgentPriceCache::load(folder), cache);
  const std::string stored = *readFile(folder / "agent-prices.json");
  EXPECT_EQ(stored.find("lastModified"), std::string::npos);
  EXPECT_EQ(stored.find('\n'), std::string::npos);
  cache.lastModified = "Tue, 01 Dec 2026 00:00:00 GMT";
  ASSERT_TRUE(cache.save(folder));
  EXPECT_EQ(AgentPriceCache::load(folder), cache);
  // "payload" and "signature" are required.
  EXPECT_FALSE(AgentPriceCache::decode(R"({"payload":"e30="})"));
  EXPECT_FALSE(AgentPriceCache::decode(R"({"signature":"x"})"));
  EXPECT_FALSE(AgentPriceCache::decode(R"({"payload":"%%%","signature":"x"})"));
  EXPECT_FALSE(AgentPriceCache::load(temp.path() / "nowhere"));
}

TEST(AgentPriceSourceTest, WordingBySource) {
  AgentPrices prices;
  EXPECT_EQ(prices.sourceText(), "No price list");
  prices.list.updated = "2026-12-01";
  EXPECT_EQ(prices.sourceText(), "Prices from the list bundled with Corvane, updated 2026-12-01");
  prices.source = AgentPriceSource::downloaded;
  EXPECT_EQ(prices.sourceText(), "Prices from the Corvane price list, downloaded, updated 2026-12-01");
}

TEST(AgentPriceBuiltInTest, TheCompiledListPricesTheCurrentModels) {
  const AgentPriceList& list = AgentPriceList::builtIn();
  ASSERT_FALSE(list.updated.empty());
  ASSERT_FALSE(list.models.empty());
  // The same checks as a download's, but for the signature.
  for (const ModelPrice& price : list.models) {
    EXPECT_FALSE(price.id.empty());
    EXPECT_GE(price.input, 0) << price.id;
    EXPECT_GE(price.output, price.input) << price.id;
  }
  for (const char* name : {"claude-sonnet-4-5-20250929", "claude-opus-4-1-20250805", "claude-3-5-haiku-20241022",
                           "gpt-4o-2024-08-06", "gpt-4o-mini", "gpt-4.1"}) {
    EXPECT_TRUE(list.price(name)) << name;
  }
  EXPECT_EQ(AgentPriceList::decode(list.encode()), list);
  // The analysis prices a dated model name as the views do, not by its exact id only.
  const std::optional<corvane::ModelPrice> dated = list.analysisPrice("claude-sonnet-4-5-20250929");
  const std::optional<ModelPrice> shown = list.price("claude-sonnet-4-5-20250929");
  ASSERT_TRUE(dated);
  ASSERT_TRUE(shown);
  EXPECT_EQ(dated->input, shown->input);
  EXPECT_EQ(dated->output, shown->output);
  EXPECT_EQ(dated->cacheWrite, shown->cacheWrite);
  EXPECT_EQ(dated->cacheRead, shown->cacheRead);
  EXPECT_FALSE(list.analysisPrice("no-such-model"));
}

}  // namespace
}  // namespace corvane::agents
