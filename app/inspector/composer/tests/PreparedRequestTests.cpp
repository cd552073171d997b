// Request preparation: the URL's scheme, query and checks, the headers with authentication and
// content type, each body kind, the multipart body with real files, the refusals that keep
// unsafe texts off the wire, and the variables each step resolves and reports; splitQuery and
// the variable resolver it all rests on.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/PreparedRequest.hpp"

namespace corvane {
namespace {

using Kind = ComposerError::Kind;

std::string text(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<absent>");
}

ComposerRequest request(std::string url) {
  ComposerRequest r;
  r.url = std::move(url);
  return r;
}

ComposerPair row(std::string name, std::string value, bool enabled = true) {
  return {Uuid::random(), std::move(name), std::move(value), enabled};
}

VariableResolver variables(VariableResolver::Layer layer = {}) { return {{std::move(layer)}, nullptr}; }

std::expected<PreparedRequest, ComposerError> prepare(const ComposerRequest& r, bool forSending = true,
                                                      const VariableResolver& v = variables(),
                                                      const FixedSecrets& secrets = FixedSecrets()) {
  return PreparedRequest::prepare(r, v, secrets, forSending);
}

TEST(VariableResolverTest, ReferencesResolveThroughLayersNestedAndReportWhatIsMissing) {
  VariableResolver resolver{
      {{{"a", "{{b}}/x"}, {"b", "B"}, {"self", "<{{self}}>"}, {"host", "first"}}, {{"host", "second"}, {"later", "L"}}},
      [](std::string_view name) -> std::optional<std::string> {
        if (name == "$id") return "{{a}}";
        return std::nullopt;
      }};
  struct Case {
    std::string in, out;
    std::vector<std::string> missing;
  };
  const std::vector<Case> cases = {
      {"plain text", "plain text", {}},
      {"{{a}}", "B/x", {}},
      {"{{ host }}-{{later}}", "first-L", {}},
      {"{{$id}}", "{{a}}", {}},  // a dynamic value is not resolved further
      {"{{$nope}} {{x}} {{x}} {{y}}", "{{$nope}} {{x}} {{x}} {{y}}", {"$nope", "x", "y"}},
      {"{{self}}", "<{{self}}>", {}},
      {"{{}} {{ }} {{a", "{{}} {{ }} {{a", {}},
      // An opening pair before a name holding "{" is text, and the search goes on behind the pair.
      {"{{{b}}}", "{{{b}}}", {}},
      {"x{{{{b}}", "x{{B", {}},
      {"{{b\n}}", "{{b\n}}", {"b\n"}},
      {"}}{{b}}{{", "}}B{{", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const auto resolved = resolver.resolve(c.in);
    EXPECT_EQ(resolved.text, c.out);
    EXPECT_EQ(resolved.missing, c.missing);
  }
  // Eight levels expand; the ninth stays as written and is not reported.
  VariableResolver::Layer chain;
  for (int i = 0; i < 9; ++i) chain["v" + std::to_string(i)] = "{{v" + std::to_string(i + 1) + "}}";
  chain["v9"] = "end";
  const VariableResolver longer{{chain}, nullptr};
  const auto deep = longer.resolve("{{v0}}");
  EXPECT_EQ(deep.text, "{{v8}}");
  EXPECT_TRUE(deep.missing.empty());
  chain["v7"] = "end";
  const VariableResolver shorter{{chain}, nullptr};
  EXPECT_EQ(shorter.resolve("{{v0}}").text, "end");
}

TEST(VariableResolverTest, ALayerTakesEnabledNamedRowsTheLaterOfANameWinning) {
  const auto layer = VariableResolver::layer({row("a", "1"), row("", "x"), row("b", "off", false), row("a", "2")});
  const VariableResolver::Layer want = {{"a", "2"}};
  EXPECT_EQ(layer, want);
}

TEST(PreparedRequestTest, TheURLGainsAScheme) {
  const std::vector<std::tuple<ComposerRequestKind, std::string, std::string>> cases = {
      {ComposerRequestKind::http, "example.com/a", "http://example.com/a"},
      {ComposerRequestKind::websocket, "example.com/ws", "ws://example.com/ws"},
      {ComposerRequestKind::http, "  https://example.com \n", "https://example.com"},
      {ComposerRequestKind::http, "{{baseUrl}}/users", "{{baseUrl}}/users"},
      {ComposerRequestKind::http, "", ""},
  };
  for (const auto& [kind, url, want] : cases) {
    SCOPED_TRACE(url);
    ComposerRequest r = request(url);
    r.kind = kind;
    const auto prepared = prepare(r, false);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->url, want);
  }
}

TEST(PreparedRequestTest, SendingChecksTheURLWhileExportOnlyReportsWhatIsMissing) {
  const ComposerRequest users = request("{{baseUrl}}/users");
  const auto lenient = prepare(users, false);
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->url, "{{baseUrl}}/users");
  EXPECT_EQ(lenient->missing, std::vector<std::string>{"baseUrl"});
  const auto strict = prepare(users, true);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().kind, Kind::missingVariables);
  EXPECT_EQ(strict.error().description(), "Not defined: {{baseUrl}}");

  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"ftp://example.com/", "Not a valid URL: ftp://example.com/"},
      {"HTTPS://example.com/", std::nullopt},
      {"wss://example.com/", std::nullopt},
      {"", "Not a valid URL: empty"},
      {"http:///nohost", "Not a valid URL: http:///nohost"},
      {"http://exa mple.com/", "Not a valid URL: http://exa mple.com/"},
      {"http://[::1]:8080/", std::nullopt},
  };
  for (const auto& [url, error] : cases) {
    SCOPED_TRACE(url);
    const auto prepared = prepare(request(url));
    if (error) {
      ASSERT_FALSE(prepared);
      EXPECT_EQ(prepared.error().description(), *error);
      EXPECT_TRUE(prepare(request(url), false)) << "export never fails on the URL";
    } else {
      EXPECT_TRUE(prepared) << prepared.error().description();
    }
  }
}

TEST(PreparedRequestTest, EnabledNamedParametersAreEncodedAndJoinedToTheURL) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://x/a", "http://x/a?q=a%26b%3Dc&s=a%20b"},
      {"http://x/a?", "http://x/a?q=a%26b%3Dc&s=a%20b"},
      {"http://x/a?x=1&", "http://x/a?x=1&q=a%26b%3Dc&s=a%20b"},
      {"http://x/a?x=1", "http://x/a?x=1&q=a%26b%3Dc&s=a%20b"},
      {"http://x/a#top", "http://x/a?q=a%26b%3Dc&s=a%20b#top"},
      {"http://x/a?x=1#top?", "http://x/a?x=1&q=a%26b%3Dc&s=a%20b#top?"},
  };
  for (const auto& [url, want] : cases) {
    ComposerRequest r = request(url);
    r.params = {row("q", "a&b=c"), row("off", "1", false), row("", "nameless"), row("s", "a b")};
    const auto prepared = prepare(r);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->url, want);
  }
  EXPECT_EQ(queryEncoded("é+#?/:@~"), "%C3%A9%2B%23%3F/:@~");
}

TEST(PreparedRequestTest, AuthenticationHeadersFollowTheKindAndGiveWayToTheUsersOwn) {
  struct Case {
    const char* why;
    ComposerAuthKind kind;
    std::string username, headerName;
    std::optional<std::string> secret;
    std::vector<ComposerPair> headers;
    std::vector<HTTPHeader> want;
  };
  const std::vector<Case> cases = {
      {"bearer", ComposerAuthKind::bearer, "", "", "t0k", {}, {{"Authorization", "Bearer t0k"}}},
      {"bearer without a secret", ComposerAuthKind::bearer, "", "", std::nullopt, {}, {{"Authorization", "Bearer "}}},
      {"bearer with the user's own",
       ComposerAuthKind::bearer,
       "",
       "",
       "t",
       {row("aUTHORIZATION", "mine")},
       {{"aUTHORIZATION", "mine"}}},
      {"a disabled own header does not count",
       ComposerAuthKind::bearer,
       "",
       "",
       "t",
       {row("Authorization", "mine", false)},
       {{"Authorization", "Bearer t"}}},
      {"basic", ComposerAuthKind::basic, "ada", "", "pw", {}, {{"Authorization", "Basic YWRhOnB3"}}},
      {"basic without a user name", ComposerAuthKind::basic, "", "", "pw", {}, {{"Authorization", "Basic OnB3"}}},
      {"api key", ComposerAuthKind::apiKey, "", "X-Key", "k", {}, {{"X-Key", "k"}}},
      {"api key with an empty header name", ComposerAuthKind::apiKey, "", "", "k", {}, {{"X-API-Key", "k"}}},
      {"api key without a secret", ComposerAuthKind::apiKey, "", "X-Key", std::nullopt, {}, {{"X-Key", ""}}},
      {"api key with the user's own",
       ComposerAuthKind::apiKey,
       "",
       "X-Key",
       "k",
       {row("x-key", "mine")},
       {{"x-key", "mine"}}},
      {"api key named Authorization is not stopped by another header",
       ComposerAuthKind::apiKey,
       "",
       "X-Key",
       "k",
       {row("Authorization", "a")},
       {{"Authorization", "a"}, {"X-Key", "k"}}},
      {"none", ComposerAuthKind::none, "ada", "X", "t", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ComposerRequest r = request("http://x/");
    r.auth.kind = c.kind;
    r.auth.username = c.username;
    r.auth.headerName = c.headerName;
    r.headers = c.headers;
    std::map<std::string, std::string, std::less<>> table;
    if (c.secret) table[r.auth.secretRef] = *c.secret;
    const auto prepared = prepare(r, true, variables(), FixedSecrets(table));
    ASSERT_TRUE(prepared) << prepared.error().description();
    EXPECT_EQ(prepared->headers, c.want);
  }
}

TEST(PreparedRequestTest, TheSecretIsResolvedForEveryKindSoItsNamesAreReported) {
  ComposerRequest r = request("http://x/");
  r.auth.kind = ComposerAuthKind::none;
  const auto prepared =
      prepare(r, true, variables(), FixedSecrets(FixedSecrets::Table{{r.auth.secretRef, "{{tokenVar}}"}}));
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->missing, std::vector<std::string>{"tokenVar"});
  r.auth.kind = ComposerAuthKind::bearer;
  const auto resolved = prepare(r, true, variables({{"tokenVar", "abc"}}),
                                FixedSecrets(FixedSecrets::Table{{r.auth.secretRef, "{{tokenVar}}"}}));
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->headers, (std::vector<HTTPHeader>{{"Authorization", "Bearer abc"}}));
}

TEST(PreparedRequestTest, EachBodyKindIsBuiltWithItsContentType) {
  struct Case {
    const char* why;
    ComposerRequestKind kind;
    std::string method;
    ComposerBody body;
    std::vector<ComposerPair> headers;
    std::string wantMethod;
    ComposerBodyKind wantKind;
    std::string wantBody;
    std::vector<HTTPHeader> wantHeaders;
  };
  ComposerBody json;
  json.kind = ComposerBodyKind::json;
  json.text = " {\"a\": \"{{v}}\"} ";
  ComposerBody emptyJSON;
  emptyJSON.kind = ComposerBodyKind::json;
  ComposerBody form;
  form.kind = ComposerBodyKind::form;
  form.form = {row("a b", "1&2"), row("off", "x", false), row("", "y"), row("c", "{{v}}")};
  ComposerBody raw;
  raw.kind = ComposerBodyKind::raw;
  raw.text = "hi {{v}}";
  raw.rawContentType = "text/{{v}}";
  ComposerBody rawUntyped = raw;
  rawUntyped.rawContentType = "";
  ComposerBody graphql;
  graphql.kind = ComposerBodyKind::graphql;
  graphql.graphQLQuery = "query { a/b }";
  graphql.graphQLVariables = "  42 ";
  ComposerBody graphqlBadVariables = graphql;
  graphqlBadVariables.graphQLVariables = "{not json";
  ComposerBody graphqlObject = graphql;
  graphqlObject.graphQLVariables = "{\"z\": 1, \"a\": \"{{v}}\"}";
  const std::vector<Case> cases = {
      {"json keeps its spaces",
       ComposerRequestKind::http,
       "post",
       json,
       {},
       "POST",
       ComposerBodyKind::json,
       " {\"a\": \"V\"} ",
       {{"Content-Type", "application/json"}}},
      {"an empty json body is present",
       ComposerRequestKind::http,
       "PUT",
       emptyJSON,
       {},
       "PUT",
       ComposerBodyKind::json,
       "",
       {{"Content-Type", "application/json"}}},
      {"the user's content type stays",
       ComposerRequestKind::http,
       "POST",
       json,
       {row("content-type", "text/x")},
       "POST",
       ComposerBodyKind::json,
       " {\"a\": \"V\"} ",
       {{"content-type", "text/x"}}},
      {"form",
       ComposerRequestKind::http,
       "POST",
       form,
       {},
       "POST",
       ComposerBodyKind::form,
       "a%20b=1%262&c=V",
       {{"Content-Type", "application/x-www-form-urlencoded"}}},
      {"raw with its type as written",
       ComposerRequestKind::http,
       "POST",
       raw,
       {},
       "POST",
       ComposerBodyKind::raw,
       "hi V",
       {{"Content-Type", "text/{{v}}"}}},
      {"raw without a type",
       ComposerRequestKind::http,
       "POST",
       rawUntyped,
       {},
       "POST",
       ComposerBodyKind::raw,
       "hi V",
       {{"Content-Type", "text/plain"}}},
      {"graphql request is posted",
       ComposerRequestKind::graphql,
       "PUT",
       graphql,
       {},
       "POST",
       ComposerBodyKind::graphql,
       R"({"query":"query { a/b }","variables":42})",
       {{"Content-Type", "application/json"}}},
      {"graphql body on http keeps its method",
       ComposerRequestKind::http,
       "PUT",
       graphql,
       {},
       "PUT",
       ComposerBodyKind::graphql,
       R"({"query":"query { a/b }","variables":42})",
       {{"Content-Type", "application/json"}}},
      {"graphql variables that are not JSON are left out",
       ComposerRequestKind::graphql,
       "POST",
       graphqlBadVariables,
       {},
       "POST",
       ComposerBodyKind::graphql,
       R"({"query":"query { a/b }"})",
       {{"Content-Type", "application/json"}}},
      {"graphql variables compact with sorted keys",
       ComposerRequestKind::graphql,
       "POST",
       graphqlObject,
       {},
       "POST",
       ComposerBodyKind::graphql,
       R"({"query":"query { a/b }","variables":{"a":"V","z":1}})",
       {{"Content-Type", "application/json"}}},
      {"websocket sends no body",
       ComposerRequestKind::websocket,
       "POST",
       json,
       {},
       "GET",
       ComposerBodyKind::none,
       "<absent>",
       {}},
      {"none",
       ComposerRequestKind::http,
       "delete",
       ComposerBody{},
       {},
       "DELETE",
       ComposerBodyKind::none,
       "<absent>",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ComposerRequest r = request("http://x/");
    r.kind = c.kind;
    r.method = c.method;
    r.body = c.body;
    r.headers = c.headers;
    const auto prepared = prepare(r, true, variables({{"v", "V"}}));
    ASSERT_TRUE(prepared) << prepared.error().description();
    EXPECT_EQ(prepared->method, c.wantMethod);
    EXPECT_EQ(prepared->bodyKind, c.wantKind);
    EXPECT_EQ(text(prepared->body), c.wantBody);
    EXPECT_EQ(prepared->headers, c.wantHeaders);
    EXPECT_TRUE(prepared->parts.empty());
  }
}

TEST(PreparedRequestTest, AGrpcRequestIsRefusedInEitherMode) {
  ComposerRequest r = request("{{nothing}}");
  r.kind = ComposerRequestKind::grpc;
  for (const bool sending : {true, false}) {
    const auto prepared = prepare(r, sending);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().description(), "gRPC is not supported yet");
  }
}

class MultipartTest : public ::testing::Test {
 protected:
  testing::TempFolder temp;
  std::filesystem::path file(const std::string& name, const std::string& bytes) {
    const auto path = temp.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(MultipartTest, PartsAreWrittenInOrderWithFilesReadWholeAndTheUsersContentTypeReplaced) {
  const auto data = file("a \"b\".bin", std::string("\x00\x01rest", 6));
  ComposerRequest r = request("http://x/");
  r.method = "POST";
  r.headers = {row("Content-Type", "text/plain"), row("X-A", "1")};
  r.body.kind = ComposerBodyKind::multipart;
  r.body.parts = {ComposerPart{Uuid::random(), "na\"me", "v {{v}}", std::nullopt, "text/plain", true},
                  ComposerPart{Uuid::random(), "off", "x", std::nullopt, std::nullopt, false},
                  ComposerPart{Uuid::random(), "", "x", std::nullopt, std::nullopt, true},
                  ComposerPart{Uuid::random(), "file", "ignored", data.string(), std::nullopt, true},
                  ComposerPart{Uuid::random(), "typed", "", data.string(), "", true}};
  const auto prepared = prepare(r, true, variables({{"v", "V"}}));
  ASSERT_TRUE(prepared) << prepared.error().description();
  ASSERT_EQ(prepared->headers.size(), 2u);
  EXPECT_EQ(prepared->headers[0], (HTTPHeader{"X-A", "1"}));
  const std::string type = prepared->headers[1].value;
  ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=CorvaneBoundary")) << type;
  const std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_EQ(boundary.size(), std::string("CorvaneBoundary").size() + 32);
  EXPECT_EQ(boundary.find('-'), std::string::npos);
  const std::string name = data.filename().string();
  const std::string want = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"na%22me\"\r\n" +
                           "Content-Type: text/plain\r\n\r\nv V\r\n" + "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a %22b%22.bin\"\r\n" +
                           "Content-Type: application/octet-stream\r\n\r\n" + std::string("\x00\x01rest", 6) +
                           "\r\n--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"typed\"; filename=\"a %22b%22.bin\"\r\n" +
                           "Content-Type: \r\n\r\n" + std::string("\x00\x01rest", 6) + "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(text(prepared->body), want);
  EXPECT_EQ(prepared->parts.size(), 3u);
  EXPECT_EQ(prepared->parts[1].filePath, data.string());
  EXPECT_NE(prepare(r, true, variables({{"v", "V"}}))->headers[1].value, type) << "a new boundary every time";
  (void)name;

  // Export never reads the files and leaves the body out.
  r.body.parts.push_back(ComposerPart{Uuid::random(), "gone", "", (temp.path() / "missing").string(), {}, true});
  const auto exported = prepare(r, false);
  ASSERT_TRUE(exported);
  EXPECT_FALSE(exported->body);
  EXPECT_EQ(exported->parts.size(), 4u);
  const auto sent = prepare(r, true);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().description(), "Cannot read the file " + (temp.path() / "missing").string());
}

TEST_F(MultipartTest, NoEnabledNamedPartsGiveTheClosingLineAlone) {
  const auto body = PreparedRequest::multipartBody({}, "B");
  ASSERT_TRUE(body);
  EXPECT_EQ(std::string(body->begin(), body->end()), "--B--\r\n");
  const std::vector<PreparedPart> parts = {{"a\r\nb", "x", std::nullopt, std::nullopt}};
  const auto escaped = PreparedRequest::multipartBody(parts, "B");
  EXPECT_EQ(std::string(escaped->begin(), escaped->end()),
            "--B\r\nContent-Disposition: form-data; name=\"a%0D%0Ab\"\r\n\r\nx\r\n--B--\r\n");
}

TEST(PreparedRequestTest, SendingRefusesWhatWouldChangeTheRequestOnTheWire) {
  struct Case {
    const char* why;
    std::function<void(ComposerRequest&)> change;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"a method with a space", [](ComposerRequest& r) { r.method = "GET /x"; },
       "The method GET /X is not a valid HTTP method."},
      {"an empty method", [](ComposerRequest& r) { r.method = ""; }, "The method  is not a valid HTTP method."},
      {"a header name with a colon", [](ComposerRequest& r) { r.headers = {row("X-A:", "1")}; },
       "The header name X-A: is not a valid HTTP header name."},
      {"a header value with a line break resolved in",
       [](ComposerRequest& r) { r.headers = {row("X-Trace", "a{{nl}}Injected: 1")}; },
       "The header X-Trace holds a line break."},
      {"a header value with a NUL", [](ComposerRequest& r) { r.headers = {row("X-Trace", std::string("a\0b", 3))}; },
       "The header X-Trace holds a NUL character."},
      {"a raw content type with a line break",
       [](ComposerRequest& r) {
         r.body.kind = ComposerBodyKind::raw;
         r.body.rawContentType = "text/plain\r\nX: 1";
       },
       "The header Content-Type holds a line break."},
      {"a part content type that is no media type",
       [](ComposerRequest& r) {
         r.body.kind = ComposerBodyKind::multipart;
         r.body.parts = {ComposerPart{Uuid::random(), "p", "v", std::nullopt, "text/plain\r\nX-Evil: 1", true}};
       },
       "The content type of the part p is not a valid media type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ComposerRequest r = request("http://x/");
    c.change(r);
    const auto vars = variables({{"nl", "\r\n"}});
    const auto sent = prepare(r, true, vars);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().description(), c.description);
    EXPECT_TRUE(prepare(r, false, vars)) << "export shows the request; its renderers escape the texts";
  }
  ComposerRequest tokenWithBreak = request("http://x/");
  tokenWithBreak.auth.kind = ComposerAuthKind::bearer;
  const auto sent = prepare(tokenWithBreak, true, variables(),
                            FixedSecrets(FixedSecrets::Table{{tokenWithBreak.auth.secretRef, "abc\nX: 1"}}));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().description(), "The header Authorization holds a line break.");
  ComposerRequest typed = request("http://x/");
  typed.body.kind = ComposerBodyKind::multipart;
  typed.body.parts = {ComposerPart{Uuid::random(), "p", "v", std::nullopt, "application/json; charset=utf-8", true}};
  EXPECT_TRUE(prepare(typed));
}

TEST(PreparedRequestTest, AnUndefinedNameIsListedOnceWhereItWasFirstMet) {
  ComposerRequest r = request("http://x/{{a}}");
  r.headers = {row("X-{{b}}", "{{a}}")};
  r.body.kind = ComposerBodyKind::json;
  r.body.text = "{{c}}{{b}}";
  const auto prepared = prepare(r, false);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->missing, (std::vector<std::string>{"a", "b", "c"}));
  // Sending fails on the URL's names only when the URL still holds a reference.
  const auto sent = prepare(r, true);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().names, std::vector<std::string>{"a"});
}

TEST(PreparedRequestTest, APreparedRequestRoundTripsItsJSONWithTheBodyInBase64) {
  ComposerRequest r = request("http://x/");
  r.body.kind = ComposerBodyKind::raw;
  r.body.text = "hello";
  auto prepared = prepare(r, false);
  ASSERT_TRUE(prepared);
  prepared->parts = {{"a", "b", "/p", std::nullopt}};
  prepared->missing = {"m"};
  const json::Value written = json::to(*prepared);
  EXPECT_EQ(written["body"], "aGVsbG8=");
  EXPECT_FALSE(written["parts"][0].contains("contentType"));
  EXPECT_EQ(json::from<PreparedRequest>(written), *prepared);
  prepared->body.reset();
  EXPECT_FALSE(json::to(*prepared).contains("body"));
}

TEST(SplitQueryTest, TheQueryBecomesRowsAndTheFragmentStays) {
  const auto split = splitQuery("http://x/p?a=1&&b=x+y%21#frag");
  EXPECT_EQ(split.url, "http://x/p#frag");
  ASSERT_EQ(split.query.size(), 2u);
  EXPECT_EQ(split.query[0].name, "a");
  EXPECT_EQ(split.query[0].value, "1");
  EXPECT_EQ(split.query[1].name, "b");
  EXPECT_EQ(split.query[1].value, "x y!");
  EXPECT_TRUE(split.query[1].enabled);
  EXPECT_EQ(splitQuery("http://x/p").url, "http://x/p");
  EXPECT_TRUE(splitQuery("http://x/p").query.empty());
  const std::vector<std::tuple<std::string, std::string, std::string>> items = {
      {"flag", "flag", ""},      {"a=b=c", "a", "b=c"},         {"t={{x}}%20", "t", "{{x}}%20"},
      {"bad=%zz", "bad", "%zz"}, {"latin=%E9", "latin", "%E9"}, {"%C3%A9=%2B", "\xC3\xA9", "+"},
      {"=v", "", "v"},
  };
  for (const auto& [item, name, value] : items) {
    SCOPED_TRACE(item);
    const ComposerPair pair = queryPair(item);
    EXPECT_EQ(pair.name, name);
    EXPECT_EQ(pair.value, value);
  }
  EXPECT_EQ(uniqueNames({"a", "b", "a", "c", "b"}), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace corvane
