// Requests and responses under rules: header helpers, rewrites, the framing they are written with
// (Content-Length, never chunked), the gate that keeps a rule from writing a second message, the
// reason phrases and the address and close helpers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/filter/inspector/capture/HTTP1MessageReader.hpp"
#include "corvane/shared/inspector/RuleRequest.hpp"

namespace corvane {
namespace {

using Op = RewriteOperation::Op;
using Headers = std::vector<HTTPHeader>;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string text(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

// Reads `wire` back as one message of `kind`, as the next hop would.
HTTP1MessageReader::Message readBack(const std::vector<std::uint8_t>& wire, HTTP1Kind kind,
                                     std::optional<std::string_view> method = std::nullopt) {
  HTTP1MessageReader reader(kind, 1 << 20);
  reader.bytes = wire;
  const auto step = reader.next(method, true);
  EXPECT_EQ(step.kind, HTTP1MessageReader::Step::Case::message) << text(wire);
  if (step.kind != HTTP1MessageReader::Step::Case::message) return {};
  EXPECT_EQ(step.message().raw.size(), wire.size()) << "the bytes hold more than one message: " << text(wire);
  return step.message();
}

TEST(RuleHeaders, SetRemoveAndLast) {
  Headers h{{"Accept", "a"}, {"x-token", "1"}, {"Via", "v"}, {"X-Token", "2"}};
  setHeader("X-TOKEN", "new", h);
  EXPECT_EQ(h, (Headers{{"Accept", "a"}, {"x-token", "new"}, {"Via", "v"}}));
  setHeader("X-Added", "1", h);
  EXPECT_EQ(h.back(), (HTTPHeader{"X-Added", "1"}));
  EXPECT_EQ(lastHeaderValue("x-added", h), "1");
  EXPECT_FALSE(lastHeaderValue("Missing", h));
  h.push_back({"ACCEPT", "b"});
  EXPECT_EQ(lastHeaderValue("accept", h), "b");
  removeHeaders("accept", h);
  EXPECT_EQ(h, (Headers{{"x-token", "new"}, {"Via", "v"}, {"X-Added", "1"}}));
}

TEST(RuleRewrites, OperationsTable) {
  const std::string json = R"({"model":"a","n":1})";
  const struct {
    const char* label;
    Headers headers;
    std::string body;
    std::vector<Op> ops;
    Headers wantHeaders;
    std::string wantBody;
  } cases[] = {
      {"set header trims the name, not the value",
       {{"A", "1"}},
       "",
       {Op::setHeader("  X-New \t", "  v ")},
       {{"A", "1"}, {"X-New", "  v "}},
       ""},
      {"set header over two spellings",
       {{"x-a", "1"}, {"X-A", "2"}},
       "",
       {Op::setHeader("X-A", "3")},
       {{"x-a", "3"}},
       ""},
      {"blank set header does nothing", {{"A", "1"}}, "", {Op::setHeader("   ", "v")}, {{"A", "1"}}, ""},
      {"remove header, any case",
       {{"Server", "x"}, {"A", "1"}, {"SERVER", "y"}},
       "",
       {Op::removeHeader(" server ")},
       {{"A", "1"}},
       ""},
      {"operations apply in order",
       {},
       "",
       {Op::setHeader("X", "1"), Op::removeHeader("x"), Op::setHeader("Y", "2")},
       {{"Y", "2"}},
       ""},
      {"set JSON", {}, json, {Op::setJSON("model", "\"b\"")}, {}, R"({"model":"b","n":1})"},
      {"set JSON plain word", {}, json, {Op::setJSON("model", "gpt")}, {}, R"({"model":"gpt","n":1})"},
      {"set JSON gzip body",
       {{"Content-Encoding", "gzip"}},
       json,
       {Op::setJSON("model", "1")},
       {{"Content-Encoding", "gzip"}},
       json},
      {"set JSON not JSON", {}, "model=a", {Op::setJSON("model", "1")}, {}, "model=a"},
      {"replace text everywhere, not overlapping", {}, "aaa-aa", {Op::replaceText("aa", "b")}, {}, "ba-b"},
      {"replace text is case-sensitive", {}, "Gpt gpt", {Op::replaceText("gpt", "x")}, {}, "Gpt x"},
      {"replace with nothing", {}, "a-b-c", {Op::replaceText("-", "")}, {}, "abc"},
      {"replace empty find", {}, "abc", {Op::replaceText("", "x")}, {}, "abc"},
      {"replace in a coded body",
       {{"Content-Encoding", "br"}},
       "abc",
       {Op::replaceText("b", "x")},
       {{"Content-Encoding", "br"}},
       "abc"},
      {"replace in identity coding",
       {{"Content-Encoding", "Identity"}},
       "abc",
       {Op::replaceText("b", "x")},
       {{"Content-Encoding", "Identity"}},
       "axc"},
      {"replace in a body that is not UTF-8",
       {},
       "a\xFF"
       "b",
       {Op::replaceText("a", "x")},
       {},
       "a\xFF"
       "b"},
      {"text then JSON",
       {},
       json,
       {Op::replaceText("\"a\"", "\"c\""), Op::setJSON("n", "2")},
       {},
       R"({"model":"c","n":2})"},
  };
  for (const auto& c : cases) {
    Headers headers = c.headers;
    std::vector<std::uint8_t> body = bytes(c.body);
    EXPECT_TRUE(applyRewrites(c.ops, headers, body).empty()) << c.label;
    EXPECT_EQ(headers, c.wantHeaders) << c.label;
    EXPECT_EQ(text(body), c.wantBody) << c.label;
  }
}

TEST(RuleRewrites, HeaderNamesThatAreNoTokensAreRefusedAndNamed) {
  const std::string names[] = {"X-A\r\nHost: evil", "X A", "X:A", std::string("X\0A", 3), "X-\xC3\xA9", "(x)"};
  for (const std::string& name : names) {
    Headers headers{{"Host", "example.com"}};
    std::vector<std::uint8_t> body;
    const RuleRefusals refusals =
        applyRewrites(std::vector<Op>{Op::setHeader(name, "v"), Op::setHeader("X-Ok", "1")}, headers, body);
    ASSERT_EQ(refusals.size(), 1u) << name;
    EXPECT_NE(refusals[0].find("not an HTTP token"), std::string::npos) << refusals[0];
    EXPECT_EQ(refusals[0].find('\r'), std::string::npos) << "the phrase carries outside bytes escaped";
    EXPECT_EQ(headers, (Headers{{"Host", "example.com"}, {"X-Ok", "1"}})) << name;
  }
}

TEST(RuleRequestWriting, FramingTable) {
  const struct {
    const char* label;
    RuleRequest request;
    std::string wire;
  } cases[] = {
      {"GET without body or length",
       {"GET", "/a?b=1", "HTTP/1.1", {{"Host", "h"}}, {}},
       "GET /a?b=1 HTTP/1.1\r\nHost: h\r\n\r\n"},
      {"POST without body",
       {"post", "/", "HTTP/1.1", {{"Host", "h"}}, {}},
       "post / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n"},
      {"PUT and PATCH too", {"PATCH", "/", "HTTP/1.1", {}, {}}, "PATCH / HTTP/1.1\r\nContent-Length: 0\r\n\r\n"},
      {"DELETE without body", {"DELETE", "/", "HTTP/1.1", {}, {}}, "DELETE / HTTP/1.1\r\n\r\n"},
      {"stale length is corrected in place",
       {"POST", "/", "HTTP/1.1", {{"content-length", "2"}, {"A", "1"}, {"Content-Length", "2"}}, bytes("grown")},
       "POST / HTTP/1.1\r\ncontent-length: 5\r\nA: 1\r\n\r\ngrown"},
      {"arrived chunked, leaves with a length",
       {"POST",
        "/",
        "HTTP/1.1",
        {{"Transfer-Encoding", "chunked"}, {"Expect", "100-continue"}, {"A", "1"}},
        bytes("abc")},
       "POST / HTTP/1.1\r\nA: 1\r\nContent-Length: 3\r\n\r\nabc"},
      {"GET with a length of 0 keeps it",
       {"GET", "/", "HTTP/1.1", {{"Content-Length", "0"}}, {}},
       "GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\n"},
      {"CR LF in a value becomes two spaces",
       {"GET", "/", "HTTP/1.1", {{"X", "a\r\nInjected: 1"}}, {}},
       "GET / HTTP/1.1\r\nX: a  Injected: 1\r\n\r\n"},
      {"NUL in a value becomes a space",
       {"GET", "/", "HTTP/1.1", {{"X", std::string("a\0b", 3)}}, {}},
       "GET / HTTP/1.1\r\nX: a b\r\n\r\n"},
      {"other control bytes and DEL in a value become spaces, a tab stays",
       {"GET",
        "/",
        "HTTP/1.1",
        {{"X", std::string("a\x01"
                           "b\x1f\x7f\tc")}},
        {}},
       "GET / HTTP/1.1\r\nX: a b  \tc\r\n\r\n"},
      {"fields that cannot be written are left out",
       {"GET", "/", "HTTP/1.1", {{"", "v"}, {" X", "v"}, {"Y\r\nZ", "v"}, {"Ok", "1"}}, {}},
       "GET / HTTP/1.1\r\nOk: 1\r\n\r\n"},
      {"a start line cannot be broken",
       {"GET", "/\r\n\r\nGET /x", "HTTP/1.1", {}, {}},
       "GET /    GET /x HTTP/1.1\r\n\r\n"},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> wire = c.request.serialized();
    EXPECT_EQ(text(wire), c.wire) << c.label;
  }
  // What was written reads back as exactly one request with the body it carries.
  const RuleRequest chunked{"POST",
                            "/up",
                            "HTTP/1.1",
                            {{"Host", "h"}, {"Transfer-Encoding", "chunked"}, {"Content-Length", "99"}},
                            bytes("x")};
  const auto message = readBack(chunked.serialized(), HTTP1Kind::request);
  EXPECT_EQ(text(message.body), "x");
}

TEST(RuleRequestWriting, StreamedHeadKeepsTheArrivedFraming) {
  const RuleRequest request{"POST",
                            "/up",
                            "HTTP/1.1",
                            {{"Host", "h"},
                             {"Content-Length", "1"},
                             {"Transfer-Encoding", "gzip"},
                             {"Expect", "100-continue"},
                             {"X-Rule", "1"}},
                            {}};
  const struct {
    const char* label;
    Headers arrived;
    std::string wire;
  } cases[] = {
      {"by length",
       {{"Host", "h"}, {"Content-Length", "1048576"}},
       "POST /up HTTP/1.1\r\nHost: h\r\nX-Rule: 1\r\nContent-Length: 1048576\r\n\r\n"},
      {"chunked: its codings, no length",
       {{"transfer-encoding", "gzip"}, {"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}},
       "POST /up HTTP/1.1\r\nHost: h\r\nX-Rule: 1\r\ntransfer-encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n"},
      {"no framing", {{"Host", "h"}}, "POST /up HTTP/1.1\r\nHost: h\r\nX-Rule: 1\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(request.streamedHead(c.arrived)), c.wire) << c.label;
}

TEST(RuleResponseWriting, FramingTable) {
  const Headers lengthAndChunked{{"Content-Length", "7"}, {"Transfer-Encoding", "chunked"}, {"A", "1"}};
  const struct {
    const char* label;
    RuleResponse response;
    std::string method;
    std::string wire;
  } cases[] = {
      {"arrived chunked, leaves with a length",
       {"HTTP/1.1", 200, "OK", {{"Transfer-Encoding", "chunked"}}, bytes("hello")},
       "GET",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
      {"length follows the body",
       {"HTTP/1.1", 200, "OK", {{"content-length", "1"}}, bytes("hello")},
       "POST",
       "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhello"},
      {"empty body",
       {"HTTP/1.1", 404, "Not Found", {}, {}},
       "GET",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"},
      {"HEAD keeps its length, no body",
       {"HTTP/1.1", 200, "OK", lengthAndChunked, bytes("ignored")},
       "head",
       "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nA: 1\r\n\r\n"},
      {"204: no body, no new length",
       {"HTTP/1.1", 204, "No Content", {{"A", "1"}}, bytes("x")},
       "GET",
       "HTTP/1.1 204 No Content\r\nA: 1\r\n\r\n"},
      {"304 keeps its length",
       {"HTTP/1.1", 304, "Not Modified", {{"Content-Length", "12"}}, {}},
       "GET",
       "HTTP/1.1 304 Not Modified\r\nContent-Length: 12\r\n\r\n"},
      {"1xx",
       {"HTTP/1.1", 103, "Early Hints", {{"Link", "</a>"}}, {}},
       "GET",
       "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"},
      {"empty reason: no trailing space",
       {"HTTP/1.1", 299, "", {}, {}},
       "GET",
       "HTTP/1.1 299\r\nContent-Length: 0\r\n\r\n"},
      {"a reason cannot break the line",
       {"HTTP/1.1", 200, "OK\r\nSet-Cookie: a=b", {}, {}},
       "GET",
       "HTTP/1.1 200 OK  Set-Cookie: a=b\r\nContent-Length: 0\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.response.serialized(c.method)), c.wire) << c.label;
  const RuleResponse grown{"HTTP/1.1", 200, "OK", {{"Transfer-Encoding", "chunked"}}, bytes(std::string(70000, 'z'))};
  EXPECT_EQ(readBack(grown.serialized("GET"), HTTP1Kind::response, "GET").body.size(), 70000u);
}

TEST(RuleResponseRecords, FromHeadAndFromAnswer) {
  const auto status = HTTP1Head::StartLine::parse("HTTP/1.0 201 Made It", HTTP1Kind::response);
  ASSERT_TRUE(status);
  const HTTP1Head head{*status, {{"A", "1"}}};
  EXPECT_EQ(RuleResponse::from(head, bytes("b")), (RuleResponse{"HTTP/1.0", 201, "Made It", {{"A", "1"}}, bytes("b")}));
  const auto request = HTTP1Head::StartLine::parse("GET / HTTP/1.1", HTTP1Kind::request);
  ASSERT_TRUE(request);
  EXPECT_FALSE(RuleResponse::from(HTTP1Head{*request, {}}, {}));

  RuleRefusals refusals;
  const LocalAnswer answer{418, {{"X-B", "2"}, {"X-A", "1"}, {"X-B", "3"}}, bytes("tea"), "tea.txt"};
  EXPECT_EQ(RuleResponse::from(answer, refusals),
            (RuleResponse{"HTTP/1.1", 418, "I'm a teapot", {{"X-B", "2"}, {"X-A", "1"}, {"X-B", "3"}}, bytes("tea")}));
  EXPECT_TRUE(refusals.empty());
  const LocalAnswer unlisted{299, {{"Bad Name", "1"}, {"", "2"}, {"Ok", "3"}}, {}, std::nullopt};
  const RuleResponse built = RuleResponse::from(unlisted, refusals);
  EXPECT_EQ(built.reason, "Status");
  EXPECT_EQ(built.headers, (Headers{{"Ok", "3"}}));
  EXPECT_EQ(refusals.size(), 2u);
}

TEST(RuleReasonPhrases, Table) {
  int known = 0;
  for (std::int64_t code = -1; code <= 1000; ++code) known += httpReasonPhrase(code).has_value() ? 1 : 0;
  EXPECT_EQ(known, 45);
  const struct {
    std::int64_t status;
    const char* phrase;
  } cases[] = {{100, "Continue"},
               {200, "OK"},
               {203, "Non-Authoritative Information"},
               {304, "Not Modified"},
               {308, "Permanent Redirect"},
               {413, "Content Too Large"},
               {416, "Range Not Satisfiable"},
               {418, "I'm a teapot"},
               {422, "Unprocessable Content"},
               {425, "Too Early"},
               {429, "Too Many Requests"},
               {431, "Request Header Fields Too Large"},
               {451, "Unavailable For Legal Reasons"},
               {505, "HTTP Version Not Supported"},
               {511, "Network Authentication Required"}};
  for (const auto& c : cases) EXPECT_EQ(httpReasonPhrase(c.status), c.phrase) << c.status;
  for (std::int64_t none : {300, 305, 407, 414, 417, 421, 207, 599}) {
    EXPECT_FALSE(httpReasonPhrase(none)) << none;
    EXPECT_EQ(answerReasonPhrase(none), "Status") << none;
  }
}

TEST(RuleAddresses, HostFromHeaderTable) {
  const struct {
    Headers headers;
    std::optional<std::string> host;
  } cases[] = {
      {{{"Host", "[2001:db8::1]:8443"}}, "2001:db8::1"},
      {{{"Host", "[::1]"}}, "::1"},
      {{{"Host", "api.example.com:8080"}}, "api.example.com"},
      {{{"Host", "Example.COM"}}, "Example.COM"},
      {{{"Host", "first"}, {"host", "last"}}, "last"},
      {{{"Host", ""}}, std::nullopt},
      {{{"Host", "[]:80"}}, std::nullopt},
      {{{"Host", ":80"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    RuleRequest request{"GET", "/", "HTTP/1.1", c.headers, {}};
    EXPECT_EQ(request.hostFromHeader(), c.host) << (c.headers.empty() ? "no Host" : c.headers.back().value);
  }
}

TEST(RuleAddresses, AuthorityAndRemoteTarget) {
  EXPECT_EQ((RequestURL{"https", "example.com", 443, "/"}).authority(), "example.com");
  EXPECT_EQ((RequestURL{"https", "example.com", 80, "/"}).authority(), "example.com:80");
  EXPECT_EQ((RequestURL{"http", "example.com", 8080, "/"}).authority(), "example.com:8080");
  EXPECT_EQ((RequestURL{"ws", "example.com", 80, "/"}).authority(), "example.com");
  EXPECT_EQ((RequestURL{"https", "2001:db8::1", 443, "/"}).authority(), "[2001:db8::1]");
  EXPECT_EQ((RequestURL{"http", "::1", 8080, "/x?y"}).absoluteText(), "http://[::1]:8080/x?y");

  const RequestURL original{"https", "api.example.com", 443, "/v1/items?x=1"};
  EXPECT_EQ(original.applying({"HTTPS", "staging.example.com", std::nullopt}),
            (RequestURL{"https", "staging.example.com", 443, "/v1/items?x=1"}));
  EXPECT_EQ(original.applying({"http", "Localhost", std::nullopt}),
            (RequestURL{"http", "Localhost", 80, "/v1/items?x=1"}));
  EXPECT_EQ(original.applying({"https", "h", 0}), (RequestURL{"https", "h", 0, "/v1/items?x=1"}));
  EXPECT_EQ((RequestURL{"http", "a", 80, ""}).applying({"http", "b", 9000}), (RequestURL{"http", "b", 9000, "/"}));
}

TEST(RuleConnection, WantsCloseTable) {
  const struct {
    const char* version;
    Headers headers;
    bool close;
  } cases[] = {
      {"HTTP/1.0", {}, true},
      {"HTTP/1.0", {{"Connection", "Keep-Alive"}}, false},
      {"HTTP/1.0", {{"Connection", "keep-alive, close"}}, true},
      {"HTTP/1.1", {}, false},
      {"HTTP/1.1", {{"connection", " Close "}}, true},
      {"HTTP/1.1", {{"Connection", "upgrade"}, {"Connection", "close"}}, true},
      {"HTTP/1.1", {{"Connection", "closed"}}, false},
      {"http/1.0", {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((RuleRequest{"GET", "/", c.version, c.headers, {}}).wantsClose(), c.close) << c.version;
    EXPECT_EQ((RuleResponse{c.version, 200, "OK", c.headers, {}}).wantsClose(), c.close) << c.version;
  }
}

}  // namespace
}  // namespace corvane
