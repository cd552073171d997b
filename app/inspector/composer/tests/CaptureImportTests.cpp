// Open in Composer: a captured exchange becomes a request without its connection headers, with
// its credential kept apart and its body read by its content type; and the comparison's lines.

#include <gtest/gtest.h>

#include <algorithm>

#include "corvane/app/inspector/composer/CaptureImport.hpp"
#include "corvane/app/inspector/data/SessionSecrets.hpp"

namespace corvane {
namespace {

InspectorSession session(std::string method, std::string path, std::vector<HTTPHeader> headers, std::string body = "") {
  InspectorSession s;
  s.sequence = 42;
  s.scheme = "https";
  s.serverName = "api.example.org";
  s.remote = {"203.0.113.5", 8443, std::nullopt};
  s.request = HTTPRequestRecord{std::move(method), std::move(path), "HTTP/1.1", std::move(headers),
                                CapturedBody{static_cast<std::int64_t>(body.size()), std::nullopt,
                                             std::vector<std::uint8_t>(body.begin(), body.end())}};
  return s;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

Rows rows(const std::vector<ComposerPair>& pairs) {
  Rows out;
  for (const ComposerPair& pair : pairs) out.emplace_back(pair.name, pair.value);
  return out;
}

TEST(CaptureImportTest, TheURLQueryNameMethodAndSequenceComeFromTheCapture) {
  const auto result = CaptureImport::request(session("post", "/a?b=c#top", {}));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->request.url, "https://api.example.org:8443/a#top");
  EXPECT_EQ(rows(result->request.params), (Rows{{"b", "c"}}));
  EXPECT_EQ(result->request.method, "POST");
  EXPECT_EQ(result->request.name, "post api.example.org/a");
  EXPECT_EQ(result->request.captureSequence, 42);
  EXPECT_EQ(result->request.body.kind, ComposerBodyKind::none);
  EXPECT_FALSE(result->secret);
  const auto proxied = CaptureImport::request(session("GET", "http://other.example/x?y=1", {}));
  EXPECT_EQ(proxied->request.url, "http://other.example/x");
  EXPECT_EQ(rows(proxied->request.params), (Rows{{"y", "1"}}));
  InspectorSession raw = session("GET", "/", {});
  raw.request.reset();
  EXPECT_FALSE(CaptureImport::request(raw));
}

TEST(CaptureImportTest, ConnectionHeadersAndTheURLsOwnHostAreLeftOut) {
  const auto result = CaptureImport::request(session("GET", "/",
                                                     {{"CONTENT-LENGTH", "0"},
                                                      {"Connection", "close"},
                                                      {"accept-encoding", "gzip"},
                                                      {"Transfer-Encoding", "x"},
                                                      {"Keep-Alive", "5"},
                                                      {"Proxy-Connection", "keep-alive"},
                                                      {"Host", "API.example.org:8443"},
                                                      {"host", "virtual.example"},
                                                      {"X-A", "1"},
                                                      {"X-A", "2"},
                                                      {"Authorization", "Bearer tok-123"}}));
  ASSERT_TRUE(result);
  EXPECT_EQ(rows(result->request.headers), (Rows{{"host", "virtual.example"}, {"X-A", "1"}, {"X-A", "2"}}));
  EXPECT_EQ(result->request.auth.kind, ComposerAuthKind::bearer);
  EXPECT_EQ(result->secret, "tok-123");
  const std::string stored = json::to(result->request).dump();
  EXPECT_EQ(stored.find("tok-123"), std::string::npos);
}

// The Inspector shows a capture's secrets masked until revealed; its masked copy must bring none of
// its masks over as values to send, while the capture as revealed brings the real ones.
TEST(CaptureImportTest, AMaskedCaptureHandsOverNoMaskedValue) {
  const std::string github = "ghp_" + std::string("aB3dE5fG7hJ9kL1mN2pQ4rS6tU8vW0xY2zA4");
  const std::string anthropic = "sk-ant-api03-" + std::string("Zx9Yw8Vu7Ts6Rq5Po4Nm3Lk2Jh1Gf0EdCbA-_aBcDeFgHiJ");
  struct Case {
    const char* why;
    std::string path;
    std::vector<HTTPHeader> headers;
    std::string real;
    ComposerAuthKind auth;
    // The revealed capture's credential; none when the real value travels in a row.
    std::optional<std::string> secret;
  };
  const std::vector<Case> cases = {
      {"a bearer token", "/user", {{"Authorization", "Bearer " + github}}, github, ComposerAuthKind::bearer, github},
      {"a key header", "/v1/messages", {{"X-Api-Key", anthropic}}, anthropic, ComposerAuthKind::none, std::nullopt},
      {"a key in the query",
       "/v1/models?key=" + anthropic + "&page=2",
       {},
       anthropic,
       ComposerAuthKind::none,
       std::nullopt},
  };
  const auto holdsMask = [](const std::vector<ComposerPair>& pairs) {
    return std::ranges::any_of(pairs,
                               [](const ComposerPair& p) { return p.value.find(secretMask) != std::string::npos; });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const InspectorSession captured = session("GET", c.path, c.headers);
    const std::vector<SecretFinding> findings = SecretsDetector::scan(captured);
    ASSERT_FALSE(findings.empty()) << "the fixture holds a secret the masker finds";
    const InspectorSession shown = SecretsDetector::masked(captured, findings);
    const auto masked = CaptureImport::request(shown);
    ASSERT_TRUE(masked);
    EXPECT_TRUE(masked->secretWithheld);
    EXPECT_EQ(masked->secret, std::nullopt);
    EXPECT_EQ(masked->request.auth.kind, c.auth);
    EXPECT_FALSE(holdsMask(masked->request.headers)) << ::testing::PrintToString(rows(masked->request.headers));
    EXPECT_FALSE(holdsMask(masked->request.params)) << ::testing::PrintToString(rows(masked->request.params));
    // A row that held a masked value stays for the user to fill in, switched off.
    for (const auto* list : {&masked->request.headers, &masked->request.params}) {
      for (const ComposerPair& row : *list) {
        if (row.value.empty()) {
          EXPECT_FALSE(row.enabled) << row.name;
        } else {
          EXPECT_TRUE(row.enabled) << row.name;
        }
      }
    }
    // Revealed, the same capture hands over what it carried.
    const auto revealed = CaptureImport::request(captured);
    ASSERT_TRUE(revealed);
    EXPECT_FALSE(revealed->secretWithheld);
    EXPECT_EQ(revealed->secret, c.secret);
    EXPECT_EQ(revealed->request.auth.kind, c.auth);
    const Rows all = [&] {
      Rows out = rows(revealed->request.headers);
      for (auto& row : rows(revealed->request.params)) out.push_back(row);
      return out;
    }();
    EXPECT_EQ(std::ranges::count(all, c.real, &Rows::value_type::second), c.secret ? 0 : 1);
  }
  // The plain rows of a masked capture come over untouched.
  const InspectorSession captured = session("GET", "/v1/models?key=" + anthropic + "&page=2", {{"X-Trace", "t1"}});
  const auto masked = CaptureImport::request(SecretsDetector::masked(captured, SecretsDetector::scan(captured)));
  ASSERT_TRUE(masked);
  EXPECT_EQ(rows(masked->request.params), (Rows{{"key", ""}, {"page", "2"}}));
  EXPECT_EQ(rows(masked->request.headers), (Rows{{"X-Trace", "t1"}}));
}

TEST(CaptureImportTest, TheBodyIsReadByItsContentType) {
  struct Case {
    const char* why;
    std::vector<HTTPHeader> headers;
    std::string body;
    ComposerBodyKind kind;
    std::string text;
    std::string rawType;
    Rows headersLeft;
  };
  const std::vector<Case> cases = {
      {"json",
       {{"Content-Type", "application/json; charset=utf-8"}},
       R"({"a":[1]})",
       ComposerBodyKind::json,
       "{\n  \"a\": [\n    1\n  ]\n}",
       "text/plain",
       {}},
      {"a vendor json type stays",
       {{"Content-Type", "application/vnd.api+json"}},
       R"({"a":1})",
       ComposerBodyKind::json,
       "{\n  \"a\": 1\n}",
       "text/plain",
       {{"Content-Type", "application/vnd.api+json"}}},
      {"json typed but not json",
       {{"Content-Type", "application/json"}},
       "{oops",
       ComposerBodyKind::json,
       "{oops",
       "text/plain",
       {}},
      {"untyped json", {}, "[true]", ComposerBodyKind::json, "[\n  true\n]", "text/plain", {}},
      {"untyped text", {}, "hello", ComposerBodyKind::raw, "hello", "text/plain", {}},
      {"form",
       {{"content-type", "application/x-www-form-urlencoded"}},
       "a=1&b=x+y",
       ComposerBodyKind::form,
       "",
       "text/plain",
       {}},
      {"a form that is not one",
       {{"Content-Type", "application/x-www-form-urlencoded"}},
       "novalue",
       ComposerBodyKind::raw,
       "novalue",
       "application/x-www-form-urlencoded",
       {}},
      {"multipart is not imported",
       {{"Content-Type", "multipart/form-data; boundary=X"}},
       "--X--\r\n",
       ComposerBodyKind::none,
       "",
       "text/plain",
       {{"Content-Type", "multipart/form-data; boundary=X"}}},
      {"csv", {{"Content-Type", "Text/CSV"}}, "a,b", ComposerBodyKind::raw, "a,b", "text/csv", {}},
      {"bytes that are not UTF-8",
       {{"Content-Type", "text/plain"}},
       "\xff\xfe",
       ComposerBodyKind::none,
       "",
       "text/plain",
       {{"Content-Type", "text/plain"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto result = CaptureImport::request(session("POST", "/", c.headers, c.body));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->request.body.kind, c.kind);
    EXPECT_EQ(result->request.body.text, c.text);
    EXPECT_EQ(result->request.body.rawContentType, c.rawType);
    EXPECT_EQ(rows(result->request.headers), c.headersLeft);
  }
  const auto form = CaptureImport::request(
      session("POST", "/", {{"Content-Type", "application/x-www-form-urlencoded"}}, "a=1&b=x+y"));
  EXPECT_EQ(rows(form->request.body.form), (Rows{{"a", "1"}, {"b", "x y"}}));
}

TEST(CaptureImportTest, ComparisonLines) {
  EXPECT_EQ(CaptureImport::headerLines(std::vector<HTTPHeader>{{"B", "2"}, {"a", "1"}}),
            (std::vector<std::string>{"a: 1", "b: 2"}));
  const std::string one = R"({"b":1,"a":{"y":2,"x":"/"}})", other = "{ \"a\": {\"x\":\"/\", \"y\":2}, \"b\": 1 }";
  const auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  const auto lines = CaptureImport::bodyLines(bytes(one));
  EXPECT_EQ(lines, CaptureImport::bodyLines(bytes(other)));
  EXPECT_GT(lines.size(), 3u);
  EXPECT_EQ(CaptureImport::bodyLines(bytes("a\n\nb")), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(CaptureImport::bodyLines(std::vector<std::uint8_t>(1024, 0xff)),
            std::vector<std::string>{"(binary, 1024 bytes)"});
  EXPECT_TRUE(CaptureImport::bodyLines({}).empty());
}

}  // namespace
}  // namespace corvane
