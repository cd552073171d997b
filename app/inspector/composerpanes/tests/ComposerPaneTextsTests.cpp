#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "corvane/app/inspector/composerpanes/ComposerPaneTexts.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane {
namespace {

namespace T = ComposerPaneTexts;

ComposerRequest requestOf(ComposerRequestKind kind, std::string method) {
  ComposerRequest request;
  request.kind = kind;
  request.method = std::move(method);
  return request;
}

TEST(ComposerPaneTextsTest, BadgesShortenOnlyExactDelete) {
  struct Case {
    ComposerRequestKind kind;
    const char* method;
    const char* badge;
  };
  const Case cases[] = {
      {ComposerRequestKind::http, "GET", "GET"},       {ComposerRequestKind::http, "DELETE", "DEL"},
      {ComposerRequestKind::http, "delete", "delete"}, {ComposerRequestKind::http, "POST", "POST"},
      {ComposerRequestKind::http, "PATCH", "PATCH"},   {ComposerRequestKind::http, "PURGE", "PURGE"},
      {ComposerRequestKind::graphql, "POST", "GQL"},   {ComposerRequestKind::websocket, "GET", "WS"},
      {ComposerRequestKind::grpc, "GET", "GRPC"},
  };
  for (const Case& c : cases) {
    const std::string badge = T::badgeText(requestOf(c.kind, c.method));
    EXPECT_EQ(badge, c.badge) << c.method;
  }
}

TEST(ComposerPaneTextsTest, ShortURLKeepsHostPortAndPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://api.example.com:8443", "api.example.com:8443/"},
      {"https://user:pw@api.example.com/v1/items?page=2#top", "api.example.com/v1/items"},
      {"http://localhost/", "localhost/"},
      {"not a url", "not a url"},
      {"/relative/path", "/relative/path"},
      {"{{baseUrl}}/users", "{{baseUrl}}/users"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(T::shortURL(text), shown) << text;
}

// The history's times are local; these tests read them in UTC and put the zone back after.
class UtcZone : public ::testing::Test {
 private:
  testing::EnvironmentGuard zone_{"TZ", "UTC"};
};

using ComposerHistoryTextTest = UtcZone;

TEST_F(ComposerHistoryTextTest, SummaryJoinsWhatIsKnownAndFailuresAreRed) {
  // 09:41:05.250 UTC.
  const Date sent = Date::fromUnix(1'800'000'000 - (1'800'000'000 % 86400) + 9 * 3600 + 41 * 60 + 5.25);
  ComposerHistoryEntry ok;
  ok.date = sent;
  ok.status = 200;
  ok.duration = 0.085;
  EXPECT_EQ(T::historySummary(ok), "09:41:05.250  200  85 ms");
  EXPECT_FALSE(T::historyFailed(ok));

  ComposerHistoryEntry boundary = ok;
  boundary.status = 399;
  EXPECT_FALSE(T::historyFailed(boundary));
  boundary.status = 404;
  EXPECT_TRUE(T::historyFailed(boundary));

  ComposerHistoryEntry failed;
  failed.date = sent;
  failed.error = "Connection refused";
  EXPECT_EQ(T::historySummary(failed), "09:41:05.250  Connection refused");
  EXPECT_TRUE(T::historyFailed(failed));

  EXPECT_EQ(T::historyLabel(sent), "History, sent 09:41:05.250");
}

TEST(ComposerPaneTextsTest, NamesAreTrimmedOfSpacesAndTabsOnly) {
  EXPECT_EQ(T::trimmedName(" \tUsers\t "), "Users");
  EXPECT_EQ(T::trimmedName("   "), "");
  EXPECT_EQ(T::trimmedName("\nUsers\n"), "\nUsers\n");
}

struct Layers {
  VariableResolver::Layer saved, environment, collection;
  VariableResolver resolver() const {
    VariableResolver r;
    r.layers = {saved, environment, collection};
    r.dynamic = &VariableResolver::dynamicValue;
    return r;
  }
};

TEST(ComposerVariableRowsTest, RowsFollowFirstUseWithTheirSources) {
  ComposerRequest draft;
  draft.url = "{{baseUrl}}/users/{{token}}?at={{$timestamp}}";
  draft.headers = {{Uuid::random(), "Authorization", "Bearer {{ token }}", true},
                   {Uuid::random(), "X-Off", "{{disabledOnly}}", false},
                   {Uuid::random(), "X-Brace", "{{a{b}}", true}};
  draft.body.text = "{{$uuid}} {{$guid}} {{$nope}} {{$env}} {{nested}}";
  Layers layers;
  layers.environment = {
      {"baseUrl", "https://env.example"}, {"token", "env-token"}, {"$env", "never"}, {"nested", "{{baseUrl}}/x"}};
  layers.collection = {{"baseUrl", "https://collection.example"}};
  const auto rows = T::variableRows(draft, layers.resolver(), "staging", "Users API");

  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"baseUrl", "token", "$timestamp", "disabledOnly", "$uuid", "$guid",
                                             "$nope", "$env", "nested"}));
  EXPECT_EQ(rows[0], (T::VariableRow{"baseUrl", "https://env.example", "environment staging", false}));
  EXPECT_EQ(rows[2].source, "generated on send");
  EXPECT_EQ(rows[3], (T::VariableRow{"disabledOnly", "not defined", "not defined in environment staging", true}));
  EXPECT_EQ(rows[4].value.size(), 15U);
  EXPECT_TRUE(rows[4].value.ends_with("..."));
  EXPECT_EQ(rows[5].value.size(), 36U);
  EXPECT_EQ(rows[6], (T::VariableRow{"$nope", "unknown", "not defined in environment staging", true}));
  // A "$" name is asked only of the generator, whatever an environment holds.
  EXPECT_EQ(rows[7].value, "unknown");
  EXPECT_EQ(rows[8].value, "https://env.example/x");
}

TEST(ComposerVariableRowsTest, SavedValuesWinAndCollectionsNameTheirHolder) {
  ComposerRequest draft;
  draft.url = "{{baseUrl}}/{{id}}/{{missing}}";
  Layers layers;
  layers.saved = {{"id", "42"}};
  layers.environment = {{"id", "7"}};
  layers.collection = {{"baseUrl", "https://c.example"}};
  auto rows = T::variableRows(draft, layers.resolver(), std::nullopt, "Users API");
  EXPECT_EQ(rows[0].source, "collection Users API");
  EXPECT_EQ(rows[1], (T::VariableRow{"id", "42", "saved from a response", false}));
  EXPECT_EQ(rows[2].source, "not defined in any environment");
  rows = T::variableRows(draft, layers.resolver(), std::nullopt, std::nullopt);
  EXPECT_EQ(rows[0].source, "collection ");
}

TEST(ComposerVariableRowsTest, CredentialNeverShowsItsCharacters) {
  constexpr auto keyring = ComposerSecretPlace::keyring;
  EXPECT_FALSE(T::credentialRow(ComposerAuthKind::none, "secret", keyring));
  const auto basic = T::credentialRow(ComposerAuthKind::basic, "hunter2", keyring);
  ASSERT_TRUE(basic);
  EXPECT_EQ(basic->name, "password");
  EXPECT_EQ(basic->value, "\u2022\u2022\u2022\u2022\u2022\u2022");
  EXPECT_EQ(basic->value.find("hunter"), std::string::npos);
  EXPECT_EQ(T::credentialRow(ComposerAuthKind::bearer, "{{token}}", keyring)->value, "{{token}}");
  EXPECT_EQ(T::credentialRow(ComposerAuthKind::apiKey, "", keyring)->value, "empty");
  EXPECT_EQ(T::credentialRow(ComposerAuthKind::apiKey, "", keyring)->name, "API key");
}

TEST(ComposerVariableRowsTest, TheCredentialsSourceIsWhereTheStoreKeepsIt) {
  const std::pair<ComposerSecretPlace, std::string> cases[] = {
      {ComposerSecretPlace::keyring, "Keyring, never written to the collection file"},
      {ComposerSecretPlace::files, "A private file of yours, never written to the collection file"},
      {ComposerSecretPlace::memory, "Memory only, never written to the collection file"},
  };
  for (const auto& [place, source] : cases) {
    EXPECT_EQ(T::credentialRow(ComposerAuthKind::bearer, "tok", place)->source, source);
  }
}

TEST(ComposerResponseTextsTest, StatusTonesByRange) {
  const std::pair<int, Tone> cases[] = {
      {199, Tone::Secondary}, {200, Tone::Success}, {399, Tone::Success}, {400, Tone::Red}, {599, Tone::Red}};
  for (const auto& [status, tone] : cases) EXPECT_EQ(T::statusTone(status), tone) << status;
}

TEST(ComposerResponseTextsTest, HeaderFiguresAndChip) {
  ComposerResponse response;
  response.status = 204;
  response.timing.total = 0.4;
  response.size = 1023;
  EXPECT_EQ(T::statusChipText(response), "204 ");
  EXPECT_EQ(T::responseFigures(response), "400 ms  1023 B");
  response.timing.total = 1.5;
  response.size = 1024;
  EXPECT_EQ(T::responseFigures(response), "1.50 s  1.0 KB");
}

TEST(ComposerResponseTextsTest, TabsOfferEventsOnlyForStreams) {
  ComposerResponse response;
  response.headers = {{"A", "1"}, {"A", "2"}};
  auto titles = [](const ComposerResponse& r) {
    std::vector<std::string> out;
    for (const auto& t : T::responseTabs(r)) out.push_back(t.title);
    return out;
  };
  EXPECT_EQ(titles(response), (std::vector<std::string>{"Body", "Headers 2", "Timing", "Request sent"}));
  response.isStream = true;
  response.events.resize(3);
  EXPECT_EQ(titles(response), (std::vector<std::string>{"Body", "Headers 2", "Events 3", "Timing", "Request sent"}));
}

TEST(ComposerResponseTextsTest, RequestTextCutsBodiesAtTheLimit) {
  PreparedRequest request;
  request.method = "POST";
  request.url = "https://api.example/v1?q=1";
  request.headers = {{"Authorization", "Bearer \u2022\u2022\u2022"}, {"Content-Type", "application/json"}};
  EXPECT_EQ(
      T::requestText(request),
      "POST https://api.example/v1?q=1\nAuthorization: Bearer \u2022\u2022\u2022\nContent-Type: application/json");
  request.body = std::vector<std::uint8_t>{};
  EXPECT_FALSE(T::requestText(request).ends_with("\n"));
  request.body = std::vector<std::uint8_t>{'{', '}'};
  EXPECT_TRUE(T::requestText(request).ends_with("application/json\n\n{}"));

  // 200,001 bytes of text: only the first 200,000 are shown.
  std::vector<std::uint8_t> large(T::requestBodyLimit + 1, 'a');
  request.body = large;
  EXPECT_EQ(
      T::requestText(request).size(),
      T::requestText(PreparedRequest{request.method, request.url, request.headers}).size() + 2 + T::requestBodyLimit);
  // The cut falls inside a two-byte character: the whole body's count.
  large[T::requestBodyLimit - 1] = 0xC3;
  large[T::requestBodyLimit] = 0xA9;
  request.body = large;
  EXPECT_TRUE(T::requestText(request).ends_with("\n\n(binary, 200001 bytes)"));
}

TEST(ComposerResponseTextsTest, TimingNotesAndChecksSummary) {
  ComposerTiming timing;
  EXPECT_TRUE(T::timingNotes(timing).empty());
  timing.protocolName = "";
  EXPECT_TRUE(T::timingNotes(timing).empty());
  timing.protocolName = "h2";
  timing.reusedConnection = true;
  EXPECT_EQ(T::timingNotes(timing),
            (std::vector<std::string>{"Protocol h2", "Reused connection, no DNS, connect or TLS"}));

  EXPECT_FALSE(T::checksSummary({}));
  std::vector<CheckOutcome> checks{
      {"status == 200", true, "200"}, {"body.id exists", true, {}}, {"time < 500 ms", false, "812"}};
  EXPECT_EQ(T::checksSummary(checks), (T::ChecksSummary{"2 of 3 checks passed", false}));
  checks[2].passed = true;
  EXPECT_EQ(T::checksSummary(checks), (T::ChecksSummary{"3 of 3 checks passed", true}));
  EXPECT_EQ(T::checkActualText({"x", false, "812"}), "got 812");
  EXPECT_FALSE(T::checkActualText({"x", true, "812"}));
  EXPECT_FALSE(T::checkActualText({"x", false, std::nullopt}));
}

TEST(ComposerResponseTextsTest, SendingAndFailureTexts) {
  EXPECT_EQ(T::sendingText(0), "Waiting for the response");
  EXPECT_EQ(T::sendingText(1), "Streaming, 1 events");
  ComposerRunOutcome outcome;
  EXPECT_EQ(T::failureText(outcome), "No response");
  EXPECT_FALSE(T::isCancelled(outcome));
  outcome.error = "Cancelled";
  EXPECT_TRUE(T::isCancelled(outcome));
  for (const char* other : {"Cancelled.", "cancelled", "Cancelled by the server"}) {
    outcome.error = other;
    EXPECT_FALSE(T::isCancelled(outcome)) << other;
  }
}

TEST(ComposerResponseTextsTest, RawBodyAndTruncationNote) {
  ComposerResponse response;
  EXPECT_EQ(T::rawBodyText(response), "");
  EXPECT_FALSE(T::truncationNote(response));
  response.size = 512;
  EXPECT_EQ(T::truncationNote(response), "first 0 B of 512 B");
  response.body.assign(2048, 0x89);
  response.size = 2048;
  EXPECT_EQ(T::rawBodyText(response), "binary 2048 bytes");
  EXPECT_FALSE(T::truncationNote(response));
  response.body.assign(ComposerResponse::bodyLimit, 'a');
  response.size = 30'000'000;
  EXPECT_EQ(T::truncationNote(response), "first 20.0 MB of 28.6 MB");
  EXPECT_EQ(T::rawBodyText(response).size(), T::rawBodyLimit);
}

TEST(ComposerWebSocketTextsTest, ChipMessagesAndSending) {
  using State = ComposerWebSocket::State;
  EXPECT_EQ(T::webSocketChipText(State::idle, ""), "Not connected");
  EXPECT_EQ(T::webSocketChipText(State::connecting, ""), "Connecting");
  EXPECT_EQ(T::webSocketChipText(State::open, ""), "Open");
  EXPECT_EQ(T::webSocketChipText(State::closed, "Closed by the server (1001)"), "Closed by the server (1001)");
  EXPECT_EQ(T::webSocketChipTone(State::open), Tone::Success);
  EXPECT_EQ(T::webSocketChipTone(State::closed), Tone::Secondary);

  EXPECT_EQ(T::messageDisplayText(R"({"a":[1,2]})"), "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
  EXPECT_EQ(T::messageDisplayText("hello"), "hello");

  EXPECT_FALSE(T::webSocketSendEnabled(State::idle, "hi"));
  EXPECT_FALSE(T::webSocketSendEnabled(State::open, ""));
  EXPECT_TRUE(T::webSocketSendEnabled(State::open, " "));
}

}  // namespace
}  // namespace corvane
