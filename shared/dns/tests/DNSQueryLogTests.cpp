// The query log: rows from lookups, crediting flows to them, bypass rows, trimming and the minute
// count, against the edge cases of each rule.

#include "corvane/shared/dns/DNSQueryLog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

constexpr const char* resolvedPath = "/usr/lib/systemd/systemd-resolved";
constexpr Date start{760'000'000};

AppIdentity program(std::optional<std::string> signing, std::string path) {
  AppIdentity app;
  app.signingIdentifier = std::move(signing);
  app.path = std::move(path);
  return app;
}

const AppIdentity resolved = program(std::nullopt, resolvedPath);
const AppIdentity browser = program("org.example.browser", "/usr/bin/browser");
const AppIdentity curl = program(std::nullopt, "/usr/bin/curl");

DNSActivity lookup(std::string name, std::vector<std::string> answers, Date date = start,
                   const AppIdentity& app = resolved, std::uint8_t code = 0, std::uint16_t type = 1) {
  DNSActivity activity;
  activity.id = Uuid::random();
  activity.date = date;
  activity.app = app;
  activity.resolver = "192.0.2.53";
  activity.name = std::move(name);
  activity.type = type;
  activity.responseCode = code;
  activity.answers = std::move(answers);
  activity.latency = 0.012;
  return activity;
}

FlowEvent flow(const AppIdentity& app, std::string address, std::uint16_t port, Date date,
               std::optional<std::string> host = std::nullopt, FlowDirection direction = FlowDirection::outbound) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = date;
  event.app = app;
  event.remote.address = std::move(address);
  event.remote.port = port;
  event.remote.hostname = std::move(host);
  event.direction = direction;
  return event;
}

DNSQueryLog makeLog(std::size_t capacity = 1000) { return DNSQueryLog(capacity, resolvedPath); }

TEST(DNSQueryLog, LookupsBecomeRowsWithTheirResultTypeAndCarrier) {
  struct Case {
    std::uint8_t code;
    std::uint16_t type;
    DNSQueryRecord::Result result;
    const char* typeName;
  };
  for (const Case& c : {Case{0, 1, {DNSQueryRecord::Result::Kind::answered, 0}, "A"},
                        Case{3, 28, {DNSQueryRecord::Result::Kind::noSuchName, 0}, "AAAA"},
                        Case{2, 65, DNSQueryRecord::Result::failed(2), "HTTPS"},
                        Case{0, 99, {DNSQueryRecord::Result::Kind::answered, 0}, "TYPE99"}}) {
    DNSQueryLog log = makeLog();
    log.add(lookup("example.com", {}, start, resolved, c.code, c.type));
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].result, c.result) << int(c.code);
    EXPECT_EQ(log.records()[0].type, c.typeName);
  }
  DNSQueryLog log = makeLog();
  log.add(lookup("system.example", {"192.0.2.10"}));
  log.add(lookup("direct.example", {"192.0.2.11"}, start, curl));
  EXPECT_EQ(log.records()[0].name, "direct.example") << "newest first";
  EXPECT_EQ(log.records()[0].apps, std::vector<AppIdentity>{curl});
  EXPECT_EQ(log.records()[0].carrier, curl);
  EXPECT_TRUE(log.records()[1].apps.empty()) << "the system resolver's lookup waits for its program";
  EXPECT_EQ(log.records()[1].carrier, resolved);
  EXPECT_EQ(log.records()[1].latency, 0.012);
}

TEST(DNSQueryLog, KeepsItsCapacityDroppingTheOldest) {
  DNSQueryLog log = makeLog();
  for (int i = 0; i < 1001; ++i) log.add(lookup("n" + std::to_string(i) + ".example", {}));
  ASSERT_EQ(log.records().size(), 1000u);
  EXPECT_EQ(log.records().front().name, "n1000.example");
  EXPECT_EQ(log.records().back().name, "n1.example");
}

TEST(DNSQueryLog, CreditsTheNewestMatchingLookupWithinItsWindow) {
  struct Case {
    const char* what;
    double after;
    bool credits;
  };
  for (const Case& c : {Case{"120 s after", 120, true}, Case{"121 s after", 121, false}, Case{"1 s before", -1, true},
                        Case{"2 s before", -2, false}}) {
    DNSQueryLog log = makeLog();
    log.add(lookup("example.com", {"192.0.2.10"}));
    EXPECT_EQ(log.attribute(flow(browser, "192.0.2.10", 443, start + c.after)), c.credits) << c.what;
    EXPECT_EQ(log.records()[0].apps.size(), c.credits ? 1u : 0u) << c.what;
  }

  DNSQueryLog log = makeLog();
  log.add(lookup("older.example", {"192.0.2.10"}));
  log.add(lookup("newer.example", {"192.0.2.10"}, start + 5));
  EXPECT_TRUE(log.attribute(flow(browser, "::ffff:192.0.2.10", 443, start + 6))) << "a mapped address meets IPv4";
  EXPECT_EQ(log.records()[0].apps, std::vector<AppIdentity>{browser});
  EXPECT_TRUE(log.records()[1].apps.empty()) << "only the newest matching row";
  EXPECT_FALSE(log.attribute(flow(browser, "192.0.2.10", 443, start + 7))) << "already credited";
  EXPECT_TRUE(log.records()[1].apps.empty());
  EXPECT_TRUE(log.attribute(flow(curl, "192.0.2.10", 443, start + 8)));
  EXPECT_EQ(log.records()[0].apps, (std::vector<AppIdentity>{browser, curl}));
  EXPECT_FALSE(log.attribute(flow(curl, "192.0.2.10", 443, start + 8, std::nullopt, FlowDirection::inbound)));
}

TEST(DNSQueryLog, AFlowWithAHostNameCreditsOnlyALookupOfThatName) {
  DNSQueryLog log = makeLog();
  log.add(lookup("wanted.example", {"192.0.2.10"}));
  log.add(lookup("other.example", {"192.0.2.10"}, start + 1));
  EXPECT_TRUE(log.attribute(flow(browser, "192.0.2.10", 443, start + 2, "Wanted.Example.")));
  EXPECT_TRUE(log.records()[0].apps.empty()) << "same answer, other name: passed over";
  EXPECT_EQ(log.records()[1].apps, std::vector<AppIdentity>{browser});
}

TEST(DNSQueryLog, RecognisesFlowsToListedEncryptedDNSServices) {
  struct Case {
    const char* what;
    FlowEvent event;
    std::optional<std::string> resolver;
  };
  const std::vector<Case> cases{
      {"listed address, HTTPS", flow(browser, "1.1.1.1", 443, start), "1.1.1.1:443"},
      {"listed address, TLS", flow(browser, "1.1.1.1", 853, start), "1.1.1.1:853"},
      {"mapped listed address keeps its text", flow(browser, "::ffff:8.8.8.8", 443, start), "::ffff:8.8.8.8:443"},
      {"listed host, any address", flow(browser, "203.0.113.5", 853, start, "DNS.Google."), "dns.google:853"},
      {"listed suffix", flow(browser, "203.0.113.5", 443, start, "abc123.dns.nextdns.io"), "abc123.dns.nextdns.io:443"},
      {"unlisted address and host", flow(browser, "203.0.113.5", 443, start, "www.example"), std::nullopt},
      {"another port", flow(browser, "1.1.1.1", 80, start), std::nullopt},
      {"inbound", flow(browser, "1.1.1.1", 853, start, std::nullopt, FlowDirection::inbound), std::nullopt},
      {"the system resolver", flow(resolved, "1.1.1.1", 853, start), std::nullopt},
      {"this application", flow(program("quillot.corvane", "/usr/bin/corvane"), "9.9.9.9", 853, start), std::nullopt},
  };
  DNSQueryLog log = makeLog();
  for (const Case& c : cases) EXPECT_EQ(log.bypassResolver(c.event), c.resolver) << c.what;
}

TEST(DNSQueryLog, ABypassRowIsAddedOncePerMinutePerProgramAndEndpoint) {
  DNSQueryLog log = makeLog();
  log.addBypass(flow(browser, "1.1.1.1", 853, start), "1.1.1.1:853");
  ASSERT_EQ(log.records().size(), 1u);
  const DNSQueryRecord& row = log.records()[0];
  EXPECT_EQ(row.result.kind, DNSQueryRecord::Result::Kind::bypass);
  EXPECT_EQ(row.type, "DoT");
  EXPECT_EQ(row.name, "encrypted lookups");
  EXPECT_EQ(row.apps, std::vector<AppIdentity>{browser});
  EXPECT_FALSE(row.latency);

  log.addBypass(flow(browser, "1.1.1.1", 853, start + 59), "1.1.1.1:853");
  EXPECT_EQ(log.records().size(), 1u) << "59 s later: a repeat";
  log.addBypass(flow(curl, "1.1.1.1", 853, start + 59), "1.1.1.1:853");
  EXPECT_EQ(log.records().size(), 2u) << "another program";
  log.addBypass(flow(browser, "1.1.1.1", 853, start + 60), "1.1.1.1:853");
  EXPECT_EQ(log.records().size(), 3u) << "60 s later: a new row";
  log.addBypass(flow(browser, "1.1.1.1", 443, start + 61), "1.1.1.1:443");
  EXPECT_EQ(log.records()[0].type, "DoH");

  // A bypass row is never credited, even when a flow goes to its endpoint.
  EXPECT_FALSE(log.attribute(flow(curl, "1.1.1.1", 853, start + 62)));
}

TEST(DNSQueryLog, CountsTheLookupsOfTheLastMinuteWithoutBypasses) {
  DNSQueryLog log = makeLog();
  EXPECT_EQ(log.queriesPerMinute(start), 0u);
  log.add(lookup("old.example", {}, start - 61));
  log.add(lookup("a.example", {}, start - 60));
  log.addBypass(flow(browser, "1.1.1.1", 853, start - 10), "1.1.1.1:853");
  log.add(lookup("b.example", {}, start + 5));
  EXPECT_EQ(log.queriesPerMinute(start), 2u);
  EXPECT_EQ(log.queriesPerMinute(start + 200), 0u);
}

}  // namespace
}  // namespace corvane
