#pragma once
// One fixed snapshot for the monitor's view tests, with program and host names in several
// scripts and one host name carrying an escape sequence, and helpers to read drawn cells back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "MonitorFixtures.hpp"
#include "corvane/cli/Canvas.hpp"
#include "corvane/cli/MonitorSnapshot.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane::viewtest {

// 2023-11-14 22:13:20 UTC.
inline const Date fixedNow = Date::fromUnix(1'700'000'000);

// Clock times in the views are local; the tests read them in UTC and put the zone back after.
class ViewTest : public ::testing::Test {
 private:
  testing::EnvironmentGuard zone_{"TZ", "UTC0"};
};

// The characters of columns [from, to) of a row; a wide character counts once, in its first column.
inline std::string columnsText(const Canvas& canvas, int row, int from, int to) {
  std::string text;
  for (int c = from; c < to; ++c) text += canvas.at(row, c).character;
  return text;
}

// The inner columns of a panel drawn at x with `width`: x + 2 up to x + width - 2.
inline std::string interior(const Canvas& canvas, int row, int x, int width) {
  return columnsText(canvas, row, x + 2, x + width - 2);
}

// The interiors of `count` rows from `firstRow` of a panel drawn at x with `width`.
inline std::vector<std::string> interiorRows(const Canvas& canvas, int firstRow, std::size_t count, int x, int width) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < count; ++i) rows.push_back(interior(canvas, firstRow + static_cast<int>(i), x, width));
  return rows;
}

inline std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// One cell's expected style, for tables of style checks.
struct StyleAt {
  int row;
  int col;
  Style style;
};

inline void expectStyles(const Canvas& canvas, std::initializer_list<StyleAt> cells) {
  for (const StyleAt& s : cells) EXPECT_EQ(canvas.at(s.row, s.col).style, s.style) << "cell " << s.row << "," << s.col;
}

// The flows, newest first:
//   22:13:15 allow out tcp  curl (signed)          example.org:443      launched by bash
//   22:13:00 deny  in  udp  微信 (unsigned)         2001:db8::1:53
//   22:12:15 ask   out other Дропбокс (signed)      例え.テスト:8443      launched by systemd
//   22:11:40 allow out tcp  synchronisation-d      evil<ESC>[2J.example:443
inline std::vector<FlowEvent> fixtureEvents() {
  using monitortest::flow;
  const double now = fixedNow.sinceReference;
  return {
      flow({.path = "/usr/bin/curl",
            .address = "93.184.215.14",
            .port = 443,
            .hostname = "example.org",
            .verdict = Verdict::allow,
            .date = now - 5,
            .signingIdentifier = "deb.curl.curl",
            .parentPath = "/usr/bin/bash"}),
      flow({.path = "/opt/wechat/微信",
            .address = "2001:db8::1",
            .port = 53,
            .verdict = Verdict::deny,
            .direction = FlowDirection::inbound,
            .transport = TransportProtocol::udp,
            .date = now - 20}),
      flow({.path = "/usr/lib/Дропбокс.bin",
            .address = "198.51.100.7",
            .port = 8443,
            .hostname = "例え.テスト",
            .verdict = Verdict::ask,
            .transport = TransportProtocol::other,
            .date = now - 65,
            .signingIdentifier = "deb.dropbox.Дропбокс",
            .parentPath = "/usr/bin/systemd"}),
      flow({.path = "/usr/local/bin/synchronisation-d",
            .address = "203.0.113.9",
            .port = 443,
            .hostname = "evil\x1b[2J.example",
            .date = now - 100,
            .signingIdentifier = "local.sync"}),
  };
}

inline MonitorProcessStat process(std::string name, bool isSigned, std::optional<std::string> team, std::int64_t flows,
                                  std::int64_t denied, std::int64_t inbound, std::int64_t outbound, double down,
                                  double up, std::string lastDestination) {
  MonitorProcessStat p;
  p.path = "/usr/bin/" + name;
  p.name = std::move(name);
  p.isSigned = isSigned;
  if (isSigned) p.signingIdentifier = "id." + p.name;
  p.teamIdentifier = std::move(team);
  p.flows = flows;
  p.allowed = flows - denied;
  p.denied = denied;
  p.inbound = inbound;
  p.outbound = outbound;
  p.lastSeen = fixedNow - 10;
  p.lastDestination = std::move(lastDestination);
  p.downRate = down;
  p.upRate = up;
  return p;
}

inline DestinationStat destination(std::string host, std::int64_t flows, std::int64_t denied,
                                   std::vector<std::uint16_t> ports, std::vector<std::string> apps, double secondsAgo) {
  return DestinationStat{std::move(host), flows, denied, std::move(ports), std::move(apps), fixedNow - secondsAgo};
}

// In the order the lists show them (traffic; flows): curl, Дропбокс, 微信 and example.org,
// 例え.テスト, 2001:db8::1.
inline MonitorSnapshot fixtureSnapshot() {
  MonitorSnapshot s;
  s.connected = true;
  s.startedAt = fixedNow - 3661;
  s.events = fixtureEvents();
  s.processes = {
      process("微信", false, std::nullopt, 7, 2, 5, 2, 0, 0, "例え.テスト:8443"),
      process("curl", true, std::nullopt, 1200, 0, 3, 1197, 1.5e6, 2048, "example.org:443"),
      process("Дропбокс", true, "QJ2HV6TW3Z", 30, 0, 0, 30, 532, 0, "bücher.example:80"),
  };
  s.destinations = {
      destination("2001:db8::1", 3, 0, {53}, {"systemd-resolved"}, 3600),
      destination("example.org", 1200, 0, {443, 80, 8443, 53, 22}, {"curl", "Дропбокс"}, 59),
      destination("例え.テスト", 7, 1, {10000, 20000, 30000}, {"微信"}, 60),
  };
  s.totals = Totals{.flows = 1200,
                    .outbound = 1100,
                    .inbound = 100,
                    .tcp = 1000,
                    .udp = 150,
                    .other = 50,
                    .allow = 1000,
                    .deny = 150,
                    .ask = 50};
  TrafficSnapshot traffic = monitortest::traffic(fixedNow.sinceReference - 2, 1.5e6, 2048);
  traffic.totalDownBytes = 5'000'000'000;
  traffic.totalUpBytes = 12'000'000;
  s.traffic = traffic;
  // A burst first, then 40 steady reports; the last one with no upload.
  s.samples.push_back({fixedNow - 41, 9e6, 1000});
  for (int i = 40; i >= 1; --i) s.samples.push_back({fixedNow - i, 1.5e6, i == 1 ? 0.0 : 1000.0});
  return s;
}

}  // namespace corvane::viewtest
