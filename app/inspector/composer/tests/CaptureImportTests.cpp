// Open in Composer: a captured exchange becomes a request without its connection headers, with
// its credential kept apart and its body read by its content type; and the comparison's lines.

#include <gtest/gtest.h>

#include "corvane/app/composer/CaptureImport.hpp"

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
