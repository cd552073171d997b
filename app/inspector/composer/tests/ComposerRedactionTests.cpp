// What the history folder keeps of a send: credentials masked wherever they stand in the request,
// the scheme word of an authorization kept, and a response body cut at 5 MiB.

#include <gtest/gtest.h>

#include "corvane/app/inspector/composer/ComposerStorage.hpp"
#include "corvane/app/inspector/data/SecretsDetector.hpp"

namespace corvane {
namespace {

const std::string mask(secretMask);

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

ComposerRunOutcome withHeaders(std::vector<HTTPHeader> headers) {
  ComposerRunOutcome outcome;
  outcome.prepared = PreparedRequest{};
  outcome.prepared->headers = std::move(headers);
  return outcome;
}

TEST(ComposerRedaction, MasksCredentialHeadersKeepingOnlyTheirSchemeWord) {
  struct Case {
    HTTPHeader header;
    ComposerAuthKind auth;
    std::string expected;
  };
  const Case cases[] = {
      {{"Authorization", "Bearer abc.def"}, ComposerAuthKind::none, "Bearer " + mask},
      {{"authorization", "Basic dXNlcjpwYXNz"}, ComposerAuthKind::none, "Basic " + mask},
      {{"x-api-key", "single"}, ComposerAuthKind::none, mask},
      {{"Proxy-Authorization", "Digest2 x"}, ComposerAuthKind::none, mask},
      {{"Api-Key", "Token "}, ComposerAuthKind::none, mask},
      {{"X-Custom-Key", "Key value"}, ComposerAuthKind::apiKey, "Key " + mask},
      {{"x-custom-KEY", "plain"}, ComposerAuthKind::apiKey, mask},
      {{"X-Custom-Key", "plain"}, ComposerAuthKind::bearer, "plain"},
      {{"Accept", "text/plain"}, ComposerAuthKind::none, "text/plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.name + ": " + c.header.value);
    ComposerRequest request;
    request.auth.kind = c.auth;
    request.auth.headerName = "X-Custom-Key";
    const ComposerRunOutcome out = ComposerStorage::redactedOutcome(withHeaders({c.header}), request, std::nullopt);
    EXPECT_EQ(out.prepared->headers.at(0).name, c.header.name);
    EXPECT_EQ(out.prepared->headers.at(0).value, c.expected);
  }
}

TEST(ComposerRedaction, ReplacesAKnownSecretLongerThanThreeCharactersWhereverItStands) {
  ComposerRequest request;
  for (const auto& [secret, replaced] : std::vector<std::pair<std::string, bool>>{{"pw1", false}, {"pw12", true}}) {
    SCOPED_TRACE(secret);
    ComposerRunOutcome outcome = withHeaders({{"X-Note", "is " + secret}});
    outcome.prepared->url = "http://h/p?q=" + secret;
    outcome.prepared->body = bytes("{\"p\":\"" + secret + "\"}");
    outcome.prepared->parts = {{"text", "v " + secret, std::nullopt, std::nullopt},
                               {"file", secret, std::string("/tmp/") + secret, std::nullopt}};
    const ComposerRunOutcome out = ComposerStorage::redactedOutcome(outcome, request, secret);
    const std::string shown = replaced ? mask : secret;
    EXPECT_EQ(out.prepared->url, "http://h/p?q=" + shown);
    EXPECT_EQ(out.prepared->headers[0].value, "is " + shown);
    EXPECT_EQ(*out.prepared->body, bytes("{\"p\":\"" + shown + "\"}"));
    EXPECT_EQ(out.prepared->parts[0].value, "v " + shown);
    // A part naming a file stays as it is.
    EXPECT_EQ(out.prepared->parts[1], outcome.prepared->parts[1]);
  }
}

TEST(ComposerRedaction, MasksWhatTheDetectorFindsAndLeavesABinaryBodyAlone) {
  const std::string key = "sk-ant-api03-" + std::string(80, 'A') + "b9Zq";
  ComposerRunOutcome outcome = withHeaders({});
  outcome.prepared->body = bytes("{\"key\":\"" + key + "\"}");
  ComposerRunOutcome out = ComposerStorage::redactedOutcome(outcome, ComposerRequest{}, std::nullopt);
  const std::string body(out.prepared->body->begin(), out.prepared->body->end());
  EXPECT_EQ(body.find(key), std::string::npos);
  EXPECT_NE(body.find(mask), std::string::npos);

  std::vector<std::uint8_t> binary = bytes("pw12");
  binary.push_back(0xFF);
  outcome.prepared->body = binary;
  out = ComposerStorage::redactedOutcome(outcome, ComposerRequest{}, "pw12");
  EXPECT_EQ(*out.prepared->body, binary);
}

TEST(ComposerRedaction, CutsAResponseBodyAtFiveMebibytes) {
  for (const std::size_t size :
       {ComposerStorage::historyBodyLimit, ComposerStorage::historyBodyLimit + 1, std::size_t{6 * 1024 * 1024}}) {
    ComposerRunOutcome outcome;
    outcome.response = ComposerResponse{};
    outcome.response->body.assign(size, 'z');
    outcome.response->size = size;
    const ComposerRunOutcome out = ComposerStorage::redactedOutcome(outcome, ComposerRequest{}, std::nullopt);
    EXPECT_EQ(out.response->body.size(), std::min(size, ComposerStorage::historyBodyLimit));
    EXPECT_EQ(out.response->size, size);
  }
}

TEST(ComposerRedaction, AnOutcomeReadsBackFromItsJsonWhole) {
  ComposerRunOutcome outcome;
  outcome.error = "Not defined: {{token}}";
  json::Value written = json::Codec<ComposerRunOutcome>::write(outcome, json::DateForm::iso8601);
  EXPECT_FALSE(written.contains("prepared"));
  EXPECT_FALSE(written.contains("response"));
  EXPECT_TRUE(written.at("checks").is_array());
  EXPECT_TRUE(written.at("saved").is_array());

  ComposerResponse response;
  response.status = 302;
  response.reason = "Found";
  response.headers = {{"Location", "/x"}};
  response.body = bytes("\x01\x02 binary");
  response.size = 9;
  response.finalURL = "http://h/";
  response.timing.total = 1;
  response.events = {StreamEvent{Uuid::random(), Date::fromUnix(1'700'000'000), std::nullopt, "a\nb", "7"}};
  response.isStream = true;
  outcome.response = response;
  written = json::Codec<ComposerRunOutcome>::write(outcome, json::DateForm::iso8601);
  EXPECT_FALSE(written.at("response").at("events").at(0).contains("event"));
  const auto read = json::from<ComposerRunOutcome>(written, json::DateForm::iso8601);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, outcome);
}

}  // namespace
}  // namespace corvane
