// The JSON form of the flow, traffic and prompt records, byte for byte, and inputs that must be refused.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {
namespace {

const char* kId = "0F8FAD5B-D9CB-469F-A165-70867728950E";

FlowEvent proxiedEvent() {
  FlowEvent e;
  e.id = *Uuid::parse(kId);
  e.date = Date{0};
  e.pid = 4242;
  e.app = AppIdentity{"com.example.browser", "ABCDE12345", "/usr/bin/browser", "00ff"};
  e.remote = RemoteEndpoint{"93.184.216.34", 443, "example.com"};
  e.transport = TransportProtocol::tcp;
  e.direction = FlowDirection::outbound;
  e.verdict = Verdict::allow;
  return e;
}

std::string written(const FlowEvent& e) { return *json::toText(e); }

TEST(FlowEventJson, ProxiedEventHasTheEightAlwaysPresentKeys) {
  EXPECT_EQ(
      written(proxiedEvent()),
      R"({"app":{"cdhash":"00ff","path":"/usr/bin/browser","signingIdentifier":"com.example.browser",)"
      R"("teamIdentifier":"ABCDE12345"},"date":0.0,"direction":"outbound","id":"0F8FAD5B-D9CB-469F-A165-70867728950E",)"
      R"("pid":4242,"remote":{"address":"93.184.216.34","hostname":"example.com","port":443},)"
      R"("transport":"tcp","verdict":"allow"})");
}

TEST(FlowEventJson, FilterEventWithoutLocalEndpointWritesEmptyLocal) {
  FlowEvent e = proxiedEvent();
  e.app = AppIdentity{std::nullopt, std::nullopt, "/opt/tool", std::nullopt};
  e.remote.hostname.reset();
  e.local = RemoteEndpoint{"", 0, std::nullopt};
  e.parent = AppIdentity{std::nullopt, std::nullopt, "/bin/sh", std::nullopt};
  e.parentPID = 1;
  e.date = Date{-1.5};
  e.verdict = Verdict::ask;
  e.direction = FlowDirection::inbound;
  e.transport = TransportProtocol::other;
  EXPECT_EQ(
      written(e),
      R"({"app":{"path":"/opt/tool"},"date":-1.5,"direction":"inbound","id":"0F8FAD5B-D9CB-469F-A165-70867728950E",)"
      R"("local":{"address":"","port":0},"parent":{"path":"/bin/sh"},"parentPID":1,"pid":4242,)"
      R"("remote":{"address":"93.184.216.34","port":443},"transport":"other","verdict":"ask"})");
}

TEST(FlowEventJson, RoundTripKeepsEveryField) {
  FlowEvent e = proxiedEvent();
  e.date = Date{757382400.123456789};
  e.local = RemoteEndpoint{"10.0.0.2", 50123, std::nullopt};
  e.parent = AppIdentity{"com.example.launcher", std::nullopt, "/usr/bin/launcher", std::nullopt};
  e.parentPID = 77;
  auto back = json::fromText<FlowEvent>(written(e));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->id, e.id);
  EXPECT_EQ(back->date.sinceReference, e.date.sinceReference);
  EXPECT_EQ(back->pid, e.pid);
  EXPECT_EQ(back->app, e.app);
  EXPECT_EQ(back->remote, e.remote);
  EXPECT_EQ(back->local, e.local);
  EXPECT_EQ(back->parent, e.parent);
  EXPECT_EQ(back->parentPID, e.parentPID);
  EXPECT_EQ(back->verdict, e.verdict);
}

// Each case edits the proxied event's JSON and says whether it must still read.
struct EditCase {
  const char* name;
  std::function<void(json::Value&)> edit;
  bool reads;
};

TEST(FlowEventJson, ReadingTable) {
  const json::Value base = json::to(proxiedEvent());
  const EditCase cases[] = {
      {"local null is absent", [](json::Value& v) { v["local"] = nullptr; }, true},
      {"unknown keys ignored",
       [](json::Value& v) {
         v["extra"] = 1;
         v["app"]["more"] = true;
       },
       true},
      {"lower-case id", [](json::Value& v) { v["id"] = "0f8fad5b-d9cb-469f-a165-70867728950e"; }, true},
      {"port 65535", [](json::Value& v) { v["remote"]["port"] = 65535; }, true},
      {"verdict null", [](json::Value& v) { v["verdict"] = nullptr; }, false},
      {"verdict missing", [](json::Value& v) { v.erase("verdict"); }, false},
      {"verdict unknown", [](json::Value& v) { v["verdict"] = "block"; }, false},
      {"transport upper case", [](json::Value& v) { v["transport"] = "TCP"; }, false},
      {"direction unknown", [](json::Value& v) { v["direction"] = "sideways"; }, false},
      {"port 65536", [](json::Value& v) { v["remote"]["port"] = 65536; }, false},
      {"port -1", [](json::Value& v) { v["remote"]["port"] = -1; }, false},
      {"port as text", [](json::Value& v) { v["remote"]["port"] = "443"; }, false},
      {"pid above int32", [](json::Value& v) { v["pid"] = 2147483648LL; }, false},
      {"parentPID below int32",
       [](json::Value& v) {
         v["parentPID"] = -2147483649LL;
         v["parent"] = {{"path", "/x"}};
       },
       false},
      {"id not a uuid", [](json::Value& v) { v["id"] = "not-a-uuid"; }, false},
      {"date as text", [](json::Value& v) { v["date"] = "2001-01-01T00:00:00Z"; }, false},
      {"app path missing", [](json::Value& v) { v["app"].erase("path"); }, false},
      {"app not an object", [](json::Value& v) { v["app"] = "/usr/bin/x"; }, false},
  };
  for (const EditCase& c : cases) {
    json::Value v = base;
    c.edit(v);
    auto result = json::from<FlowEvent>(v);
    EXPECT_EQ(result.has_value(), c.reads) << c.name << (result ? "" : ": " + result.error().message);
  }
}

TEST(FlowEventJson, DateZeroIsTwoThousandOne) {
  json::Value v = json::to(proxiedEvent());
  v["date"] = 0;
  auto e = json::from<FlowEvent>(v);
  ASSERT_TRUE(e);
  EXPECT_EQ(iso8601Text(e->date), "2001-01-01T00:00:00Z");
}

TEST(AppIdentity, AbsentAndEmptyTeamDiffer) {
  AppIdentity a{"com.x", std::nullopt, "/x", std::nullopt};
  AppIdentity b{"com.x", "", "/x", std::nullopt};
  EXPECT_NE(a, b);
  EXPECT_NE(std::hash<AppIdentity>{}(a), std::hash<AppIdentity>{}(b));
  AppIdentity c = a;
  c.cdhash = "aa";
  EXPECT_NE(a, c);
}

TrafficSnapshot sampleSnapshot() {
  TrafficSnapshot s;
  s.generatedAt = Date{100.5};
  s.upBytesPerSecond = 10;
  s.downBytesPerSecond = 20.25;
  s.totalUpBytes = 1000;
  s.totalDownBytes = std::numeric_limits<std::uint64_t>::max();
  s.topApps = {AppTraffic{"curl", std::nullopt, "/usr/bin/curl", 1, 2},
               AppTraffic{"Browser", "com.example.browser", "/opt/Browser.app/Browser", 3, 4}};
  return s;
}

TEST(TrafficSnapshotJson, ExactForm) {
  EXPECT_EQ(*json::toText(sampleSnapshot()),
            R"({"downBytesPerSecond":20.25,"generatedAt":100.5,"topApps":[)"
            R"({"bundleName":"curl","downBytesPerSecond":2.0,"path":"/usr/bin/curl","upBytesPerSecond":1.0},)"
            R"({"bundleName":"Browser","downBytesPerSecond":4.0,"path":"/opt/Browser.app/Browser",)"
            R"("signingIdentifier":"com.example.browser","upBytesPerSecond":3.0}],)"
            R"("totalDownBytes":18446744073709551615,"totalUpBytes":1000,"upBytesPerSecond":10.0})");
  EXPECT_EQ(
      *json::toText(TrafficSnapshot{Date{0}, 0, 0, 0, 0, {}}),
      R"({"downBytesPerSecond":0.0,"generatedAt":0.0,"topApps":[],"totalDownBytes":0,"totalUpBytes":0,"upBytesPerSecond":0.0})");
}

TEST(TrafficSnapshotJson, RoundTripAndOrderMatters) {
  TrafficSnapshot s = sampleSnapshot();
  auto back = json::fromText<TrafficSnapshot>(*json::toText(s));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
  TrafficSnapshot swapped = s;
  std::swap(swapped.topApps[0], swapped.topApps[1]);
  EXPECT_NE(swapped, s);
  EXPECT_EQ(s.topApps[0].identity(), "/usr/bin/curl");
  EXPECT_EQ(s.topApps[1].identity(), "com.example.browser");
}

TEST(TrafficSnapshotJson, NonFiniteRateCannotBeWritten) {
  TrafficSnapshot s = sampleSnapshot();
  s.topApps[1].downBytesPerSecond = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(json::toText(s));
  s = sampleSnapshot();
  s.upBytesPerSecond = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(json::toText(s));
}

TEST(TrafficSnapshotJson, ReadingTable) {
  const json::Value base = json::to(sampleSnapshot());
  const EditCase cases[] = {
      {"max total", [](json::Value& v) { v["totalUpBytes"] = std::numeric_limits<std::uint64_t>::max(); }, true},
      {"signing identifier null", [](json::Value& v) { v["topApps"][1]["signingIdentifier"] = nullptr; }, true},
      {"negative total", [](json::Value& v) { v["totalUpBytes"] = -1; }, false},
      {"fractional total", [](json::Value& v) { v["totalDownBytes"] = 1.5; }, false},
      {"total beyond 64 bits", [](json::Value& v) { v["totalDownBytes"] = 18446744073709551616.0; }, false},
      {"topApps missing", [](json::Value& v) { v.erase("topApps"); }, false},
      {"one bad app", [](json::Value& v) { v["topApps"][0].erase("path"); }, false},
      {"rate as text", [](json::Value& v) { v["upBytesPerSecond"] = "1"; }, false},
  };
  for (const EditCase& c : cases) {
    json::Value v = base;
    c.edit(v);
    EXPECT_EQ(json::from<TrafficSnapshot>(v).has_value(), c.reads) << c.name;
  }
}

TEST(TrafficSnapshot, EmptyIsDistantPastAndZero) {
  const TrafficSnapshot& e = TrafficSnapshot::empty();
  EXPECT_EQ(e.generatedAt, Date::distantPast());
  EXPECT_EQ(e.totalUpBytes + e.totalDownBytes, 0u);
  EXPECT_TRUE(e.topApps.empty());
  EXPECT_EQ(&e, &TrafficSnapshot::empty());
}

TEST(PromptJson, DecisionExactFormAndRoundTrip) {
  for (RuleScope scope : allRuleScopes) {
    for (RuleGranularity granularity : allRuleGranularities) {
      PromptDecision d{Verdict::deny, scope, granularity};
      auto back = json::fromText<PromptDecision>(*json::toText(d));
      ASSERT_TRUE(back);
      EXPECT_EQ(*back, d);
    }
  }
  EXPECT_EQ(*json::toText(PromptDecision{Verdict::allow, RuleScope::untilQuit, RuleGranularity::appHostAndPort}),
            R"({"granularity":"appHostAndPort","scope":"untilQuit","verdict":"allow"})");
}

TEST(PromptJson, DecisionRefusals) {
  for (const char* text :
       {R"({"verdict":"allow","scope":"untilquit","granularity":"app"})", R"({"verdict":"allow","scope":"once"})",
        R"({"verdict":null,"scope":"once","granularity":"app"})",
        R"({"verdict":"allow","scope":"once","granularity":"App"})", "[]", "not json"}) {
    EXPECT_FALSE(json::fromText<PromptDecision>(text)) << text;
  }
}

TEST(PromptJson, RequestRoundTripAndEventWithoutVerdict) {
  PromptRequest r{*Uuid::parse("A0000000-0000-4000-8000-000000000001"), proxiedEvent(), Date{0}};
  const std::string text = *json::toText(r);
  EXPECT_NE(text.find(R"("deadline":0.0)"), std::string::npos);
  auto back = json::fromText<PromptRequest>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, r.id);
  EXPECT_EQ(back->deadline, r.deadline);
  EXPECT_EQ(back->event.app, r.event.app);

  json::Value v = json::to(r);
  v["event"].erase("verdict");
  EXPECT_FALSE(json::from<PromptRequest>(v));
}

}  // namespace
}  // namespace corvane
