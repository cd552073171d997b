// The HAR export: its document layout and sorted keys, entries from sessions with and without
// responses, bodies decoded, cut or binary, cookie pairs, the timing phases and the masking of
// secrets unless they are kept.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "corvane/app/inspector/data/HARExport.hpp"
#include "corvane/app/inspector/data/SecretsDetector.hpp"

namespace corvane {
namespace {

namespace H = HARExport;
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

InspectorSession session(std::int64_t sequence, std::string path = "/v1/items?q=a%20b&flag") {
  InspectorSession s;
  s.sequence = sequence;
  s.started = Date::fromUnix(1741083630.123);
  s.app.path = "/usr/lib/firefox/firefox";
  s.remote.address = "93.184.216.34";
  s.remote.port = 443;
  s.scheme = "https";
  s.serverName = "api.example.org";
  s.request = HTTPRequestRecord{"GET", std::move(path), "HTTP/1.1", {{"Host", "api.example.org"}}, {}};
  return s;
}

TEST(HARExport, EntryCarriesTheRequestResponseAndFixedFields) {
  InspectorSession s = session(1);
  s.connectionID = Uuid::parse("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  const std::string json = "{\"ok\":true,\"url\":\"https://a/b\"}";
  s.response = HTTPResponseRecord{
      301, "Moved", {{"content-type", "application/json"}, {"Content-Encoding", "gzip"}, {"location", "/next"}}, {}};
  s.response->body.data = gzipped(json);
  s.response->body.size = static_cast<std::int64_t>(s.response->body.data.size());
  const auto entry = H::entry(s, true);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->startedDateTime, "2025-03-04T10:20:30.123Z");
  EXPECT_EQ(entry->request.url, "https://api.example.org/v1/items?q=a%20b&flag");
  EXPECT_EQ(entry->request.queryString, (std::vector<H::NameValue>{{"q", "a b"}, {"flag", ""}}));
  EXPECT_FALSE(entry->request.postData);
  EXPECT_EQ(entry->response.status, 301);
  EXPECT_EQ(entry->response.redirectURL, "/next");
  EXPECT_EQ(entry->response.content.text, json);
  EXPECT_FALSE(entry->response.content.encoding);
  EXPECT_FALSE(entry->response.content.comment);
  EXPECT_EQ(entry->response.content.mimeType, "application/json");
  EXPECT_GE(entry->response.content.size, static_cast<std::int64_t>(json.size()));
  EXPECT_EQ(entry->connection, "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  EXPECT_EQ(entry->serverIPAddress, "93.184.216.34");
  EXPECT_EQ(entry->comment, "firefox");
}

TEST(HARExport, TheStreamedFileIsExactlyTheDocumentsPrettyJSON) {
  // Bodies and texts that need every kind of escape, text beyond ASCII, bytes that are no UTF-8,
  // sessions out of order, one without a request and one without a response.
  std::vector<InspectorSession> all;
  InspectorSession a = session(3, "/p?x=%22q%22&y=%5C");
  a.request->method = "POST";
  a.request->headers.push_back({"Cookie", "a=1; b=\"two\""});
  a.request->headers.push_back({"X-Control", std::string("tab\tnul") + '\0' + "\x01\x1f\x7f end"});
  a.request->body = CapturedBody{40, "application/json", bytes("{\"k\":\"line\nnext\\path/\u00e9\u2603\"}")};
  a.response = HTTPResponseRecord{200, "OK", {{"Content-Type", "text/plain; charset=utf-8"}}, {}};
  a.response->body.data = bytes("caf\xc3\xa9 \xf0\x9f\x98\x80 \b\f\r");
  a.response->body.size = 4;
  a.connectionID = Uuid::random();
  all.push_back(a);
  InspectorSession b = session(1);
  b.response = HTTPResponseRecord{404, "Not \xff Found", {{"Set-Cookie", "\xc3"}}, {}};
  b.response->body.data = Bytes{0xff, 0xfe, 0x00, 0x41};
  b.response->body.size = 4;
  b.timing = {0.001, 0.0025, 0.004, 0.0101, 0.03};
  all.push_back(b);
  InspectorSession c = session(2);
  c.failure = "The server closed the connection.";
  all.push_back(c);
  InspectorSession d = session(0);
  d.request.reset();
  all.push_back(d);
  for (const bool keep : {true, false}) {
    const auto streamed = H::encode(all, keep, "9.9");
    ASSERT_TRUE(streamed.has_value());
    EXPECT_EQ(*streamed, json::writePretty(H::toJson(H::document(all, keep, "9.9")), false)) << keep;
  }
  // Streamed in pieces of about a megabyte, which join to the same text.
  std::vector<InspectorSession> large(40, a);
  for (std::size_t i = 0; i < large.size(); ++i) {
    large[i].sequence = static_cast<std::int64_t>(i);
    large[i].response->body.data = bytes(std::string(64 * 1024, i % 2 == 0 ? 'x' : '"'));
  }
  std::vector<std::string> pieces;
  ASSERT_TRUE(H::write(large, true, "9.9", [&](std::string_view piece) { pieces.emplace_back(piece); }).has_value());
  EXPECT_GT(pieces.size(), 1u);
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_LE(piece.size(), H::writeChunk + 512 * 1024);
    joined += piece;
  }
  EXPECT_EQ(joined, json::writePretty(H::toJson(H::document(large, true, "9.9")), false));

  const auto empty = H::encode(std::vector<InspectorSession>{d}, true, "1");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, json::writePretty(H::toJson(H::document(std::vector<InspectorSession>{d}, true, "1")), false));
}

TEST(HARExport, BodiesAndVersionsTakeTheirDefaults) {
  InspectorSession s = session(1);
  s.request->httpVersion = "";
  s.request->method = "POST";
  s.request->body = CapturedBody{10, "text/plain", {}};
  s.failure = "The server closed the connection.";
  auto entry = H::entry(s, true);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->request.httpVersion, "HTTP/1.1");
  EXPECT_EQ(entry->response.httpVersion, "HTTP/1.1");
  ASSERT_TRUE(entry->request.postData);
  EXPECT_EQ(entry->request.postData->text, "");
  EXPECT_FALSE(entry->request.postData->encoding);
  EXPECT_EQ(entry->request.postData->mimeType, "text/plain");
  EXPECT_EQ(entry->response.status, 0);
  EXPECT_EQ(entry->response.statusText, "");
  EXPECT_EQ(entry->response.content.mimeType, "x-unknown");
  EXPECT_EQ(entry->response.content.size, 0);
  EXPECT_EQ(entry->response.bodySize, -1);
  EXPECT_EQ(entry->response.content.comment, "The server closed the connection.");

  s.request->body = CapturedBody{3, std::nullopt, {0xff, 0xfe, 0x00}};
  entry = H::entry(s, true);
  EXPECT_EQ(entry->request.postData->text, "//4A");
  EXPECT_EQ(entry->request.postData->encoding, "base64");
}

TEST(HARExport, CutAndPartlyDecodedBodiesSaySo) {
  InspectorSession s = session(1);
  s.response = HTTPResponseRecord{200, "OK", {}, CapturedBody{1048576, std::nullopt, Bytes(65536, 'a')}};
  auto entry = H::entry(s, true);
  EXPECT_EQ(entry->response.content.comment, "First 65536 of 1048576 bytes captured.");
  EXPECT_EQ(entry->response.content.size, 1048576);
  // A whole capture whose gzip stream is cut decodes only partly.
  std::string varied;
  for (int i = 0; i < 4000; ++i) varied += std::to_string(i * 7919 % 10007);
  Bytes cut = gzipped(varied);
  cut.resize(cut.size() / 2);
  s.response = HTTPResponseRecord{200, "OK", {{"Content-Encoding", "gzip"}}, CapturedBody{0, std::nullopt, cut}};
  s.response->body.size = static_cast<std::int64_t>(cut.size());
  entry = H::entry(s, true);
  ASSERT_TRUE(entry->response.content.comment);
  EXPECT_TRUE(entry->response.content.comment->starts_with("Decoding stopped before the end of the body"));
  s.response->body.size = 0;
  s.response->body.data.clear();
  entry = H::entry(s, true);
  EXPECT_FALSE(entry->response.content.comment);
  EXPECT_FALSE(entry->response.content.text);
}

TEST(HARExport, CookiePairs) {
  const std::vector<HTTPHeader> headers{{"cookie", "a=1; b=2=3;;c;=x;=; \tname =  y; =z"}, {"Cookie", "late=1"}};
  EXPECT_EQ(H::cookies(headers, "Cookie"),
            (std::vector<H::NameValue>{{"a", "1"}, {"b", "2=3"}, {"c", ""}, {"x", ""}, {"name", "  y"}, {"", "z"}}));
  EXPECT_TRUE(H::cookies(headers, "Set-Cookie").empty());
}

struct TimingCase {
  const char* name;
  SessionTiming marks;
  H::Timings expected;
  double time;
};

class HARTimings : public testing::TestWithParam<TimingCase> {};

TEST_P(HARTimings, PhasesAndTotal) {
  const TimingCase& c = GetParam();
  EXPECT_EQ(H::timings(c.marks), c.expected);
  InspectorSession s = session(1);
  s.timing = c.marks;
  EXPECT_DOUBLE_EQ(H::entry(s, true)->time, c.time);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HARTimings,
    testing::Values(TimingCase{"noMarks", {}, {-1, -1, -1, -1, 0, 0, 0}, 0},
                    TimingCase{"tlsCountedOnce", {0.020, 0.050, 0.051, 0.100, 0.150}, {-1, -1, 50, 30, 1, 49, 50}, 150},
                    TimingCase{"roundedToMicroseconds",
                               {std::nullopt, std::nullopt, 0.0123456, std::nullopt, std::nullopt},
                               {-1, -1, -1, -1, 12.346, 0, 0},
                               12.346},
                    TimingCase{
                        "outOfOrderIsZero", {0.010, std::nullopt, 0.050, 0.040, 0.030}, {-1, -1, 10, -1, 40, 0, 0}, 50},
                    TimingCase{"tlsWithoutConnect",
                               {std::nullopt, 0.030, 0.040, std::nullopt, std::nullopt},
                               {-1, -1, -1, -1, 10, 0, 0},
                               10},
                    TimingCase{"notANumber",
                               {std::nan(""), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                               {-1, -1, 0, -1, 0, 0, 0},
                               0}),
    [](const testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

TEST(HARExport, DocumentSortsBySequenceAndSkipsSessionsWithoutRequests) {
  std::vector<InspectorSession> sessions{session(5, "/five"), session(2, "/two-a"), session(9), session(2, "/two-b")};
  sessions[2].request.reset();
  const H::Document doc = H::document(sessions, false, "3.1");
  ASSERT_EQ(doc.log.entries.size(), 3u);
  EXPECT_EQ(doc.log.entries[0].request.url, "https://api.example.org/two-a");
  EXPECT_EQ(doc.log.entries[1].request.url, "https://api.example.org/two-b");
  EXPECT_EQ(doc.log.entries[2].request.url, "https://api.example.org/five");
  EXPECT_EQ(doc.log.creator, (H::Creator{"Corvane Inspector", "3.1"}));
  EXPECT_EQ(doc.log.comment, "Secrets masked by Corvane.");
  EXPECT_EQ(sessions[0].sequence, 5);

  std::vector<InspectorSession> none{session(1)};
  none[0].request.reset();
  const auto text = H::encode(none, true, "3.1");
  ASSERT_TRUE(text);
  const auto parsed = json::parse(*text);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE((*parsed)["log"]["entries"].empty());
  EXPECT_TRUE((*parsed)["log"]["pages"].is_array());
  EXPECT_EQ((*parsed)["log"]["comment"], "Secrets included as captured.");
  EXPECT_EQ((*parsed)["log"]["version"], "1.2");
}

// Members in ascending key order, slashes as captured, absent optionals left out.
TEST(HARExport, EncodedFileHasSortedKeysAndTheRequiredMembers) {
  InspectorSession s = session(1);
  s.response = HTTPResponseRecord{200, "OK", {}, {}};
  const auto text = H::encode(std::vector<InspectorSession>{s}, true, "1.0");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\"url\" : \"https://api.example.org/v1/items?q=a%20b&flag\""), std::string::npos);
  EXPECT_EQ(text->find("\\/"), std::string::npos);
  EXPECT_EQ(text->find("\"connection\""), std::string::npos);
  EXPECT_EQ(text->find("null"), std::string::npos);
  const auto order = [&](std::initializer_list<const char*> keys) {
    std::size_t at = 0;
    for (const char* key : keys) {
      const std::size_t next = text->find(std::string("\"") + key + "\" :", at);
      if (next == std::string::npos) return false;
      at = next;
    }
    return true;
  };
  EXPECT_TRUE(order({"cache",           "comment",     "request",     "bodySize",    "cookies",    "headers",
                     "headersSize",     "httpVersion", "method",      "queryString", "url",        "response",
                     "bodySize",        "content",     "mimeType",    "size",        "cookies",    "headers",
                     "headersSize",     "httpVersion", "redirectURL", "status",      "statusText", "serverIPAddress",
                     "startedDateTime", "time",        "timings",     "blocked",     "connect",    "dns",
                     "receive",         "send",        "ssl",         "wait",        "pages",      "version"}));
  const auto parsed = json::parse(*text);
  ASSERT_TRUE(parsed);
  const json::Value& entry = (*parsed)["log"]["entries"][0];
  for (const char* key : {"startedDateTime", "time", "request", "response", "cache", "timings"})
    EXPECT_TRUE(entry.contains(key)) << key;
  // The members HAR 1.2 requires of each object, so that importers take the file.
  for (const char* key :
       {"method", "url", "httpVersion", "cookies", "headers", "queryString", "headersSize", "bodySize"})
    EXPECT_TRUE(entry.at("request").contains(key)) << key;
  for (const char* key : {"status", "statusText", "httpVersion", "cookies", "headers", "content", "redirectURL",
                          "headersSize", "bodySize"})
    EXPECT_TRUE(entry.at("response").contains(key)) << key;
  for (const char* key : {"size", "mimeType"}) EXPECT_TRUE(entry.at("response").at("content").contains(key)) << key;
  for (const char* key : {"send", "wait", "receive"}) EXPECT_TRUE(entry.at("timings").contains(key)) << key;
  EXPECT_TRUE(entry["cache"].is_object());
  EXPECT_FALSE(entry["response"]["content"].contains("text"));
}

// Texts as captured come back unchanged through the file: quotes, backslashes, control characters
// and non-ASCII text; an ill-formed header is repaired rather than breaking the file.
TEST(HARExport, EncodedTextsReadBackAsCaptured) {
  InspectorSession s = session(1);
  const std::string tricky = std::string("q\"u\\o/t\u00e9\n\t\x01\x1f end", 17);
  s.request->headers.push_back({"X-Tricky", tricky});
  s.request->headers.push_back({"X-Broken", std::string("a\xff\xfe"
                                                        "b")});
  s.response = HTTPResponseRecord{200, "OK", {}, CapturedBody{0, "text/plain", bytes(tricky)}};
  s.response->body.size = static_cast<std::int64_t>(tricky.size());
  const auto text = H::encode(std::vector<InspectorSession>{s}, true, "1.0");
  ASSERT_TRUE(text);
  const auto parsed = json::parse(*text);
  ASSERT_TRUE(parsed) << *text;
  const json::Value& entry = parsed->at("log").at("entries").at(0);
  EXPECT_EQ(entry.at("request").at("headers").at(1).at("value"), tricky);
  EXPECT_EQ(entry.at("response").at("content").at("text"), tricky);
  const std::string broken = entry.at("request").at("headers").at(2).at("value");
  EXPECT_TRUE(broken.starts_with("a") && broken.ends_with("b"));
}

TEST(HARExport, SecretsAreMaskedEverywhereUnlessKept) {
  const std::string token = "Zq8Lm3Np7Rt2Vx6Bc1Dg";
  InspectorSession s = session(1, "/login?access=" + token);
  s.request->headers.push_back({"Authorization", "Bearer " + token});
  s.request->headers.push_back({"Cookie", "sid=" + token});
  s.request->method = "POST";
  s.request->body = CapturedBody{0, "application/json", bytes("{\"t\":\"" + token + "\"}")};
  s.request->body.size = static_cast<std::int64_t>(s.request->body.data.size());
  s.response = HTTPResponseRecord{200, "OK", {{"Content-Encoding", "gzip"}}, {}};
  s.response->body.data = gzipped("echo " + token);
  s.response->body.size = static_cast<std::int64_t>(s.response->body.data.size());

  const auto masked = H::encode(std::vector<InspectorSession>{s}, false, "1.0");
  ASSERT_TRUE(masked);
  EXPECT_EQ(masked->find(token), std::string::npos);
  const std::string bullets(secretMask);
  const auto parsed = json::parse(*masked);
  ASSERT_TRUE(parsed);
  const json::Value& entry = (*parsed).at("log").at("entries").at(0);
  EXPECT_EQ(entry.at("request").at("headers").at(1).at("value"), "Bearer " + bullets);
  // The whole cookie header is a credential, so it is masked whole.
  EXPECT_EQ(entry.at("request").at("cookies").at(0).at("name"), bullets);
  EXPECT_EQ(entry.at("request").at("queryString").at(0).at("value"), bullets);
  EXPECT_EQ(entry.at("request").at("postData").at("text"), "{\"t\":\"" + bullets + "\"}");
  EXPECT_EQ(entry.at("response").at("content").at("text"), "echo " + bullets);
  EXPECT_EQ((*parsed).at("log").at("comment"), "Secrets masked by Corvane.");

  const auto kept = H::encode(std::vector<InspectorSession>{s}, true, "1.0");
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->find("\"Bearer " + token + "\""), std::string::npos);
  EXPECT_NE(kept->find("\"echo " + token + "\""), std::string::npos);
  EXPECT_NE(kept->find("Secrets included as captured."), std::string::npos);
}

}  // namespace
}  // namespace corvane
