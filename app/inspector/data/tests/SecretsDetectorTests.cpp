// The secrets detector over texts and whole sessions: each pattern's boundaries, the placeholder
// filter, overlaps and repeats, the credential-header rule, the query and compressed bodies, and
// the masks of values, bodies and sessions.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/inspector/data/AgentParser.hpp"
#include "corvane/app/inspector/data/BodyDecoding.hpp"
#include "corvane/app/inspector/data/SecretsDetector.hpp"
#include "corvane/app/inspector/data/SessionSecrets.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane {
namespace {

namespace S = SecretsDetector;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view text) { return {text.begin(), text.end()}; }

Bytes gzipped(std::string_view text) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes in = bytes(text);
  Bytes out(deflateBound(&s, in.size()) + 64);
  s.next_in = in.data();
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Keys are assembled so that no complete credential sits in the source as one literal.
const std::string anthropic = std::string("sk-ant-") + "api03-" + "Ab3dEf5hIj7lMn9pQr1tUv3xYz";
const std::string openAI = std::string("sk-") + "proj-" + "Qw3rTy7uIo9pAs1dFg5hJk";
const std::string github = std::string("gh") + "p_" + "aB1cD2eF3gH4iJ5kL6mN7oP8qR9sT0uV1wX2";
const std::string aws = std::string("AK") + "IA" + "Z7Q4M2X9P1R6T3W8";
const std::string stripe = std::string("sk_") + "live_" + "4eC39HqLyjWDarjtT1zdp7dc";
const std::string slack = std::string("xo") + "xb-" + "123456-789012-" + "aBcDeF12gHiJ";
const std::string jwtValue = std::string("eyJ") + "hbGciOiJI" + ".eyJ" + "zdWIiOiIx" + ".SflKxwRJSMeKKF2QT4fw";
const std::string pem = "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA7q8+Zk1\n-----END RSA PRIVATE KEY-----";

struct TextCase {
  const char* name;
  std::string text;
  std::vector<std::pair<SecretKind, std::string>> expected;
};

class SecretTextScan : public ::testing::TestWithParam<TextCase> {};

TEST_P(SecretTextScan, FindsTheExpectedValuesInOrder) {
  const TextCase& c = GetParam();
  std::vector<std::pair<SecretKind, std::string>> found;
  for (const SecretFinding& f : S::scan(c.text, SecretLocation::requestBody())) {
    EXPECT_EQ(f.location, SecretLocation::requestBody());
    found.emplace_back(f.kind, f.value);
  }
  EXPECT_EQ(found, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecretTextScan,
    ::testing::Values(
        TextCase{"empty", "", {}},
        TextCase{"anthropicOnceNotAlsoOpenAI", "key " + anthropic + " end", {{SecretKind::anthropicKey, anthropic}}},
        TextCase{"openAI", "k=" + openAI, {{SecretKind::openAIKey, openAI}}},
        TextCase{"github", "(" + github + ")", {{SecretKind::githubToken, github}}},
        TextCase{"aws", "id " + aws + " ", {{SecretKind::awsAccessKey, aws}}},
        TextCase{"awsNeedsItsBoundary", aws + "Q", {}}, TextCase{"stripe", stripe, {{SecretKind::stripeKey, stripe}}},
        TextCase{"slack", slack, {{SecretKind::slackToken, slack}}},
        TextCase{"privateKeyWholeBlock", "x\n" + pem + "\ny", {{SecretKind::privateKey, pem}}},
        TextCase{"jwtAfterBearerIsAJwt", "Bearer " + jwtValue, {{SecretKind::jwt, jwtValue}}},
        TextCase{"gluedToALetterIsNotFound", "a" + github, {}},
        TextCase{"gluedToAnUnderscoreIsNotFound", "_" + stripe, {}},
        TextCase{
            "afterAnEscapedLineBreakIsFound", "{\"k\":\"x\\n" + github + "\"}", {{SecretKind::githubToken, github}}},
        TextCase{"placeholderExample", "Bearer abc123EXAMPLEdef456ghi", {}},
        TextCase{"placeholderYour", "sk-proj-your1234567890abcdefghij", {}},
        TextCase{"placeholderXs", "ghp_xxxx" + std::string(36, 'a'), {}},
        TextCase{"placeholderTemplate", "API_KEY=${SECRET_VALUE1}", {}},
        TextCase{"maskedTextIsNotReportedAgain", "Bearer ab12" + std::string(secretMask), {}},
        TextCase{"fewDistinctCharacters", "ghp_" + std::string(40, 'a'), {}},
        TextCase{"bearerLettersOnlyShort", "bearer abcdefghijklmnopqrst", {}},
        TextCase{"bearerWithDigit",
                 "Authorization: BEARER abcdefghijklmnop1",
                 {{SecretKind::bearerToken, "abcdefghijklmnop1"}}},
        TextCase{"bearerLettersOnlyLong",
                 "bearer abcdefghijklmnopqrstuvwx",
                 {{SecretKind::bearerToken, "abcdefghijklmnopqrstuvwx"}}},
        TextCase{"envAssignment", "DB_PASSWORD = \"h4rdPa55w0rd\"\n", {{SecretKind::envSecret, "h4rdPa55w0rd"}}},
        TextCase{"envLowerCaseNameIsNot", "db_password=h4rdPa55w0rd", {}},
        TextCase{"sameValueTwiceOnce", github + " and " + github, {{SecretKind::githubToken, github}}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(SecretsDetector, LongTextsAreScannedOverTheirFirstTwoMebibytesOnly) {
  const std::string filler(S::scanLimit - github.size() - 1, ' ');
  const auto inside = S::scan(filler + github + " " + stripe, SecretLocation::responseBody());
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0].value, github);
  // The cut counts characters: bullets take three bytes each, so this text passes the byte limit
  // while its key lies well inside the first characters.
  std::string bullets;
  for (int i = 0; i < 800'000; ++i) bullets += "\u2022";
  const std::string text = bullets + " " + github;
  ASSERT_GT(text.size(), S::scanLimit);
  EXPECT_EQ(S::scan(text, SecretLocation::responseBody()).size(), 1u);
}

TEST(SecretsDetector, EnvFindingNamesItsVariableAndItsSentenceToo) {
  const auto found = S::scan("export STRIPE_SECRET_KEY=q9w8e7r6t5y4", SecretLocation::requestBody());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "STRIPE_SECRET_KEY");
  EXPECT_EQ(found[0].summary(), "The request body carries STRIPE_SECRET_KEY.");
  const SecretFinding header{SecretKind::bearerToken, SecretLocation::requestHeader("Authorization"), "v",
                             std::nullopt};
  EXPECT_EQ(header.summary(), "Authorization carries a bearer token.");
  const SecretFinding response{SecretKind::jwt, SecretLocation::responseHeader("set-cookie"), "v", std::nullopt};
  EXPECT_EQ(response.summary(), "response header set-cookie carries a JWT.");
}

TEST(SecretsDetector, MasksKeepOnlyTheirKnownPrefix) {
  const std::string m(secretMask);
  EXPECT_EQ(S::mask(pem, SecretKind::privateKey),
            "-----BEGIN RSA PRIVATE KEY-----" + m + "-----END RSA PRIVATE KEY-----");
  EXPECT_EQ(S::mask("-----BEGIN broken", SecretKind::privateKey), m);
  EXPECT_EQ(S::mask(jwtValue, SecretKind::jwt), "eyJ" + m);
  EXPECT_EQ(S::mask(github, SecretKind::githubToken), "ghp_" + m);
  EXPECT_EQ(S::mask(anthropic, SecretKind::anthropicKey), "sk-ant-api03-" + m);
  EXPECT_EQ(S::mask("sk-ant-zz09-abcdef", SecretKind::anthropicKey), "sk-ant-zz09-" + m);
  EXPECT_EQ(S::mask(openAI, SecretKind::openAIKey), "sk-proj-" + m);
  EXPECT_EQ(S::mask("sk-abcdefghijkl", SecretKind::openAIKey), "sk-" + m);
  EXPECT_EQ(S::mask(aws, SecretKind::awsAccessKey), "AKIA" + m);
  // The kind does not matter past the first two rules: a known prefix is kept whatever found it.
  EXPECT_EQ(S::mask(slack, SecretKind::bearerToken), "xoxb-" + m);
  EXPECT_EQ(S::mask("q9w8e7r6t5y4", SecretKind::envSecret), m);
}

InspectorSession sessionWith(HTTPRequestRecord request, std::optional<HTTPResponseRecord> response = std::nullopt) {
  InspectorSession session;
  session.request = std::move(request);
  session.response = std::move(response);
  return session;
}

TEST(SecretsDetector, SessionScanFollowsItsOrderAndRules) {
  HTTPRequestRecord request{
      "POST",
      "/v1?token=" + std::string("ab%2Bcd") + "&k=" + "gh" + "p_%61B1cD2eF3gH4iJ5kL6mN7oP8qR9sT0uV1wX2",
      "HTTP/1.1",
      {{"User-Agent", "Bearer abcdefghijklmnop1"},
       {"X-Api-Key", "  q1w2e3r4t5y6u7i8  "},
       {"X-Other", github},
       {"X-Again", github},
       {"Cookie", "short1"}},
      {}};
  request.body.data = bytes("{\"key\":\"" + stripe + "\"}");
  request.body.size = static_cast<std::int64_t>(request.body.data.size());
  HTTPResponseRecord response{200, "OK", {{"Content-Encoding", "gzip"}}, {}};
  response.body.data = gzipped("token=" + jwtValue);
  response.body.size = static_cast<std::int64_t>(response.body.data.size());
  const auto found = S::scan(sessionWith(request, response));
  const std::vector<SecretFinding> expected{
      {SecretKind::bearerToken, SecretLocation::requestHeader("X-Api-Key"), "q1w2e3r4t5y6u7i8", std::nullopt},
      {SecretKind::githubToken, SecretLocation::requestHeader("X-Other"), github, std::nullopt},
      {SecretKind::githubToken, SecretLocation::requestHeader("X-Again"), github, std::nullopt},
      {SecretKind::githubToken, SecretLocation::query(), github, std::nullopt},
      {SecretKind::stripeKey, SecretLocation::requestBody(), stripe, std::nullopt},
      {SecretKind::jwt, SecretLocation::responseBody(), jwtValue, std::nullopt},
  };
  EXPECT_EQ(found, expected);
}

TEST(SecretsDetector, BrokenPercentEncodingLeavesTheQueryUnscanned) {
  const auto found = S::scan(sessionWith({"GET", "/?a=%zz&k=" + github, "", {}, {}}));
  EXPECT_TRUE(found.empty());
}

TEST(SecretsDetector, MaskedCopyMasksEverywhereAndDecodesOnlyWhatChanged) {
  HTTPRequestRecord request{"GET", "/x?k=" + github, "HTTP/1.1", {{"Authorization", "token " + github}}, {}};
  HTTPResponseRecord response{200, "OK", {{"Content-Encoding", "gzip"}, {"content-encoding", "identity"}}, {}};
  const std::string body = "{\"leaked\":\"" + github + "\"}";
  response.body.data = gzipped(body);
  response.body.size = static_cast<std::int64_t>(response.body.data.size());
  const InspectorSession session = sessionWith(request, response);
  const auto findings = S::scan(session);
  ASSERT_FALSE(findings.empty());
  const InspectorSession copy = S::masked(session, findings);
  const std::string masked = "ghp_" + std::string(secretMask);
  EXPECT_EQ(copy.request->headers[0].value, "token " + masked);
  EXPECT_EQ(copy.request->headers[0].name, "Authorization");
  EXPECT_EQ(copy.request->path, "/x?k=" + masked);
  EXPECT_TRUE(copy.response->headers.empty());
  const std::string expectedBody = "{\"leaked\":\"" + masked + "\"}";
  EXPECT_EQ(copy.response->body.data, bytes(expectedBody));
  EXPECT_EQ(copy.response->body.size, static_cast<std::int64_t>(expectedBody.size()));
  EXPECT_TRUE(copy.flags.contains(SessionFlag::secret));
  EXPECT_EQ(copy.response->status, 200);
}

TEST(SecretsDetector, BodiesWithoutTheSecretStayAsCaptured) {
  std::vector<HTTPHeader> headers{{"Content-Encoding", "gzip"}};
  CapturedBody body{0, std::nullopt, gzipped("nothing here")};
  body.size = static_cast<std::int64_t>(body.data.size());
  const SecretFinding finding{SecretKind::githubToken, SecretLocation::query(), github, std::nullopt};
  EXPECT_EQ(S::maskBody(body, headers, std::span(&finding, 1)), body);
  EXPECT_EQ(headers.size(), 1u);
  // A plain body captured only partly keeps its missing tail counted.
  std::vector<HTTPHeader> plain;
  CapturedBody cut{1000, std::nullopt, bytes("x " + github)};
  const CapturedBody out = S::maskBody(cut, plain, std::span(&finding, 1));
  EXPECT_EQ(out.size, 1000 + static_cast<std::int64_t>(out.data.size()) - static_cast<std::int64_t>(cut.data.size()));
}

TEST(SecretsDetector, NoFindingsGiveTheSessionUnflagged) {
  const InspectorSession session = sessionWith({"GET", "/", "", {}, {}});
  EXPECT_EQ(S::masked(session, {}), session);
}

TEST(SecretsDetector, KeysAreExpectedOnlyAtTheirOwnProvider) {
  const SecretFinding key{SecretKind::anthropicKey, SecretLocation::requestHeader("X-Api-Key"), anthropic,
                          std::nullopt};
  EXPECT_TRUE(S::isExpected(key, "API.anthropic.com"));
  EXPECT_FALSE(S::isExpected(key, "api.openai.com"));
  EXPECT_FALSE(S::isExpected(key, "eu.api.anthropic.com"));
  SecretFinding bearer{SecretKind::bearerToken, SecretLocation::requestHeader("authorization"), "t", std::nullopt};
  EXPECT_TRUE(S::isExpected(bearer, "api.openai.com"));
  bearer.location = SecretLocation::requestHeader("Cookie");
  EXPECT_FALSE(S::isExpected(bearer, "api.openai.com"));
  const SecretFinding github{SecretKind::githubToken, SecretLocation::requestHeader("Authorization"), "t",
                             std::nullopt};
  EXPECT_FALSE(S::isExpected(github, "api.github.com"));
}

TEST(SecretsDetector, KindTextsRoundTrip) {
  for (int i = 0; i <= static_cast<int>(SecretKind::envSecret); ++i) {
    const auto kind = static_cast<SecretKind>(i);
    EXPECT_EQ(parseSecretKind(text(kind)), kind);
  }
  EXPECT_EQ(parseSecretKind("AnthropicKey"), std::nullopt);
  EXPECT_EQ(label(SecretKind::envSecret), ".env secret");
  EXPECT_EQ(phrase(SecretKind::stripeKey), "a Stripe secret key");
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(SecretsDetectorHosts, TheProvidersHostsAreSettings) {
  namespace S = SecretsDetector;
  const SecretFinding key{SecretKind::anthropicKey, SecretLocation::requestHeader("x-api-key"), "k", std::nullopt};
  const SecretFinding bearer{SecretKind::bearerToken, SecretLocation::requestHeader("Authorization"), "t",
                             std::nullopt};
  EXPECT_EQ(S::providerHosts(SecretKind::anthropicKey), std::vector<std::string>{"api.anthropic.com"});
  {
    const testing::EnvironmentGuard hosts("CORVANE_AGENT_ANTHROPIC_HOSTS", " 127.0.0.1  Gateway.Test\t");
    EXPECT_EQ(S::providerHosts(SecretKind::anthropicKey), (std::vector<std::string>{"127.0.0.1", "gateway.test"}));
    EXPECT_TRUE(S::isExpected(key, "127.0.0.1"));
    EXPECT_TRUE(S::isExpected(key, "gateway.TEST"));
    // The setting replaces the provider's own host.
    EXPECT_FALSE(S::isExpected(key, "api.anthropic.com"));
    EXPECT_TRUE(S::isExpected(bearer, "127.0.0.1"));
    EXPECT_TRUE(S::isExpected(bearer, "api.openai.com"));
  }
  {
    const testing::EnvironmentGuard hosts("CORVANE_AGENT_OPENAI_HOSTS", "127.0.0.1");
    EXPECT_EQ(AgentParser::agentEndpoint("127.0.0.1", "POST", "/v1/chat/completions"),
              (AgentParser::AgentRoute{AgentProvider::openAI, AgentEndpoint::chatCompletions}));
    EXPECT_EQ(AgentParser::agentEndpoint("api.openai.com", "POST", "/v1/chat/completions"),
              (AgentParser::AgentRoute{AgentProvider::openAICompatible, AgentEndpoint::chatCompletions}));
  }
  // Blank: the provider's own again.
  const testing::EnvironmentGuard blank("CORVANE_AGENT_ANTHROPIC_HOSTS", "  ");
  EXPECT_TRUE(S::isExpected(key, "api.anthropic.com"));
  EXPECT_EQ(AgentParser::agentEndpoint("api.openai.com", "POST", "/v1/chat/completions"),
            (AgentParser::AgentRoute{AgentProvider::openAI, AgentEndpoint::chatCompletions}));
}

}  // namespace
}  // namespace corvane
