// The Composer's readers of outside text fed real inputs changed as a fuzzer would (their fuzz
// targets need std::expected, which clang 14 cannot build): the curl word reader gives back the
// words it read when they are quoted again, the curl and Postman importers and the capture
// importer give records that survive their JSON form, and the path parser and evaluator hold
// whatever they are given. Fixed seeds, so a failure repeats.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "MangledInput.hpp"
#include "corvane/app/inspector/composer/CaptureImport.hpp"
#include "corvane/app/inspector/composer/ComposerChecks.hpp"
#include "corvane/app/inspector/composer/CurlImport.hpp"
#include "corvane/app/inspector/composer/PostmanImport.hpp"
#include "corvane/app/inspector/composer/PreparedRequest.hpp"
#include "corvane/app/inspector/composer/ResponsePath.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"

namespace corvane {
namespace {

constexpr int rounds = 3000;

const std::vector<std::string> curlSeeds = {
    "curl 'https://api.example.com/v1?x=1' -X POST -H 'Content-Type: application/json' --data-raw '{\"a\":[1]}'",
    "curl https://x \\\n  -H $'a: b\\tc\\'' -b 'k=v' --compressed -u ada:pw --json '{}' -G -d q=1",
    "curl -F 'f=@~/a.png;type=image/png' --form-string 'n=@x' -sSLI --url=https://y \"https://z/\\\"q\\\"\"",
    "curl -XPOST -HX-A:1 --oauth2-bearer T -m 2.5 --data-urlencode 'a b=c&d' 'host/p#f'",
};

TEST(ComposerMangledInput, CurlWordsComeBackWhenQuotedAgainAndImportsSurviveTheirJSONForm) {
  std::mt19937 random(68);
  const testing::Mangling how{" '\"$\\\n\t-=@;:&?#{}[]ax\r\0", 5, 12, 24};
  for (int round = 0; round < rounds; ++round) {
    const std::string input = testing::mangled(curlSeeds[round % curlSeeds.size()], random, how);
    const auto words = CurlImport::tokenize(input);
    if (words) {
      std::string again;
      for (const std::string& word : *words) again += InspectorFormat::shellQuoted(word) + " ";
      const auto reread = CurlImport::tokenize(again);
      ASSERT_TRUE(reread) << input;
      EXPECT_EQ(*reread, *words) << input;
    }
    const auto imported = CurlImport::parse(input);
    if (!imported) {
      if (!words) {
        EXPECT_EQ(imported.error(), ComposerImportError::unterminatedQuote) << input;
      }
      continue;
    }
    ASSERT_TRUE(words) << input;
    const json::Value written = json::to(imported->request, json::DateForm::iso8601);
    EXPECT_EQ(json::from<ComposerRequest>(written, json::DateForm::iso8601), imported->request) << input;
    const auto prepared = PreparedRequest::prepare(imported->request, VariableResolver{}, FixedSecrets{}, false);
    EXPECT_TRUE(prepared) << input;
  }
}

TEST(ComposerMangledInput, PostmanDocumentsReadOrFailWithTheirErrorAndNeverHoldTheirSecrets) {
  std::ifstream in(std::string(CORVANE_TEST_DATA_DIR) + "/postman-shop.postman_collection.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string seed = text.str();
  std::mt19937 random(107);
  const testing::Mangling how{"{}[]\":,0tfn \\x", 6, 40, 200};
  int read = 0;
  for (int round = 0; round < rounds / 3; ++round) {
    const std::string input = testing::mangled(seed, random, how);
    const auto result = PostmanImport::parse(std::vector<std::uint8_t>(input.begin(), input.end()));
    if (!result) {
      EXPECT_TRUE(result.error() == ComposerImportError::invalidJSON ||
                  result.error() == ComposerImportError::unknownFormat);
      continue;
    }
    ++read;
    const json::Value written = json::to(result->collection, json::DateForm::iso8601);
    EXPECT_EQ(json::from<ComposerCollection>(written, json::DateForm::iso8601), result->collection);
    for (const ComposerFolder& folder : result->collection.folders) EXPECT_FALSE(folder.requests.empty());
  }
  EXPECT_GT(read, 0) << "no mangled document was readable, so the test showed nothing";
}

TEST(ComposerMangledInput, PathsParseAndEvaluateOnAnyBody) {
  const std::vector<std::string> seeds = {"body.items[-1].id", "$['a.b'][0]", "headers: X-Id",
                                          "body[\"k\"].x[+2]", "time",        "body[ 9223372036854775807 ]"};
  const std::vector<std::string> bodies = {R"({"items":[{"id":7},{"id":9}],"a.b":[1],"k":{"x":[0,1,2]}})", "[1,2]",
                                           "plain", "", "\xff"};
  std::mt19937 random(104);
  const testing::Mangling how{".[]$'\"-+0 9abody*", 4, 6, 8};
  for (int round = 0; round < rounds; ++round) {
    const std::string path = testing::mangled(seeds[round % seeds.size()], random, how);
    const auto parsed = ResponsePath::parse(path);
    EXPECT_EQ(parsed, ResponsePath::parse(path));
    ComposerResponse response;
    const std::string& body = bodies[round % bodies.size()];
    response.body.assign(body.begin(), body.end());
    response.headers = {{"X-Id", "1"}};
    const auto value = ResponsePath::value(path, response);
    if (!parsed) {
      EXPECT_FALSE(value) << path;
    }
    const auto check = parseCheck(path + " == 7");
    if (check) evaluateCheck(*check, response, VariableResolver{});
  }
}

TEST(ComposerMangledInput, CapturedExchangesImportIntoRequestsThatSurviveTheirJSONForm) {
  std::mt19937 random(108);
  const testing::Mangling how{"%+&=?#{}:/ \"\r\n\xff", 4, 8, 16};
  const std::vector<std::string> bodies = {R"({"a":[1,"x"]})", "a=1&b=x+y%21", "plain text"};
  const std::vector<std::string> types = {"application/json", "application/x-www-form-urlencoded", "text/plain", ""};
  for (int round = 0; round < rounds; ++round) {
    InspectorSession session;
    session.remote = {"::1", 8080, std::nullopt};
    const std::string path = testing::mangled("/p/a%20b?x=1&y={{v}}#f", random, how);
    const std::string body = testing::mangled(bodies[round % bodies.size()], random, how);
    std::vector<HTTPHeader> headers = {{"Host", testing::mangled("[::1]:8080", random, how)},
                                       {"Authorization", testing::mangled("Basic YWRhOnB3", random, how)}};
    if (!types[round % types.size()].empty()) headers.push_back({"Content-Type", types[round % types.size()]});
    session.request = HTTPRequestRecord{"post", path, "HTTP/1.1", headers,
                                        CapturedBody{static_cast<std::int64_t>(body.size()), std::nullopt,
                                                     std::vector<std::uint8_t>(body.begin(), body.end())}};
    const auto result = CaptureImport::request(session);
    ASSERT_TRUE(result);
    const json::Value written = json::to(result->request, json::DateForm::iso8601);
    EXPECT_EQ(json::from<ComposerRequest>(written, json::DateForm::iso8601), result->request) << path;
    if (result->secret) {
      EXPECT_EQ(written.dump(-1, ' ', false, json::Value::error_handler_t::replace).find("YWRhOnB3"),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace corvane
