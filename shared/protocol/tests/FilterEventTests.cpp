// Events encoded at the filter's edge: each kind's frame, byte for byte what the application and
// corvanectl decode, and records that cannot be written.

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "corvane/shared/protocol/FilterEvent.hpp"

namespace corvane {
namespace {

AppIdentity browser() {
  return AppIdentity{"org.mozilla.firefox", "BROWSER123", "/usr/lib/firefox/firefox", std::nullopt};
}

FlowEvent flow() {
  FlowEvent event;
  event.id = Uuid::parse("3F2504E0-4F89-11D3-9A0C-0305E82C3301").value();
  event.date = Date{700'000'000.5};
  event.pid = 4242;
  event.app = browser();
  event.remote = RemoteEndpoint{"93.184.216.34", 443, "example.com"};
  event.verdict = Verdict::deny;
  event.local = RemoteEndpoint{"192.168.1.20", 51000, std::nullopt};
  // Known only inside the filter: never on the wire.
  event.unclaimedRelayConnection = true;
  event.uid = 1000;
  return event;
}

PromptRequest prompt() {
  return PromptRequest{Uuid::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8").value(), flow(), Date{700'000'060}, 1000,
                       "ada"};
}

Rule rule() {
  Rule made;
  made.id = Uuid::parse("3F2504E0-4F89-11D3-9A0C-0305E82C3302").value();
  made.app = AppMatcher::signedBy("org.mozilla.firefox", "BROWSER123");
  made.host = HostMatcher::exact("example.com");
  made.action = Verdict::deny;
  made.createdAt = Date{700'000'000};
  made.expiresAt = Date{800'000'000.5};
  return made;
}

TrafficSnapshot traffic() {
  TrafficSnapshot snapshot;
  snapshot.generatedAt = Date{1004};
  snapshot.upBytesPerSecond = 250;
  snapshot.downBytesPerSecond = 1000.5;
  snapshot.totalUpBytes = 1000;
  snapshot.totalDownBytes = 4002;
  snapshot.topApps = {AppTraffic{"firefox", "org.mozilla.firefox", "/usr/lib/firefox/firefox", 250, 1000.5}};
  return snapshot;
}

DNSActivity lookup() {
  DNSActivity activity;
  activity.id = Uuid::parse("3F2504E0-4F89-11D3-9A0C-0305E82C3303").value();
  activity.date = Date{700'000'001};
  activity.app = browser();
  activity.pid = 4242;
  activity.resolver = "192.168.1.1";
  activity.name = "example.com";
  activity.type = 1;
  activity.answers = {"93.184.216.34"};
  activity.latency = 0.25;
  return activity;
}

// Each kind's frame as the filter sent it before its events were typed: the same bytes.
struct EncodedCase {
  const char* name;
  FilterEvent event;
  AppEvent kind;
  std::string wire;
};

void PrintTo(const EncodedCase& c, std::ostream* out) { *out << c.name; }

class FilterEventWire : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(FilterEventWire, EncodesToTheFrameClientsDecode) {
  const EncodedCase& c = GetParam();
  EXPECT_EQ(c.event.event(), c.kind);
  const json::Result<json::Value> frame = encodeFilterEvent(c.event);
  ASSERT_TRUE(frame) << frame.error().message;
  EXPECT_EQ(json::write(*frame), c.wire);
}

INSTANTIATE_TEST_SUITE_P(
    EveryEvent, FilterEventWire,
    ::testing::Values(
        EncodedCase{
            "flow", FilterEvent{flow()}, AppEvent::flowEvent,
            R"({"args":[{"app":{"path":"/usr/lib/firefox/firefox","signingIdentifier":"org.mozilla.firefox","te)"
            R"(amIdentifier":"BROWSER123"},"date":700000000.5,"direction":"outbound","id":"3F2504E0-4F89-11D3-9)"
            R"(A0C-0305E82C3301","local":{"address":"192.168.1.20","port":51000},"pid":4242,"remote":{"address")"
            R"(:"93.184.216.34","hostname":"example.com","port":443},"transport":"tcp","verdict":"deny"}],"even)"
            R"(t":"flowEvent:"})"},
        EncodedCase{
            "prompt", FilterEvent{prompt()}, AppEvent::promptRequest,
            R"({"args":[{"deadline":700000060.0,"event":{"app":{"path":"/usr/lib/firefox/firefox","signingIdent)"
            R"(ifier":"org.mozilla.firefox","teamIdentifier":"BROWSER123"},"date":700000000.5,"direction":"outb)"
            R"(ound","id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","local":{"address":"192.168.1.20","port":51000)"
            R"(},"pid":4242,"remote":{"address":"93.184.216.34","hostname":"example.com","port":443},"transport)"
            R"(":"tcp","verdict":"deny"},"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","uid":1000,"userName":"ada)"
            R"("}],"event":"promptRequest:"})"},
        EncodedCase{
            "rules", FilterEvent{FilterEvent::RulesChanged{{rule()}}}, AppEvent::rulesChanged,
            R"({"args":[[{"action":"deny","app":{"signed":{"identifier":"org.mozilla.firefox","teamIdentifier":)"
            R"("BROWSER123"}},"createdAt":700000000.0,"enabled":true,"expiresAt":800000000.5,"host":{"exact":{")"
            R"(_0":"example.com"}},"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3302"}]],"event":"rulesChanged:"})"},
        EncodedCase{"noRules", FilterEvent{FilterEvent::RulesChanged{}}, AppEvent::rulesChanged,
                    R"({"args":[[]],"event":"rulesChanged:"})"},
        EncodedCase{
            "traffic", FilterEvent{traffic()}, AppEvent::trafficSnapshot,
            R"({"args":[{"downBytesPerSecond":1000.5,"generatedAt":1004.0,"topApps":[{"bundleName":"firefox","d)"
            R"(ownBytesPerSecond":1000.5,"path":"/usr/lib/firefox/firefox","signingIdentifier":"org.mozilla.fir)"
            R"(efox","upBytesPerSecond":250.0}],"totalDownBytes":4002,"totalUpBytes":1000,"upBytesPerSecond":25)"
            R"(0.0}],"event":"trafficSnapshot:"})"},
        EncodedCase{
            "dns", FilterEvent{lookup()}, AppEvent::dnsActivity,
            R"({"args":[{"answers":["93.184.216.34"],"app":{"path":"/usr/lib/firefox/firefox","signingIdentifie)"
            R"(r":"org.mozilla.firefox","teamIdentifier":"BROWSER123"},"date":700000001.0,"id":"3F2504E0-4F89-1)"
            R"(1D3-9A0C-0305E82C3303","latency":0.25,"name":"example.com","pid":4242,"resolver":"192.168.1.1",")"
            R"(responseCode":0,"transport":"udp","type":1}],"event":"dnsActivity:"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilterEventEncoding, ARecordThatCannotBeWrittenFailsAndUnwritableRulesGoAsNoRules) {
  FlowEvent broken = flow();
  broken.date = Date{std::numeric_limits<double>::quiet_NaN()};
  EXPECT_FALSE(encodeFilterEvent(FilterEvent{broken}));
  DNSActivity brokenLookup = lookup();
  brokenLookup.latency = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(encodeFilterEvent(FilterEvent{brokenLookup}));

  Rule brokenRule = rule();
  brokenRule.createdAt = Date{std::numeric_limits<double>::quiet_NaN()};
  const json::Result<json::Value> rules = encodeFilterEvent(FilterEvent{FilterEvent::RulesChanged{{brokenRule}}});
  ASSERT_TRUE(rules) << rules.error().message;
  EXPECT_EQ(json::write(*rules), R"({"args":[[]],"event":"rulesChanged:"})");
}

}  // namespace
}  // namespace corvane
