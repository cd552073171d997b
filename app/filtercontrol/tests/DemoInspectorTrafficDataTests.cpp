// Demo mode's Inspector traffic as data: the compiled-in data reads whole, a broken one is
// refused naming what is wrong, and the sessions made from it are the ones the demo has always
// shown.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <memory>

#include "GunzippedText.hpp"
#include "corvane/app/filtercontrol/DemoInspectorAuthority.hpp"
#include "corvane/app/filtercontrol/DemoInspectorFeed.hpp"
#include "corvane/app/filtercontrol/DemoInspectorTraffic.hpp"
#include "corvane/app/filtercontrol/DemoInspectorTrafficData.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using Kind = DemoInspectorTraffic::Kind;
using Data = DemoInspectorTrafficData;

std::string compiledInText() {
  QFile file(QString::fromUtf8(Data::resource.data(), static_cast<qsizetype>(Data::resource.size())));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

bool speaksHTTP(Kind kind) {
  switch (kind) {
    case Kind::sealedBank:
    case Kind::deniedTracker:
    case Kind::failedConnection:
    case Kind::rawCapture: return false;
    default: return true;
  }
}

TEST(DemoInspectorTrafficDataTests, TheCompiledInDataReadsWholeWithEveryKind) {
  const auto& data = Data::compiledIn();
  ASSERT_TRUE(data.has_value()) << data.error();
  EXPECT_EQ(data->kinds.size(), DemoInspectorTraffic::kindCount);
  for (std::size_t k = 0; k < DemoInspectorTraffic::kindCount; ++k) {
    const auto kind = static_cast<Kind>(k);
    SCOPED_TRACE(std::string(text(kind)));
    const auto found = data->kinds.find(std::string(text(kind)));
    ASSERT_NE(found, data->kinds.end());
    const Data::Kind& said = found->second;
    EXPECT_FALSE(said.program.empty());
    if (kind == Kind::rawCapture) {
      EXPECT_EQ(said.endpoints.size(), 5u) << "a remote for each protocol and one for the rest";
    } else {
      EXPECT_FALSE(said.endpoint.name.empty());
      EXPECT_FALSE(said.endpoint.address.empty());
    }
    EXPECT_EQ(said.request.has_value(), speaksHTTP(kind));
    EXPECT_EQ(said.response.has_value(), speaksHTTP(kind));
    if (said.request) {
      EXPECT_TRUE(said.request->start.ends_with(" HTTP/1.1")) << said.request->start;
      EXPECT_TRUE(said.response->start.starts_with("HTTP/1.1 ")) << said.response->start;
      ASSERT_FALSE(said.request->headers.empty());
      EXPECT_EQ(said.request->headers.front(), (std::pair<std::string, std::string>{"Host", "${host}"}));
    }
  }
  // Both streams end the way their APIs do, and the WebSocket closes.
  EXPECT_EQ(data->kinds.at("openAIStream").events.back().text, "data: [DONE]\n\n");
  EXPECT_TRUE(data->kinds.at("anthropicStream").events.back().text.starts_with("event: message_stop\n"));
  EXPECT_EQ(data->kinds.at("webSocket").frames.back().closeCode, std::optional<std::uint16_t>(1000));
}

TEST(DemoInspectorTrafficDataTests, FieldsAreFilledByNameAndTheRestStandsAsWritten) {
  EXPECT_EQ(filled("GET /issues/${issue} for ${who}", {{"issue", "98941"}, {"who", "curl"}}),
            "GET /issues/98941 for curl");
  EXPECT_EQ(filled(R"({"a":${n},"b":"${n}"})", {{"n", "7"}}), R"({"a":7,"b":"7"})");
  EXPECT_EQ(filled("${unknown} and ${open", {{"n", "7"}}), "${unknown} and ${open");
}

// A broken data file is refused with a message that names what is wrong, never read in part.
TEST(DemoInspectorTrafficDataTests, ABrokenDataFileIsRefusedNamingWhatIsWrong) {
  const std::string text = compiledInText();
  ASSERT_FALSE(text.empty()) << "the data is compiled in";
  struct Case {
    const char* what;
    std::function<void(json::Value&)> breakIt;
    const char* named;
  };
  const std::vector<Case> cases = {
      {"a kind left out", [](json::Value& v) { v["kinds"].erase("webSocket"); }, "webSocket"},
      {"a range a session draws from", [](json::Value& v) { v["kinds"]["jsonGet"]["ranges"].erase("wait"); }, "wait"},
      {"a range that ends before it starts",
       [](json::Value& v) {
         v["kinds"]["htmlPage"]["ranges"]["age"] = {4000, 1};
       },
       "age"},
      {"a program the demo does not have", [](json::Value& v) { v["kinds"]["jsonPost"]["program"] = "wget"; }, "wget"},
      {"a header that is not a name and a value",
       [](json::Value& v) { v["kinds"]["jsonCreated"]["request"]["headers"][0] = "Host"; }, "headers[0]"},
      {"a stream without events", [](json::Value& v) { v["kinds"]["openAIStream"]["events"] = json::Value::array(); },
       "events"},
      {"a protocol's remote", [](json::Value& v) { v["kinds"]["rawCapture"]["endpoints"].erase("mqtt"); }, "mqtt"},
      {"a list without rows", [](json::Value& v) { v["kinds"]["jsonGet"].erase("rows"); }, "rows"},
      {"a frame of no side", [](json::Value& v) { v["kinds"]["webSocket"]["frames"][0]["side"] = "both"; }, "both"},
      {"the handshake's time", [](json::Value& v) { v["https"].erase("handshake"); }, "handshake"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json::Value broken = json::Value::parse(text);
    c.breakIt(broken);
    const auto read = Data::read(broken.dump());
    ASSERT_FALSE(read.has_value());
    EXPECT_NE(read.error().find(c.named), std::string::npos) << read.error();
  }
  const auto notJSON = Data::read(text.substr(0, text.size() / 2));
  ASSERT_FALSE(notJSON.has_value());
  EXPECT_FALSE(notJSON.error().empty());
  EXPECT_TRUE(Data::read(text).has_value()) << "the file unbroken reads";
}

using testing::inflated;

std::string bodyText(const CapturedBody& body) {
  const bool packed = body.data.size() > 2 && body.data[0] == 0x1f && body.data[1] == 0x8b;
  return packed ? inflated(body.data) : std::string(body.data.begin(), body.data.end());
}

// What one session of each kind recorded when the demo wrote each exchange in code, with the
// generator seeded 11: the data must make the same sessions, draw for draw.
TEST(DemoInspectorTrafficDataTests, EachKindMakesTheSessionTheDemoHasAlwaysShown) {
  struct Recorded {
    Kind kind;
    const char* host;
    std::uint16_t port;
    std::int64_t status;  // 0: no exchange
    const char* target;
    std::int64_t frames;
    std::int64_t sent;
    std::int64_t received;
    double completed;
    const char* saying;  // in the answer's body, as the Inspector shows it
  };
  const std::vector<Recorded> table = {
      {Kind::jsonGet, "api.github.com", 443, 200, "/repos/octocat/Hello-World/issues?state=open&per_page=3", 0, 235,
       608, 0.2342599630355835, R"([{"id":2100001340,"number":1340,"title":"Rules list scrolls back)"},
      {Kind::jsonPost, "httpbin.org", 443, 200, "/post", 0, 226, 463, 0.22464382648468018, R"(\"count\":28})"},
      {Kind::jsonCreated, "jsonplaceholder.typicode.com", 443, 201, "/posts", 0, 276, 358, 0.13374745845794678,
       R"("userId":1,"id":101})"},
      {Kind::jsonNotFound, "api.github.com", 443, 404, "/repos/octocat/Hello-World/issues/98941", 0, 185, 334,
       0.14058148860931396, R"({"message":"Not Found")"},
      {Kind::jsonServerError, "api.shop.example", 443, 500, "/v1/orders", 0, 299, 363, 2.5343421697616577,
       "The payment service did not answer in time."},
      {Kind::htmlPage, "en.wikipedia.org", 443, 200, "/wiki/Server-sent_events", 0, 403, 1045, 0.21921730041503906,
       "<title>Server-sent events - Wikipedia</title>"},
      {Kind::webSocket, "echo.websocket.org", 443, 101, "/", 11, 455, 301, 7.062505841255188, ""},
      {Kind::anthropicStream, "api.anthropic.com", 443, 200, "/v1/messages", 19, 434, 2770, 2.329828381538391,
       R"("id":"msg_0100000f078b9e474a)"},
      {Kind::openAIStream, "api.openai.com", 443, 200, "/v1/chat/completions", 16, 385, 4494, 1.9631201028823853,
       R"(data: {"id":"chatcmpl-00000f078b9e474afed8")"},
      {Kind::sealedBank, "online.mbank.pl", 443, 0, "", 0, 6185, 104845, 9.308213886621047, ""},
      {Kind::deniedTracker, "securepubads.g.doubleclick.net", 443, 0, "", 0, 0, 0, 0.0006640555136920636, ""},
      {Kind::failedConnection, "grafana.dev.internal", 443, 0, "", 0, 0, 0, 0.007413980993074074, ""},
      {Kind::rawCapture, "redis.dev.internal", 6379, 0, "", 4, 86, 10, 0.24876976013183594, ""},
  };
  ASSERT_EQ(table.size(), DemoInspectorTraffic::kindCount);
  for (const Recorded& r : table) {
    SCOPED_TRACE(std::string(text(r.kind)));
    const Date startedAt{788000000};
    const auto clock = std::make_shared<ManualClock>(startedAt);
    const auto scheduler = std::make_shared<ManualScheduler>(clock);
    DemoInspectorAuthority authority{startedAt};
    const auto feed = std::make_shared<DemoInspectorFeed>(scheduler, authority.status());
    DemoInspectorTraffic traffic{feed, scheduler, clock, DemoInspectorTraffic::Generator(11)};
    traffic.playAt(r.kind, startedAt - 5.0);
    const std::vector<InspectorSession> sessions = feed->log().batch(0, 100, true).sessions;
    ASSERT_EQ(sessions.size(), 1u);
    const InspectorSession& s = sessions.front();
    EXPECT_EQ(s.remote.hostname.value_or(""), r.host);
    EXPECT_EQ(s.remote.port, r.port);
    EXPECT_EQ(s.response ? s.response->status : 0, r.status);
    EXPECT_EQ(s.request ? s.request->path : std::string(), r.target);
    EXPECT_EQ(s.frameCount, r.frames);
    EXPECT_EQ(s.bytesSent, r.sent);
    EXPECT_EQ(s.bytesReceived, r.received);
    ASSERT_TRUE(s.timing.completed.has_value());
    EXPECT_DOUBLE_EQ(*s.timing.completed, r.completed);
    if (*r.saying != '\0') {
      ASSERT_TRUE(s.response.has_value());
      EXPECT_NE(bodyText(s.response->body).find(r.saying), std::string::npos) << bodyText(s.response->body);
    }
  }
}

}  // namespace
}  // namespace corvane
