// DNS activity records: how one paired response becomes records, and their JSON form byte for
// byte, with the inputs a reader must refuse.

#include "corvane/shared/dns/DNSActivity.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "DNSTestPackets.hpp"

namespace corvane {
namespace {

using test::DNSPacket;

const char* kId = "0F8FAD5B-D9CB-469F-A165-70867728950E";

DNSActivity sample() {
  DNSActivity a;
  a.id = *Uuid::parse(kId);
  a.date = Date{700000000.5};
  a.app = AppIdentity{"com.example.browser", "ABCDE12345", "/opt/browser", std::nullopt};
  a.pid = 4242;
  a.resolver = "192.168.1.1";
  a.transport = TransportProtocol::udp;
  a.name = "www.example.com";
  a.type = 1;
  a.responseCode = 0;
  a.answers = {"93.184.216.34", "edge.example.net"};
  a.latency = 0.25;
  return a;
}

DNSFlow flowStartedAt(Date started) {
  return DNSFlow{TransportProtocol::tcp,
                 AppIdentity{std::nullopt, std::nullopt, "/usr/bin/dig", std::nullopt},
                 77,
                 "::ffff:192.168.1.1",
                 started,
                 DNSAttribution::none()};
}

TEST(DNSActivity, OneRecordPerQuestionFromTheFlowAndTheResponse) {
  DNSResponse response = DNSPacket::answer(3, "WWW.Example.com", 28)
                             .a("www.example.com", "192.0.2.1", 300)
                             .cname("www.example.com", "Edge.Example.NET", 300)
                             .txt("www.example.com", "v=spf1", 300)
                             .aaaa("edge.example.net", "2001:db8::1", 300)
                             .parsed();
  // Reported questions are normalised even when handed in raw.
  response.questions.push_back(DNSQuestion{"Second.Example..", 65535, 1});
  const Date started{1000};
  const std::vector<DNSActivity> records = DNSActivity::fromResponse(response, flowStartedAt(started), started + 1.5);
  ASSERT_EQ(records.size(), 2u);
  const DNSActivity& first = records[0];
  EXPECT_EQ(first.date, started + 1.5);
  EXPECT_EQ(first.app.path, "/usr/bin/dig");
  EXPECT_EQ(first.pid, 77);
  EXPECT_EQ(first.resolver, "::ffff:192.168.1.1");
  EXPECT_EQ(first.transport, TransportProtocol::tcp);
  EXPECT_EQ(first.name, "www.example.com");
  EXPECT_EQ(first.type, 28);
  EXPECT_EQ(first.responseCode, 0);
  EXPECT_EQ(first.answers, (std::vector<std::string>{"192.0.2.1", "2001:db8::1", "edge.example.net"}));
  EXPECT_EQ(first.latency, 1.5);
  EXPECT_EQ(records[1].name, "second.example");
  EXPECT_EQ(records[1].type, 65535);
  EXPECT_EQ(records[1].answers, first.answers);
  EXPECT_NE(records[0].id, records[1].id);
}

TEST(DNSActivity, LatencyIsReportedOnlyFromZeroToFiveSeconds) {
  struct Case {
    double elapsed;
    std::optional<double> latency;
  } const cases[] = {{0, 0.0}, {5.0, 5.0}, {5.1, std::nullopt}, {-0.1, std::nullopt}, {3600, std::nullopt}};
  const DNSResponse response = DNSPacket::answer(1, "a.example", 1, 3).parsed();
  for (const Case& c : cases) {
    const auto records = DNSActivity::fromResponse(response, flowStartedAt(Date{1000}), Date{1000 + c.elapsed});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].latency, c.latency) << c.elapsed;
    EXPECT_EQ(records[0].responseCode, 3);
    EXPECT_TRUE(records[0].answers.empty());
  }
  const Date notANumber{std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(DNSActivity::fromResponse(response, flowStartedAt(notANumber), Date{1000})[0].latency, std::nullopt);
}

TEST(DNSActivityJson, WritesEveryFieldByteForByte) {
  struct Case {
    const char* name;
    std::function<void(DNSActivity&)> edit;
    const char* json;
  } const cases[] = {
      {"full record", [](DNSActivity&) {},
       R"({"answers":["93.184.216.34","edge.example.net"],)"
       R"("app":{"path":"/opt/browser","signingIdentifier":"com.example.browser","teamIdentifier":"ABCDE12345"},)"
       R"("date":700000000.5,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","latency":0.25,"name":"www.example.com",)"
       R"("pid":4242,"resolver":"192.168.1.1","responseCode":0,"transport":"udp","type":1})"},
      {"no latency, no answers, extremes",
       [](DNSActivity& a) {
         a.latency.reset();
         a.answers.clear();
         a.app = AppIdentity{std::nullopt, std::nullopt, "/usr/bin/dig", "00ff"};
         a.date = Date{-1};
         a.pid = -2147483647 - 1;
         a.transport = TransportProtocol::tcp;
         a.type = 65535;
         a.responseCode = 255;
         a.resolver = "::1";
         a.name = "";
       },
       R"({"answers":[],"app":{"cdhash":"00ff","path":"/usr/bin/dig"},"date":-1.0,)"
       R"("id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"","pid":-2147483648,"resolver":"::1",)"
       R"("responseCode":255,"transport":"tcp","type":65535})"},
      {"latency of five, a name beyond ASCII",
       [](DNSActivity& a) {
         a.latency = 5.0;
         a.answers = {"2001:db8::1"};
         a.name = "caf\u00e9.example";
       },
       R"({"answers":["2001:db8::1"],)"
       R"("app":{"path":"/opt/browser","signingIdentifier":"com.example.browser","teamIdentifier":"ABCDE12345"},)"
       R"("date":700000000.5,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","latency":5.0,"name":"café.example",)"
       R"("pid":4242,"resolver":"192.168.1.1","responseCode":0,"transport":"udp","type":1})"},
  };
  for (const Case& c : cases) {
    DNSActivity a = sample();
    c.edit(a);
    auto text = json::toText(a);
    ASSERT_TRUE(text) << c.name;
    EXPECT_EQ(*text, c.json) << c.name;
    auto back = json::fromText<DNSActivity>(*text);
    ASSERT_TRUE(back) << c.name << ": " << back.error().message;
    EXPECT_EQ(*back, a) << c.name;
  }
}

TEST(DNSActivityJson, RefusesToWriteALatencyThatIsNotANumber) {
  DNSActivity a = sample();
  a.latency = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(json::toText(a));
}

TEST(DNSActivityJson, ReadsStrictlyAndRefusesBadInputs) {
  struct Case {
    const char* name;
    std::function<void(json::Value&)> edit;
    bool reads;
  } const cases[] = {
      {"as written", [](json::Value&) {}, true},
      {"lower-case id", [](json::Value& v) { v["id"] = "0f8fad5b-d9cb-469f-a165-70867728950e"; }, true},
      {"transport other", [](json::Value& v) { v["transport"] = "other"; }, true},
      {"latency null", [](json::Value& v) { v["latency"] = nullptr; }, true},
      {"latency missing", [](json::Value& v) { v.erase("latency"); }, true},
      {"unknown key",
       [](json::Value& v) {
         v["extra"] = {1, 2};
       },
       true},
      {"whole float pid", [](json::Value& v) { v["pid"] = 4242.0; }, true},
      {"id missing", [](json::Value& v) { v.erase("id"); }, false},
      {"id not a UUID", [](json::Value& v) { v["id"] = "0F8FAD5B"; }, false},
      {"date as text", [](json::Value& v) { v["date"] = "2023-03-07T00:00:00Z"; }, false},
      {"app missing", [](json::Value& v) { v.erase("app"); }, false},
      {"app without path", [](json::Value& v) { v["app"].erase("path"); }, false},
      {"pid null", [](json::Value& v) { v["pid"] = nullptr; }, false},
      {"pid fraction", [](json::Value& v) { v["pid"] = 1.5; }, false},
      {"pid beyond 32 bits", [](json::Value& v) { v["pid"] = 2147483648LL; }, false},
      {"resolver a number", [](json::Value& v) { v["resolver"] = 1; }, false},
      {"transport upper case", [](json::Value& v) { v["transport"] = "UDP"; }, false},
      {"name missing", [](json::Value& v) { v.erase("name"); }, false},
      {"type 65536", [](json::Value& v) { v["type"] = 65536; }, false},
      {"type negative", [](json::Value& v) { v["type"] = -1; }, false},
      {"type as text", [](json::Value& v) { v["type"] = "1"; }, false},
      {"responseCode 256", [](json::Value& v) { v["responseCode"] = 256; }, false},
      {"answers missing", [](json::Value& v) { v.erase("answers"); }, false},
      {"answers null", [](json::Value& v) { v["answers"] = nullptr; }, false},
      {"answers a string", [](json::Value& v) { v["answers"] = "93.184.216.34"; }, false},
      {"answers holding a number",
       [](json::Value& v) {
         v["answers"] = {"93.184.216.34", 7};
       },
       false},
      {"latency as text", [](json::Value& v) { v["latency"] = "0.25"; }, false},
  };
  const json::Value written = json::to(sample());
  for (const Case& c : cases) {
    json::Value v = written;
    c.edit(v);
    auto read = json::from<DNSActivity>(v);
    EXPECT_EQ(read.has_value(), c.reads) << c.name;
    if (!read) {
      const std::string& message = read.error().message;
      EXPECT_FALSE(message.empty()) << c.name;
      EXPECT_EQ(message.back(), '.') << c.name << ": " << message;
    }
  }
  EXPECT_FALSE(json::fromText<DNSActivity>("[]"));
  EXPECT_FALSE(json::fromText<DNSActivity>("{\"id\":"));
}

TEST(DNSActivityJson, ReadErrorsNameTheField) {
  json::Value v = json::to(sample());
  v["answers"] = {"93.184.216.34", 7};
  auto read = json::from<DNSActivity>(v);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().message.find("answers[1]"), std::string::npos) << read.error().message;
}

}  // namespace
}  // namespace corvane
