// The plain logic of the Requests tab: the scope, the sidebar's entries (counted afresh and kept by
// session), and the table's, bars' and indicator's texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "RequestsTestSupport.hpp"
#include "corvane/app/inspector/requests/InspectorScope.hpp"
#include "corvane/app/inspector/requests/InspectorSidebarCounts.hpp"
#include "corvane/app/inspector/requests/RequestTableModel.hpp"
#include "corvane/app/inspector/requests/RequestsTexts.hpp"
#include "corvane/shared/inspector/SessionText.hpp"
#include "corvane/shared/records/ExclusionEntry.hpp"

namespace corvane {
namespace {

using testing::session;
using testing::SessionShape;

InspectorSession withoutNames(InspectorSession s, std::optional<std::string> hostname) {
  s.serverName.reset();
  s.remote.hostname = std::move(hostname);
  return s;
}

TEST(InspectorScopeTest, KeepsTheSessionsOfItsCase) {
  const InspectorSession named = session({.host = "api.example.com"});
  const InspectorSession resolved = withoutNames(session({}), "api.example.com");
  const InspectorSession bare = withoutNames(session({}), std::nullopt);
  InspectorSession raw = withoutNames(session({}), std::nullopt);
  raw.remote.port = 6379;
  raw.raw = RawCapture{};
  InspectorSession webOnRawPort = session({});
  webOnRawPort.remote.port = 6379;
  const InspectorSession signedOne = session({.program = "/usr/bin/curl", .signing = "org.curl"});

  struct Case {
    InspectorScope scope;
    const InspectorSession* session;
    bool kept;
  };
  const std::vector<Case> cases{
      {InspectorScope::host("api.example.com"), &named, true},
      {InspectorScope::host("api.example.com"), &resolved, true},
      {InspectorScope::host("93.184.216.34"), &bare, true},
      {InspectorScope::host("93.184.216.34"), &resolved, false},
      {InspectorScope::host("API.example.com"), &named, false},
      {InspectorScope::rawPort(6379), &raw, true},
      {InspectorScope::rawPort(6379), &webOnRawPort, false},
      {InspectorScope::rawPort(5432), &raw, false},
      {InspectorScope::app("org.curl"), &signedOne, true},
      {InspectorScope::app("/usr/bin/curl"), &signedOne, false},
      {InspectorScope::app("/usr/bin/curl"), &named, true},
      {InspectorScope::all(), &bare, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.scope.admits(*c.session), c.kept) << c.scope.key();
  }
  EXPECT_NE(InspectorScope::host("a.example"), InspectorScope::host("A.example"));
  EXPECT_NE(std::hash<InspectorScope>{}(InspectorScope::host("a")),
            std::hash<InspectorScope>{}(InspectorScope::app("a")));
}

TEST(InspectorScopeTest, NoScopeAndAllKeepEveryRowInOrder) {
  const std::vector<InspectorSession> rows{session({.sequence = 1, .host = "a"}), session({.sequence = 2, .host = "b"}),
                                           session({.sequence = 3, .host = "a"})};
  EXPECT_EQ(narrow(rows, std::nullopt), rows);
  EXPECT_EQ(narrow(rows, InspectorScope::all()), rows);
  const std::vector<InspectorSession> kept = narrow(rows, InspectorScope::host("a"));
  ASSERT_EQ(kept.size(), 2U);
  EXPECT_EQ(kept[0].sequence, 1);
  EXPECT_EQ(kept[1].sequence, 3);
}

TEST(InspectorScopeTest, KeysNameTheScopeAndReadBack) {
  for (const InspectorScope& scope : {InspectorScope::all(), InspectorScope::app("org.curl"),
                                      InspectorScope::host("h:x"), InspectorScope::rawPort(5432)}) {
    EXPECT_EQ(InspectorScope::fromKey(scope.key()), scope) << scope.key();
  }
  EXPECT_EQ(InspectorScope::fromKey("port:70000"), std::nullopt);
  EXPECT_EQ(InspectorScope::fromKey("port:"), std::nullopt);
  EXPECT_EQ(InspectorScope::fromKey("nothing"), std::nullopt);
}

AppIdentity program(std::string path, std::optional<std::string> signing = std::nullopt) {
  AppIdentity app;
  app.path = std::move(path);
  app.signingIdentifier = std::move(signing);
  return app;
}

TEST(InspectorSidebarTest, ListsCapturedProgramsThenSeenTargetsWithZero) {
  const std::vector<InspectorSession> rows{
      session({.sequence = 1, .program = "/usr/bin/curl"}),
      session({.sequence = 2, .program = "/usr/lib/firefox/firefox"}),
      session({.sequence = 3, .program = "/usr/bin/curl"}),
  };
  const std::vector<AppMatcher> targets{AppMatcher::path("/usr/bin/curl"), AppMatcher::path("/usr/bin/wget"),
                                        AppMatcher::path("/opt/never/seen")};
  const InspectorSidebar::LatestEvent latest = [](const AppMatcher& matcher) -> std::optional<AppIdentity> {
    for (const char* path : {"/usr/bin/curl", "/usr/bin/wget"}) {
      if (matcher.matches(program(path))) return program(path);
    }
    return std::nullopt;
  };
  const std::vector<InspectorSidebar::Count> apps = InspectorSidebar::appCounts(rows, targets, latest);
  const std::vector<InspectorSidebar::Count> expected{
      {"/usr/bin/curl", "curl", "/usr/bin/curl", 2},
      {"/usr/lib/firefox/firefox", "firefox", "/usr/lib/firefox/firefox", 1},
      {"/usr/bin/wget", "wget", "/usr/bin/wget", 0},
  };
  EXPECT_EQ(apps, expected);
  EXPECT_TRUE(InspectorSidebar::appCounts({}, {}, latest).empty());
}

TEST(InspectorSidebarTest, OrdersTiesByPlainNameAndKeysByIdentifierElsePath) {
  const std::vector<InspectorSession> rows{
      session({.sequence = 1, .program = "/opt/b/zed"}),
      session({.sequence = 2, .program = "/opt/a/Zed"}),
      session({.sequence = 3, .program = "/opt/c/tool", .signing = "org.tool.one"}),
      session({.sequence = 4, .program = "/opt/c/tool", .signing = "org.tool.two"}),
  };
  const std::vector<InspectorSidebar::Count> apps = InspectorSidebar::appCounts(rows, {}, {});
  ASSERT_EQ(apps.size(), 4U);
  EXPECT_EQ(apps[0].title, "Zed");
  EXPECT_EQ(apps[1].title, "tool");
  EXPECT_EQ(apps[2].title, "tool");
  EXPECT_EQ(apps[3].title, "zed");
  EXPECT_NE(apps[1].id, apps[2].id);
  EXPECT_EQ(apps[0].id, "/opt/a/Zed");
}

TEST(InspectorSidebarTest, KeepsTheFifteenBusiestHostsTiesByName) {
  std::vector<InspectorSession> rows;
  std::int64_t sequence = 0;
  // Twenty hosts: h00 with 20 sessions down to h14 with 6, then five more with 5 each (tied at
  // the cut: h15 to h19) listed in reverse so order of arrival does not decide.
  for (int host = 0; host < 20; ++host) {
    const int count = host < 15 ? 20 - host : 5;
    for (int i = 0; i < count; ++i)
      rows.push_back(session({.sequence = ++sequence, .host = "h" + std::to_string(host + 10)}));
  }
  rows.push_back(withoutNames(session({.sequence = ++sequence}), std::nullopt));
  std::vector<InspectorSidebar::Count> hosts = InspectorSidebar::hostCounts(rows);
  ASSERT_EQ(hosts.size(), 15U);
  EXPECT_EQ(hosts.front().id, "h10");
  EXPECT_EQ(hosts.front().count, 20);
  EXPECT_EQ(hosts.back().id, "h24");
  EXPECT_TRUE(std::is_sorted(hosts.begin(), hosts.end(), InspectorSidebar::Count::precedes));

  // With room for every host, the tied ones follow by name and the bare address counts as a host.
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [](const InspectorSession& s) { return s.serverName && *s.serverName < "h22"; }),
             rows.end());
  hosts = InspectorSidebar::hostCounts(rows);
  std::vector<std::string> names;
  for (const auto& host : hosts) names.push_back(host.id);
  EXPECT_EQ(names, (std::vector<std::string>{"h22", "h23", "h24", "h25", "h26", "h27", "h28", "h29", "93.184.216.34"}));
}

TEST(InspectorSidebarTest, TallyKeptBySessionMatchesAFreshCount) {
  std::mt19937 random(7);
  std::vector<InspectorSession> live;
  InspectorSidebar::SidebarTally tally;
  const char* programs[] = {"/usr/bin/curl", "/usr/bin/wget", "/opt/App/app"};
  const char* hosts[] = {"a.example", "b.example", "c.example", "d.example"};
  for (int step = 0; step < 400; ++step) {
    const int action = static_cast<int>(random() % 3);
    if (action == 0 || live.empty()) {
      InspectorSession s =
          session({.sequence = step + 1, .host = hosts[random() % 4], .program = programs[random() % 3]});
      tally.put(s);
      live.push_back(s);
    } else if (action == 1) {
      InspectorSession& s = live[random() % live.size()];
      s.serverName = hosts[random() % 4];
      tally.put(s);
    } else {
      const std::size_t at = random() % live.size();
      tally.remove(live[at].id);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ASSERT_EQ(tally.hostCounts(), InspectorSidebar::hostCounts(live)) << "step " << step;
    ASSERT_EQ(tally.appCounts({}, {}), InspectorSidebar::appCounts(live, {}, {})) << "step " << step;
  }
}

using RequestsTexts::Column;

TEST(RequestsTextsTest, CellsOfEachKindOfSession) {
  InspectorSession sealed = session({.status = std::nullopt});
  sealed.request.reset();
  sealed.disposition = SessionDisposition::sealed(PassThroughReason::excluded(ExclusionCategory::banking));
  InspectorSession denied = session({.status = std::nullopt});
  denied.request.reset();
  denied.disposition = SessionDisposition::denied();
  InspectorSession tcp = session({.status = std::nullopt});
  tcp.request.reset();
  tcp.remote.port = 6379;
  tcp.proto = SessionProtocol::tcp;
  InspectorSession smallBody = session({.status = 404});
  smallBody.response->body.size = 12;
  InspectorSession open = session({.status = std::nullopt});
  open.phase = SessionPhase::open;
  open.timing.completed.reset();
  InspectorSession completeUntimed = session({});
  completeUntimed.timing.completed.reset();
  InspectorSession failed = session({.status = std::nullopt});
  failed.phase = SessionPhase::failed;
  failed.timing.completed.reset();

  EXPECT_EQ(RequestsTexts::cell(sealed, Column::method), (RequestsTexts::Cell{"TLS", Tone::Accent}));
  EXPECT_EQ(RequestsTexts::cell(sealed, Column::status).tone, Tone::Accent);
  const RequestsTexts::Cell sealedPath = RequestsTexts::cell(sealed, Column::path);
  EXPECT_TRUE(sealedPath.text.starts_with("sealed (")) << sealedPath.text;
  EXPECT_EQ(sealedPath.tone, Tone::Secondary);
  EXPECT_EQ(RequestsTexts::cell(denied, Column::method), (RequestsTexts::Cell{"-", Tone::Accent}));
  EXPECT_EQ(RequestsTexts::cell(denied, Column::path).text, "denied by a Corvane rule");
  EXPECT_EQ(RequestsTexts::cell(denied, Column::status).tone, Tone::Red);
  EXPECT_EQ(RequestsTexts::cell(tcp, Column::method), (RequestsTexts::Cell{"TCP", Tone::Primary}));
  EXPECT_EQ(RequestsTexts::cell(tcp, Column::path).text, ":6379");
  EXPECT_EQ(RequestsTexts::cell(smallBody, Column::status), (RequestsTexts::Cell{"404", Tone::Red}));
  EXPECT_EQ(RequestsTexts::cell(session({}), Column::status), (RequestsTexts::Cell{"200", Tone::Success}));
  // The response body's size, not the bytes on the wire; without a response the wire's.
  EXPECT_EQ(RequestsTexts::sizeText(smallBody), inspectorByteText(12));
  EXPECT_EQ(RequestsTexts::sizeText(open), inspectorByteText(1000));
  EXPECT_EQ(RequestsTexts::durationText(open), "open");
  EXPECT_EQ(RequestsTexts::durationText(completeUntimed), "");
  EXPECT_EQ(RequestsTexts::durationText(failed), "failed");
  EXPECT_EQ(RequestsTexts::durationText(session({})), "250 ms");
  EXPECT_EQ(RequestsTexts::cell(withoutNames(session({}), std::nullopt), Column::host).text, "93.184.216.34");
  EXPECT_EQ(RequestsTexts::cell(session({.sequence = 12345}), Column::sequence),
            (RequestsTexts::Cell{"12345", Tone::Secondary}));
  EXPECT_EQ(RequestsTexts::title(Column::duration), "Duration");
}

TEST(RequestsTextsTest, EmptyStatesBarsAndIndicator) {
  EXPECT_EQ(RequestsTexts::emptyState(false, false, true), std::nullopt);
  EXPECT_EQ(RequestsTexts::emptyState(true, true, true)->title, "Waiting for requests");
  EXPECT_EQ(RequestsTexts::emptyState(true, true, false)->title, "Nothing captured");
  EXPECT_EQ(RequestsTexts::emptyState(true, false, false)->title, "No matches");

  EXPECT_EQ(RequestsTexts::filterCount(12, 40), "12 of 40");
  EXPECT_EQ(RequestsTexts::requestSummary(0, "0", 0), "0 requests \u00b7 " + inspectorByteText(0));
  EXPECT_EQ(RequestsTexts::requestSummary(1, "1", 1000), "1 request \u00b7 " + inspectorByteText(1000));
  EXPECT_EQ(RequestsTexts::requestSummary(1234, "1,234", 5), "1,234 requests \u00b7 " + inspectorByteText(5));

  EXPECT_EQ(RequestsTexts::captureLabel(true, 1), "Capturing 1 app");
  EXPECT_EQ(RequestsTexts::captureLabel(true, 2), "Capturing 2 apps");
  EXPECT_EQ(RequestsTexts::captureLabel(false, 2), "Off");
  EXPECT_EQ(RequestsTexts::pausedText(false, 3), "");
  EXPECT_EQ(RequestsTexts::pausedText(true, 0), "Paused");
  EXPECT_EQ(RequestsTexts::pausedText(true, 3), "Paused, 3 new");

  EXPECT_EQ(RequestsTexts::banner(false, true), RequestsTexts::Banner::unreachable);
  EXPECT_EQ(RequestsTexts::banner(true, true), RequestsTexts::Banner::missed);
  EXPECT_EQ(RequestsTexts::banner(true, false), RequestsTexts::Banner::none);
}

TEST(RequestsTextsTest, CertificateTextAndColour) {
  const auto status = [](CAStatus::State state, std::optional<bool> trusted) {
    CAStatus s;
    s.state = state;
    s.isTrusted = trusted;
    return std::optional<CAStatus>(s);
  };
  struct Case {
    std::optional<CAStatus> ca;
    const char* text;
    bool muted;
  };
  const std::vector<Case> cases{
      {std::nullopt, "Corvane CA state unknown", false},
      {status(CAStatus::State::missing, std::nullopt), "Corvane CA missing", false},
      {status(CAStatus::State::keyMissing, true), "Corvane CA missing", true},
      {status(CAStatus::State::expired, false), "Corvane CA expired", false},
      {status(CAStatus::State::ready, true), "Corvane CA trusted", true},
      {status(CAStatus::State::renewSoon, true), "Corvane CA trusted", true},
      {status(CAStatus::State::ready, false), "Corvane CA not trusted, HTTPS stays sealed", false},
      {status(CAStatus::State::ready, std::nullopt), "Corvane CA not trusted, HTTPS stays sealed", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RequestsTexts::certificateText(c.ca), c.text);
    EXPECT_EQ(RequestsTexts::certificateMuted(c.ca), c.muted) << c.text;
  }
}

TEST(RequestsTextsTest, ExclusionsCountBuiltInUnlessUnsecureAndOnlyValidUserPatterns) {
  InspectorSettings settings;
  settings.userExclusions = {"intranet.example", "  ", "bad host", "a*b.example", "*.corp.example"};
  const auto builtIn = static_cast<std::int64_t>(ExclusionEntry::builtIn().size());
  EXPECT_EQ(RequestsTexts::exclusionCount(settings), builtIn + 2);
  settings.unsecure = true;
  EXPECT_EQ(RequestsTexts::exclusionCount(settings), 2);
  EXPECT_EQ(RequestsTexts::exclusionText(2), "Excluded: 2 servers");
}

TEST(RequestTableColumns, AppHostAndPathTakeTheRoomAndGiveItBackFirst) {
  const std::vector<double> ideal{46, 104, 120, 64, 74, 190, 300, 70, 80, 76};  // 1124 in all
  const std::vector<double> least{36, 96, 80, 52, 64, 100, 120, 36, 50, 64};
  // Short by 155 of the 310 that App, Host and Path may give up: each gives half of its own.
  const std::vector<double> halfway{46, 104, 100, 64, 74, 145, 210, 70, 80, 76};
  struct Case {
    const char* what;
    double width;
    std::vector<double> widths;
  } const cases[] = {
      {"ideal", 1124, ideal},
      {"wide: a third each of the rest", 1424, {46, 104, 220, 64, 74, 290, 400, 70, 80, 76}},
      {"narrow", 969, halfway},
      {"down to the least of the three", 814, {46, 104, 80, 64, 74, 100, 120, 70, 80, 76}},
      {"narrower: every column at its least", 600, least},
  };
  for (const Case& c : cases) {
    const std::vector<double> widths = RequestTableModel::columnWidths(c.width);
    ASSERT_EQ(widths.size(), c.widths.size()) << c.what;
    for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_DOUBLE_EQ(widths[i], c.widths[i]) << c.what << " " << i;
  }
}

}  // namespace
}  // namespace corvane
