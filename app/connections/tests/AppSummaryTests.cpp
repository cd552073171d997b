#include "corvane/app/connections/AppSummary.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "ConnectionFixtures.hpp"

namespace corvane {
namespace {

using testing::flow;

std::vector<std::string> idsOf(const std::vector<AppSummary>& summaries) {
  std::vector<std::string> ids;
  for (const AppSummary& summary : summaries) ids.push_back(summary.id);
  return ids;
}

TEST(AppSummaryBuild, GroupsByProgramKeyAndCountsHostsByNameOrAddress) {
  EXPECT_TRUE(AppSummary::build({}).empty());
  const std::vector<FlowEvent> events{
      // One signed program from two paths: one summary, the first event's identity.
      flow("/opt/app-2/app", "api.example", "192.0.2.1", 443, Verdict::allow, "deb.app.app", std::nullopt, Date{90}),
      flow("/opt/app-1/app", "api.example", "192.0.2.1", 443, Verdict::deny, "deb.app.app", std::nullopt, Date{95}),
      flow("/opt/app-1/app", "api.example", "192.0.2.1", 80, Verdict::allow, "deb.app.app", std::nullopt, Date{20}),
      // The same file unsigned is another program; an empty host name counts under the address,
      // and the same address with a name is a second host.
      flow("/opt/app-1/app", "", "192.0.2.9", 53, Verdict::ask, std::nullopt, std::nullopt, Date{10}),
      flow("/opt/app-1/app", std::nullopt, "192.0.2.9", 53, Verdict::ask, std::nullopt, std::nullopt, Date{11}),
      flow("/opt/app-1/app", "dns.example", "192.0.2.9", 53, Verdict::allow, std::nullopt, std::nullopt, Date{12}),
      flow("/usr/bin/tool", "x.example", "192.0.2.3", 443, Verdict::allow, "tool", "TEAM", Date{50}),
  };
  const std::vector<AppSummary> summaries = AppSummary::build(events);
  ASSERT_EQ(idsOf(summaries),
            (std::vector<std::string>{"signed:deb.app.app|", "signed:tool|TEAM", "path:/opt/app-1/app"}));

  const AppSummary& signedApp = summaries[0];
  EXPECT_EQ(signedApp.identity.path, "/opt/app-2/app");
  EXPECT_EQ(signedApp.lastSeen, Date{95});
  EXPECT_EQ(signedApp.events.size(), 3u);
  EXPECT_EQ(signedApp.counts, (std::map<Verdict, std::int64_t>{{Verdict::allow, 2}, {Verdict::deny, 1}}));
  ASSERT_EQ(signedApp.hosts.size(), 1u);
  EXPECT_EQ(signedApp.hosts[0].count, 3);
  EXPECT_EQ(signedApp.hosts[0].ports, (std::set<std::uint16_t>{80, 443}));
  EXPECT_EQ(signedApp.hosts[0].lastSeen, Date{95});

  const AppSummary& unsignedApp = summaries[2];
  EXPECT_EQ(unsignedApp.counts, (std::map<Verdict, std::int64_t>{{Verdict::allow, 1}, {Verdict::ask, 2}}));
  ASSERT_EQ(unsignedApp.hosts.size(), 2u);
  EXPECT_EQ(unsignedApp.hosts[0].host, "192.0.2.9");
  EXPECT_EQ(unsignedApp.hosts[0].count, 2);
  EXPECT_EQ(unsignedApp.hosts[0].dominantVerdict(), Verdict::ask);
  EXPECT_EQ(unsignedApp.hosts[1].host, "dns.example");

  // Only allowed flows: no deny or ask entry at all, not a zero.
  EXPECT_EQ(summaries[1].counts, (std::map<Verdict, std::int64_t>{{Verdict::allow, 1}}));

  for (const AppSummary& summary : summaries) {
    SCOPED_TRACE(summary.id);
    const auto total = [](const std::map<Verdict, std::int64_t>& counts) {
      return std::accumulate(counts.begin(), counts.end(), std::int64_t{0},
                             [](std::int64_t sum, const auto& entry) { return sum + entry.second; });
    };
    EXPECT_EQ(total(summary.counts), static_cast<std::int64_t>(summary.events.size()));
    std::int64_t hosts = 0;
    Date latest = summary.hosts.front().lastSeen;
    for (const HostSummary& host : summary.hosts) {
      EXPECT_EQ(total(host.verdicts), host.count);
      hosts += host.count;
      latest = std::max(latest, host.lastSeen);
    }
    EXPECT_EQ(hosts, static_cast<std::int64_t>(summary.events.size()));
    EXPECT_EQ(latest, summary.lastSeen);
  }
}

TEST(AppSummaryBuild, TheDominantVerdictIsTheMostCounted) {
  HostSummary host;
  host.verdicts = {{Verdict::allow, 1}, {Verdict::deny, 3}};
  EXPECT_EQ(host.dominantVerdict(), Verdict::deny);
  host.verdicts = {{Verdict::allow, 1}, {Verdict::ask, 4}, {Verdict::deny, 3}};
  EXPECT_EQ(host.dominantVerdict(), Verdict::ask);
  EXPECT_EQ(HostSummary{}.dominantVerdict(), Verdict::allow);
}

TEST(AppSummaryMatching, RanksPrefixesFirstThenByNameIgnoringCase) {
  // Newest first: build's order is what an empty query keeps.
  const std::vector<FlowEvent> events{
      flow("/usr/bin/bzip-tool", "a.example", "192.0.2.1", 443, Verdict::allow, std::nullopt, std::nullopt, Date{60}),
      flow("/usr/lib/mail/Alpine", "a.example", "192.0.2.1", 443, Verdict::allow, std::nullopt, std::nullopt, Date{50}),
      flow("/usr/bin/fetcher", "a.example", "192.0.2.1", 443, Verdict::allow, "org.example.alpine-sync", std::nullopt,
           Date{40}),
      flow("/usr/bin/alpaca", "a.example", "192.0.2.1", 443, Verdict::allow, std::nullopt, std::nullopt, Date{30}),
      flow("/usr/bin/curl", "a.example", "192.0.2.1", 443, Verdict::allow, "deb.curl.curl", std::nullopt, Date{20}),
  };
  const std::vector<AppSummary> all = AppSummary::build(events);
  const std::vector<std::string> newestFirst = idsOf(all);
  struct Case {
    const char* query;
    std::size_t limit;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"", 8, newestFirst},
      {" \t ", 3, {newestFirst.begin(), newestFirst.begin() + 3}},
      {"", 0, {}},
      {"alp", 0, {}},
      // Alpine and alpaca begin with it (capital A and lower-case a sorted together), the fetcher's
      // identifier only holds it.
      {"  ALP\t", 8, {"path:/usr/bin/alpaca", "path:/usr/lib/mail/Alpine", "signed:org.example.alpine-sync|"}},
      {"al", 1, {"path:/usr/bin/alpaca"}},
      {"deb.curl", 8, {"signed:deb.curl.curl|"}},
      {"url", 8, {"signed:deb.curl.curl|"}},
      {"pine", 8, {"path:/usr/lib/mail/Alpine", "signed:org.example.alpine-sync|"}},
      // A line break is not trimmed, so nothing holds it.
      {"curl\n", 8, {}},
      {"zzz", 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(idsOf(AppSummary::matching(all, c.query, c.limit, nullptr)), c.ids);
  }
}

}  // namespace
}  // namespace corvane
