// What the request and body editors show of a draft, without Qt: tab titles by kind and counts,
// the method badge, the save badge, the curl paste rule, and the JSON body's status and pretty form.

#include <gtest/gtest.h>

#include "corvane/app/inspector/composereditor/BodyChecks.hpp"
#include "corvane/app/inspector/composereditor/RequestEditorRules.hpp"

namespace corvane {
namespace {

std::vector<std::string> titles(const ComposerRequest& request) {
  std::vector<std::string> out;
  for (const auto& [tab, title] : editorTabs(request)) out.push_back(title);
  return out;
}

TEST(EditorTabs, TitlesCountWhatIsOnAndFollowTheKind) {
  ComposerRequest request;
  EXPECT_EQ(titles(request), (std::vector<std::string>{"Params", "Headers", "Auth", "Body", "Checks", "Settings"}));

  request.params = {ComposerPair{.name = "a"}, ComposerPair{.name = "b"}, ComposerPair{.name = "c", .enabled = false}};
  request.headers = {ComposerPair{.name = "h", .enabled = false}};
  request.auth.kind = ComposerAuthKind::apiKey;
  request.body.kind = ComposerBodyKind::form;
  request.checks = {ComposerCheck{}, ComposerCheck{.enabled = false}};
  request.extractions = {ComposerExtraction{}};
  EXPECT_EQ(titles(request), (std::vector<std::string>{"Params 2", "Headers", "Auth API key header",
                                                       "Body Form URL encoded", "Checks 3", "Settings"}));

  request.kind = ComposerRequestKind::graphql;
  EXPECT_EQ(titles(request)[3], "Query");
  request.kind = ComposerRequestKind::websocket;
  EXPECT_EQ(titles(request), (std::vector<std::string>{"Params 2", "Headers", "Auth API key header", "Settings"}));
  request.kind = ComposerRequestKind::grpc;
  EXPECT_EQ(titles(request).size(), 4U);
}

TEST(EditorTabs, BodyTitleNamesEachKind) {
  const std::pair<ComposerBodyKind, const char*> cases[] = {
      {ComposerBodyKind::none, "Body"},
      {ComposerBodyKind::json, "Body JSON"},
      {ComposerBodyKind::multipart, "Body Multipart"},
      {ComposerBodyKind::raw, "Body Raw"},
      {ComposerBodyKind::graphql, "Body GraphQL"},
  };
  for (const auto& [kind, title] : cases) {
    ComposerRequest request;
    request.body.kind = kind;
    EXPECT_EQ(titles(request)[3], title);
  }
}

TEST(MethodBadgeText, ShortensDeleteAndNamesKinds) {
  const struct {
    ComposerRequestKind kind;
    const char* method;
    const char* badge;
  } cases[] = {
      {ComposerRequestKind::http, "DELETE", "DEL"},  {ComposerRequestKind::http, "delete", "delete"},
      {ComposerRequestKind::http, "PURGE", "PURGE"}, {ComposerRequestKind::graphql, "POST", "GQL"},
      {ComposerRequestKind::websocket, "GET", "WS"}, {ComposerRequestKind::grpc, "GET", "GRPC"},
  };
  for (const auto& c : cases) {
    ComposerRequest request;
    request.kind = c.kind;
    request.method = c.method;
    EXPECT_EQ(methodBadgeText(request), c.badge) << c.method;
  }
}

TEST(SaveStateBadge, SaysNotSavedOrEdited) {
  EXPECT_EQ(saveStateBadge(false, false), "Not saved");
  EXPECT_EQ(saveStateBadge(true, false), "Edited");
  EXPECT_EQ(saveStateBadge(true, true), std::nullopt);
}

TEST(CurlPaste, ImportsOnlyACommandLine) {
  const struct {
    const char* url;
    std::optional<std::string> command;
  } cases[] = {
      {"curl https://api.test/items", "curl https://api.test/items"},
      {"curl -X POST api.test", "curl -X POST api.test"},
      {"  \n curl https://api.test \n", "curl https://api.test"},
      {"curl ", std::nullopt},
      {"curl api.test", std::nullopt},
      {"CURL https://api.test", std::nullopt},
      {"curlhttps://api.test", std::nullopt},
      {"https://api.test/curl -x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(curlPasteCommand(c.url), c.command) << c.url;
}

TEST(JsonBodyStatus, TellsValidityWithReferencesFilledIn) {
  using Kind = JsonStatus::Kind;
  const struct {
    const char* text;
    Kind kind;
    const char* line;
  } cases[] = {
      {"", Kind::hidden, ""},
      {" \n\t", Kind::hidden, ""},
      {"42", Kind::valid, "Valid JSON"},
      {"{\"a\": {{count}}}", Kind::valid, "Valid JSON once variables are filled in"},
      {"{\"a\": \"{{name}}\"}", Kind::valid, "Valid JSON once variables are filled in"},
      {"[1, 2", Kind::problem, nullptr},
      {"{{broken", Kind::problem, nullptr},
  };
  for (const auto& c : cases) {
    const JsonStatus status = jsonStatus(c.text);
    EXPECT_EQ(status.kind, c.kind) << c.text;
    if (c.line) {
      EXPECT_EQ(status.text, c.line) << c.text;
    }
  }
  // A trailing comma: the parser's own sentence, on one line.
  const auto problem = jsonProblem("{\"a\": 1,}");
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find("line 1"), std::string::npos) << *problem;
  EXPECT_EQ(problem->find('\n'), std::string::npos);
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(problem->front())));
}

TEST(JsonBodyStatus, PrettyFormReindentsAsWritten) {
  EXPECT_EQ(prettyJsonForm("{\"items\":[],\"meta\":{}}"), "{\n  \"items\": [],\n  \"meta\": {}\n}");
  EXPECT_EQ(prettyJsonForm("42"), "42");
  EXPECT_EQ(prettyJsonForm(""), std::nullopt);
  EXPECT_EQ(prettyJsonForm("{\"a\": {{count}}}"), std::nullopt);
  EXPECT_FALSE(parsesAsJson("{\"a\": {{count}}}"));
  EXPECT_TRUE(parsesAsJson("{\"a\": \"{{name}}\"}"));
  EXPECT_FALSE(parsesAsJson(""));
}

TEST(GraphQLVariables, MustBeAnObjectOrArrayUnlessTheyHoldReferences) {
  EXPECT_TRUE(graphQLVariablesInvalid("42"));
  EXPECT_TRUE(graphQLVariablesInvalid("{\"a\": }"));
  EXPECT_FALSE(graphQLVariablesInvalid("{\"a\": 1}"));
  EXPECT_FALSE(graphQLVariablesInvalid(" [1] "));
  EXPECT_FALSE(graphQLVariablesInvalid("   "));
  EXPECT_FALSE(graphQLVariablesInvalid("{\"id\": {{id}}"));
}

}  // namespace
}  // namespace corvane
