// curl import on lines as browsers copy them and as documentation writes them, the word reader's
// quoting rules, the option scan's edges, the body rules, credentials kept apart, and the
// Inspector's own "Copy as cURL" brought back through import and preparation.

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "corvane/app/inspector/composer/CodeExport.hpp"
#include "corvane/app/inspector/composer/CurlImport.hpp"
#include "corvane/app/inspector/composer/PreparedRequest.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {
namespace {

using Error = ComposerImportError;

CurlImport::Result imported(std::string_view line) {
  auto result = CurlImport::parse(line);
  EXPECT_TRUE(result) << line;
  return result ? *result : CurlImport::Result{};
}

using Rows = std::vector<std::pair<std::string, std::string>>;

Rows rows(const std::vector<ComposerPair>& pairs) {
  Rows out;
  for (const ComposerPair& pair : pairs) {
    EXPECT_TRUE(pair.enabled);
    out.emplace_back(pair.name, pair.value);
  }
  return out;
}

TEST(CurlWords, QuotingReadsAsTheShellWould) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"curl  a\t b\n", {"curl", "a", "b"}},
      {"ab'c d'e", {"abc de"}},
      {"'' \"\"", {"", ""}},
      {"a\\ b \\'q\\'", {"a b", "'q'"}},
      {"curl \\\n  -X \\\r\n  POST", {"curl", "-X", "POST"}},
      {"lo\\\nng", {"long"}},
      {"end\\", {"end"}},
      {"'no \\escapes $HOME'", {"no \\escapes $HOME"}},
      {"\"q\\\" \\\\ \\$ \\` \\x\"", {"q\" \\ $ ` \\x"}},
      {"\"a\\\nb\"", {"ab"}},
      {"$'tab\\there\\nnl\\r\\0z\\'q\\\\'", {std::string("tab\there\nnl\r\0z'q\\", 17)}},
      {"a$b $", {"a$b", "$"}},
      {"x$'y'z", {"xyz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto words = CurlImport::tokenize(c.text);
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, c.words);
  }
  for (const char* open : {"curl 'x", "curl \"x", "curl $'x", "curl \"x\\\"", "curl -H 'a' https://x 'b"}) {
    const auto words = CurlImport::tokenize(open);
    ASSERT_FALSE(words) << open;
    EXPECT_EQ(words.error(), Error::unterminatedQuote);
    const auto result = CurlImport::parse(open);
    ASSERT_FALSE(result) << open;
    EXPECT_EQ(result.error(), Error::unterminatedQuote);
  }
}

TEST(CurlImportTest, TheCommandMustBeCurlWithAURL) {
  const std::vector<std::pair<std::string, Error>> cases = {
      {"", Error::notCurl},
      {"   ", Error::notCurl},
      {"wget https://x", Error::notCurl},
      {"curl", Error::noURL},
      {"curl -H", Error::noURL},
      {"curl -s -L", Error::noURL},
      {"curl ''", Error::noURL},
      {"curlx https://x", Error::notCurl},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    const auto result = CurlImport::parse(text);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), error);
  }
  EXPECT_EQ(description(Error::unterminatedQuote), "A quote in the command is not closed.");
  EXPECT_TRUE(CurlImport::parse("/usr/bin/curl https://x"));
}

TEST(CurlImportTest, APlainHostIsAGetNamedByHostAndPath) {
  const auto result = imported("curl host");
  EXPECT_EQ(result.request.url, "http://host");
  EXPECT_EQ(result.request.method, "GET");
  EXPECT_EQ(result.request.name, "GET host/");
  EXPECT_TRUE(result.request.params.empty());
  EXPECT_EQ(result.request.body.kind, ComposerBodyKind::none);
  EXPECT_FALSE(result.secret);
  EXPECT_TRUE(result.request.options.followRedirects);
  EXPECT_TRUE(Uuid::parse(result.request.auth.secretRef));

  const auto post = imported("curl -X post 'https://host/p?a=1&b=x+y'");
  EXPECT_EQ(post.request.method, "POST");
  EXPECT_EQ(post.request.url, "https://host/p");
  EXPECT_EQ(rows(post.request.params), (Rows{{"a", "1"}, {"b", "x y"}}));
  EXPECT_EQ(post.request.name, "POST host/p");
  EXPECT_EQ(imported("curl 'https://host/a%20b?x=1#f'").request.name, "GET host/a b");
  EXPECT_EQ(imported("curl 'http://{{host}}/x'").request.name, "GET http://{{host}}/x");
}

TEST(CurlImportTest, FirefoxCopyAsCurl) {
  const auto result = imported(
      "curl 'https://api.example.com/v1/items?page=2&sort=name' --compressed -X POST "
      "-H 'User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0' "
      "-H 'Accept: application/json' -H 'Accept-Language: en-US,en;q=0.5' -H 'Accept-Encoding: gzip, deflate, br' "
      "-H 'Content-Type: application/json' -H 'Authorization: Bearer eyJhbGciOi.abc.def' "
      "-H 'Origin: https://app.example.com' -H 'Connection: keep-alive' -H 'Cookie: sid=abc123; theme=dark' "
      "-H 'Sec-Fetch-Dest: empty' --data-raw '{\"name\":\"Ada\",\"tags\":[\"x\"]}'");
  const ComposerRequest& r = result.request;
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, "https://api.example.com/v1/items");
  EXPECT_EQ(rows(r.params), (Rows{{"page", "2"}, {"sort", "name"}}));
  EXPECT_EQ(r.auth.kind, ComposerAuthKind::bearer);
  EXPECT_EQ(result.secret, "eyJhbGciOi.abc.def");
  EXPECT_EQ(r.body.kind, ComposerBodyKind::json);
  EXPECT_EQ(r.body.text, "{\n  \"name\": \"Ada\",\n  \"tags\": [\n    \"x\"\n  ]\n}");
  EXPECT_EQ(rows(r.headers),
            (Rows{{"User-Agent", "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0"},
                  {"Accept", "application/json"},
                  {"Accept-Language", "en-US,en;q=0.5"},
                  {"Accept-Encoding", "gzip, deflate, br"},
                  {"Origin", "https://app.example.com"},
                  {"Connection", "keep-alive"},
                  {"Cookie", "sid=abc123; theme=dark"},
                  {"Sec-Fetch-Dest", "empty"}}));
  EXPECT_EQ(r.name, "POST api.example.com/v1/items");
}

TEST(CurlImportTest, ChromiumCopyAsCurlWithLineContinuationsCookiesAndDollarQuotes) {
  const auto result = imported(
      "curl 'https://shop.example.com/cart' \\\n"
      "  -H 'accept: */*' \\\n"
      "  -H 'accept-language: en-GB,en;q=0.9' \\\n"
      "  -b 'sid=abc123; theme=dark' \\\n"
      "  -H 'content-type: application/x-www-form-urlencoded; charset=UTF-8' \\\n"
      "  -H 'origin: https://shop.example.com' \\\n"
      "  -H 'sec-ch-ua-platform: \"Linux\"' \\\n"
      "  -H 'user-agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/126.0 Safari/537.36' \\\n"
      "  --data-raw $'item=42&note=it\\'s+a%20gift&tab=a\\tb'");
  const ComposerRequest& r = result.request;
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, "https://shop.example.com/cart");
  EXPECT_EQ(r.body.kind, ComposerBodyKind::form);
  EXPECT_EQ(rows(r.body.form), (Rows{{"item", "42"}, {"note", "it's a gift"}, {"tab", "a\tb"}}));
  EXPECT_EQ(rows(r.headers),
            (Rows{{"accept", "*/*"},
                  {"accept-language", "en-GB,en;q=0.9"},
                  {"Cookie", "sid=abc123; theme=dark"},
                  {"origin", "https://shop.example.com"},
                  {"sec-ch-ua-platform", "\"Linux\""},
                  {"user-agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/126.0 Safari/537.36"}}));
  EXPECT_FALSE(result.secret);
}

TEST(CurlImportTest, DocumentationForms) {
  const auto basic = imported("curl -u ada:pa:ss https://api.example.com/me");
  EXPECT_EQ(basic.request.auth.kind, ComposerAuthKind::basic);
  EXPECT_EQ(basic.request.auth.username, "ada");
  EXPECT_EQ(basic.secret, "pa:ss");
  const auto userOnly = imported("curl --user ada https://x");
  EXPECT_EQ(userOnly.request.auth.username, "ada");
  EXPECT_FALSE(userOnly.secret);
  for (const char* line :
       {"curl --oauth2-bearer T0K -u ada:pw https://x", "curl -u ada:pw --oauth2-bearer T0K https://x"}) {
    const auto both = imported(line);
    EXPECT_EQ(both.request.auth.kind, ComposerAuthKind::bearer) << line;
    EXPECT_EQ(both.request.auth.username, "ada");
    EXPECT_EQ(both.secret, "T0K");
  }

  const passwd* me = ::getpwuid(::geteuid());
  ASSERT_NE(me, nullptr);
  const auto form = imported(
      "curl -F 'f=@~/a.png;type=image/png' -F 'doc=@\"/tmp/my file.txt\"' -F note=hi --form-string 'raw=@x' "
      "-H 'Content-Type: multipart/form-data' https://up.example.com/files");
  EXPECT_EQ(form.request.method, "POST");
  EXPECT_EQ(form.request.body.kind, ComposerBodyKind::multipart);
  ASSERT_EQ(form.request.body.parts.size(), 4u);
  EXPECT_EQ(form.request.body.parts[0].filePath, std::string(me->pw_dir) + "/a.png");
  EXPECT_EQ(form.request.body.parts[0].contentType, "image/png");
  EXPECT_EQ(form.request.body.parts[0].value, "");
  EXPECT_EQ(form.request.body.parts[2].value, "hi");
  EXPECT_FALSE(form.request.body.parts[2].filePath);
  EXPECT_EQ(form.request.body.parts[3].value, "@x");
  EXPECT_FALSE(form.request.body.parts[3].filePath);
  EXPECT_TRUE(form.request.headers.empty());
  const auto rootHome = CurlImport::formPart("f=@~root/x;type=", false);
  EXPECT_EQ(rootHome.filePath, std::string(::getpwnam("root")->pw_dir) + "/x");
  EXPECT_EQ(rootHome.contentType, "");
  EXPECT_EQ(CurlImport::formPart("f=@~nosuchuser1234/x", false).filePath, "~nosuchuser1234/x");
  EXPECT_EQ(CurlImport::formPart("f=<body.txt", false).filePath, "body.txt");
  EXPECT_EQ(CurlImport::formPart("lonely", false).name, "lonely");

  const auto json = imported("curl --json '{\"a\":' --json '1}' -H 'content-type: application/json' https://x/j");
  EXPECT_EQ(json.request.method, "POST");
  EXPECT_EQ(json.request.body.kind, ComposerBodyKind::json);
  EXPECT_EQ(json.request.body.text, "{\n  \"a\": 1\n}");
  EXPECT_EQ(rows(json.request.headers), (Rows{{"Accept", "application/json"}}));
  EXPECT_EQ(rows(imported("curl --json 1 -H 'ACCEPT: text/x' https://x").request.headers),
            (Rows{{"ACCEPT", "text/x"}}));

  const auto search = imported("curl -G -d q=1 --data-urlencode 'lang=en gb&x' 'https://host/s?x=2'");
  EXPECT_EQ(search.request.method, "GET");
  EXPECT_EQ(search.request.body.kind, ComposerBodyKind::none);
  EXPECT_EQ(rows(search.request.params), (Rows{{"x", "2"}, {"q", "1"}, {"lang", "en gb&x"}}));
  EXPECT_EQ(CurlImport::encodeDataArgument("q=a b&c"), "q=a%20b%26c");
  EXPECT_EQ(CurlImport::encodeDataArgument("a b"), "a%20b");

  const auto compact = imported("curl -XPOST -sSL -HX-Trace:7 https://x/p -d a=1");
  EXPECT_EQ(compact.request.method, "POST");
  EXPECT_EQ(rows(compact.request.headers), (Rows{{"X-Trace", "7"}}));
  EXPECT_EQ(imported("curl -sSG https://x -d a=1").request.params.size(), 1u);
  EXPECT_EQ(imported("curl -Is https://x").request.method, "HEAD");
  EXPECT_EQ(imported("curl --url=https://a/ https://b/").request.url, "https://a/");
  EXPECT_EQ(imported("curl https://b/ --url https://a/").request.url, "https://a/");
  EXPECT_EQ(imported("curl https://b/ https://c/").request.url, "https://b/");
  EXPECT_EQ(imported("curl --limit-rate 100K https://b/").request.url, "http://100K");
  EXPECT_EQ(imported("curl -o out.html https://b/").request.url, "https://b/");
  EXPECT_EQ(imported("curl 'host/?next=https://x'").request.url, "host/");
  EXPECT_EQ(imported("curl -L https://b/ -H").request.url, "https://b/");
}

TEST(CurlImportTest, TheBodyRules) {
  struct Case {
    std::string line;
    ComposerBodyKind kind;
    std::string method;
    std::string text;
    std::string rawType;
    Rows headers;
  };
  const std::vector<Case> cases = {
      {"curl x -d a=1 -d b=2", ComposerBodyKind::form, "POST", "", "text/plain", {}},
      {"curl x -d plain", ComposerBodyKind::raw, "POST", "plain", "application/x-www-form-urlencoded", {}},
      {"curl x -d '[1, 2]'", ComposerBodyKind::json, "POST", "[\n  1,\n  2\n]", "text/plain", {}},
      {"curl x -d 42", ComposerBodyKind::raw, "POST", "42", "application/x-www-form-urlencoded", {}},
      {"curl x -d '\"s\"'", ComposerBodyKind::raw, "POST", "\"s\"", "application/x-www-form-urlencoded", {}},
      {"curl x -H 'Content-Type: text/csv' -d 'a,b'", ComposerBodyKind::raw, "POST", "a,b", "text/csv", {}},
      {"curl x -H 'Content-Type: application/vnd.api+json' -d '{\"a\":1}'",
       ComposerBodyKind::json,
       "POST",
       "{\n  \"a\": 1\n}",
       "text/plain",
       {{"Content-Type", "application/vnd.api+json"}}},
      {"curl x -H 'Content-Type: application/json' -d 'not json'",
       ComposerBodyKind::json,
       "POST",
       "not json",
       "text/plain",
       {}},
      {"curl x -H 'Content-Type: application/x-www-form-urlencoded' -d 'nokey'",
       ComposerBodyKind::raw,
       "POST",
       "nokey",
       "application/x-www-form-urlencoded",
       {}},
      {"curl x -d @payload.json",
       ComposerBodyKind::raw,
       "POST",
       "@payload.json",
       "application/x-www-form-urlencoded",
       {}},
      {"curl x -d '&&'", ComposerBodyKind::form, "POST", "", "text/plain", {}},
      {"curl -I x", ComposerBodyKind::none, "HEAD", "", "text/plain", {}},
      {"curl -I x -d a=1", ComposerBodyKind::form, "HEAD", "", "text/plain", {}},
      {"curl -I -G x -X PUT -d a=1", ComposerBodyKind::none, "PUT", "", "text/plain", {}},
      {"curl -X delete x", ComposerBodyKind::none, "DELETE", "", "text/plain", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto result = imported(c.line);
    EXPECT_EQ(result.request.body.kind, c.kind);
    EXPECT_EQ(result.request.method, c.method);
    EXPECT_EQ(result.request.body.text, c.text);
    EXPECT_EQ(result.request.body.rawContentType, c.rawType);
    EXPECT_EQ(rows(result.request.headers), c.headers);
  }
}

TEST(CurlImportTest, OptionsWithArgumentsAndTheirLastOccurrence) {
  EXPECT_EQ(imported("curl -m 2.5 x").request.options.timeout, 2.5);
  EXPECT_EQ(imported("curl -m 5 -m x x").request.options.timeout, 30);
  EXPECT_EQ(imported("curl --max-time=7 x").request.options.timeout, 7);
  EXPECT_EQ(rows(imported("curl -b a=1 -b cookies.txt x").request.headers), (Rows{{"Cookie", "a=1"}}));
  EXPECT_EQ(rows(imported("curl -A 'Agent/1' -e https://r/ -H 'NoColon' -H ' X :  y ' x").request.headers),
            (Rows{{"User-Agent", "Agent/1"}, {"Referer", "https://r/"}, {"X", "y"}}));
  EXPECT_EQ(imported("curl -X GET -X patch x").request.method, "PATCH");
}

TEST(CurlImportTest, AuthorizationHeadersAreTakenOutOnlyWhenUnderstood) {
  const auto bearer = imported("curl x -H 'authorization: bearer  abc '");
  EXPECT_EQ(bearer.request.auth.kind, ComposerAuthKind::bearer);
  EXPECT_EQ(bearer.secret, "abc");
  EXPECT_TRUE(bearer.request.headers.empty());
  const auto badBasic = imported("curl x -H 'Authorization: Basic not-base64!'");
  EXPECT_EQ(badBasic.request.auth.kind, ComposerAuthKind::none);
  EXPECT_EQ(rows(badBasic.request.headers), (Rows{{"Authorization", "Basic not-base64!"}}));
  EXPECT_FALSE(badBasic.secret);
  // "ada:pw" and "nocolon".
  const auto basic = imported("curl x -H 'Authorization: Basic YWRhOnB3' -H 'Authorization: Basic bm9jb2xvbg=='");
  EXPECT_EQ(basic.request.auth.kind, ComposerAuthKind::basic);
  EXPECT_EQ(basic.request.auth.username, "ada");
  EXPECT_EQ(basic.secret, "pw");
  EXPECT_EQ(rows(basic.request.headers), (Rows{{"Authorization", "Basic bm9jb2xvbg=="}}));
  const auto last = imported("curl x -H 'Authorization: Basic YWRhOnB3' -H 'Authorization: Bearer t'");
  EXPECT_EQ(last.request.auth.kind, ComposerAuthKind::bearer);
  EXPECT_EQ(last.request.auth.username, "ada");
  EXPECT_EQ(last.secret, "t");
  const auto other = imported("curl x -H 'Authorization: Digest x'");
  EXPECT_EQ(other.request.headers.size(), 1u);
}

TEST(CurlImportTest, FormBodiesReadOnlyWhenEveryPieceHasAnEqualsSign) {
  EXPECT_EQ(formBodyToPairs(""), std::nullopt);
  EXPECT_EQ(formBodyToPairs("a=1&b"), std::nullopt);
  EXPECT_EQ(formBodyToPairs("&&")->size(), 0u);
  EXPECT_EQ(rows(*formBodyToPairs("a+b=c%2Bd&&e=%zz+1&=")), (Rows{{"a b", "c+d"}, {"e", "%zz 1"}, {"", ""}}));
}

InspectorSession captured(std::string method, std::string path, std::vector<HTTPHeader> headers, std::string body) {
  InspectorSession session;
  session.sequence = 7;
  session.scheme = "https";
  session.serverName = "api.example.org";
  session.remote = {"203.0.113.5", 443, std::nullopt};
  session.request = HTTPRequestRecord{std::move(method), std::move(path), "HTTP/1.1", std::move(headers),
                                      CapturedBody{static_cast<std::int64_t>(body.size()), std::nullopt,
                                                   std::vector<std::uint8_t>(body.begin(), body.end())}};
  return session;
}

TEST(CurlImportTest, TheInspectorsCopyAsCurlComesBackThroughImportAndPreparation) {
  struct Case {
    InspectorSession session;
    std::string url;
    std::vector<HTTPHeader> headers;
  };
  const std::vector<Case> cases = {
      {captured("PUT", "/v1/notes/9?draft=1&tag=a%20b",
                {{"Host", "api.example.org"},
                 {"Content-Type", "text/plain"},
                 {"X-Quote", "it's \"q\" $(x)"},
                 {"Accept-Encoding", "gzip"},
                 {"Content-Length", "21"}},
                "line one\nit's $(two)"),
       "https://api.example.org/v1/notes/9?draft=1&tag=a%20b",
       {{"X-Quote", "it's \"q\" $(x)"}, {"Content-Type", "text/plain"}}},
      {captured("GET", "/search?q=x", {{"Accept", "*/*"}}, ""),
       "https://api.example.org/search?q=x",
       {{"Accept", "*/*"}}},
      {captured("POST", "/graph", {{"Content-Type", "application/json"}}, R"({"query":"{ a }","n":[1,2]})"),
       "https://api.example.org/graph",
       {{"Content-Type", "application/json"}}},
  };
  for (const Case& c : cases) {
    const auto command = InspectorFormat::curlCommand(c.session);
    ASSERT_TRUE(command);
    SCOPED_TRACE(*command);
    const auto result = imported(*command);
    const auto prepared = PreparedRequest::prepare(result.request, VariableResolver{}, FixedSecrets{}, true);
    ASSERT_TRUE(prepared) << prepared.error().description();
    EXPECT_EQ(prepared->method, c.session.request->method);
    EXPECT_EQ(prepared->url, c.url);
    EXPECT_EQ(prepared->headers, c.headers);
    const std::vector<std::uint8_t>& sent = c.session.request->body.data;
    if (sent.empty()) {
      EXPECT_FALSE(prepared->body);
    } else if (prepared->bodyKind == ComposerBodyKind::json) {
      // Import lays JSON out for editing; the value sent is the same.
      EXPECT_EQ(json::parse(std::string(prepared->body->begin(), prepared->body->end())),
                json::parse(std::string(sent.begin(), sent.end())));
    } else {
      EXPECT_EQ(prepared->body, sent);
    }
  }
}

TEST(CurlImportTest, TheComposersOwnCurlCommandComesBackWithEachFilePartAsWritten) {
  struct Case {
    std::string path;
    std::optional<std::string> type;
  };
  const Case cases[] = {
      {"/tmp/plain.bin", std::nullopt},     {"/tmp/a;b.txt", "text/plain"},
      {"/tmp/one,two.csv", std::nullopt},   {"/tmp/say \"hi\".txt", "text/plain; charset=utf-8"},
      {"/tmp/back\\slash;x", std::nullopt}, {"/tmp/it's here.png", "image/png"},
      {"/tmp/end\\", std::nullopt},
  };
  for (const Case& c : cases) {
    PreparedRequest request;
    request.method = "POST";
    request.url = "https://up.example.com/files";
    request.bodyKind = ComposerBodyKind::multipart;
    request.parts = {{"f", "", c.path, c.type}, {"note", "a;b", std::nullopt, std::nullopt}};
    const std::string command = CodeExport::render({request, std::nullopt}, CodeExport::Language::curl, false);
    SCOPED_TRACE(command);
    const auto back = imported(command);
    ASSERT_EQ(back.request.body.parts.size(), 2u);
    EXPECT_EQ(back.request.body.parts[0].filePath, c.path);
    EXPECT_EQ(back.request.body.parts[0].contentType, c.type);
    EXPECT_EQ(back.request.body.parts[1].value, "a;b");
    EXPECT_FALSE(back.request.body.parts[1].filePath);
  }
  EXPECT_EQ(CurlImport::formPart("f=@/tmp/a;filename=b.txt;type=text/x", false).filePath, "/tmp/a")
      << "a bare path ends at its first parameter";
  EXPECT_EQ(CurlImport::formPart("f=@/tmp/a;filename=b.txt;type=text/x", false).contentType, "text/x");
}

}  // namespace
}  // namespace corvane
