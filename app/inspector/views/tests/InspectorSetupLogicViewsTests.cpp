// The plain logic of the Inspector's views: the set-up draft (loading, the program list, the port
// texts, decryption, exclusions, unsecure mode, the settings written), the raw ports and the
// status texts.

#include <gtest/gtest.h>

#include "corvane/app/inspector/data/InspectorRawPorts.hpp"
#include "corvane/app/inspector/views/InspectorSetupDraft.hpp"
#include "corvane/app/inspector/views/InspectorStatusTexts.hpp"

namespace corvane {
namespace {

AppIdentity signedApp(std::string id, std::optional<std::string> team, std::string path) {
  AppIdentity app;
  app.signingIdentifier = std::move(id);
  app.teamIdentifier = std::move(team);
  app.path = std::move(path);
  return app;
}

AppIdentity unsignedApp(std::string path) {
  AppIdentity app;
  app.path = std::move(path);
  return app;
}

FlowEvent flowOf(const AppIdentity& app) {
  FlowEvent event;
  event.id = Uuid::random();
  event.app = app;
  return event;
}

std::vector<std::string> titles(const std::vector<InspectorSetupDraft::Row>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.title);
  return out;
}

// Loading.

TEST(InspectorSetupDraft, LoadsOnceAndLeavesThePortsEmptyWithoutPrograms) {
  InspectorSettings settings;
  settings.ports = {443, 8443};
  settings.rawPorts = {6379};
  settings.decryptTLS = false;
  InspectorSetupDraft draft;
  draft.load(settings);
  EXPECT_EQ(draft.portsText, "") << "ports without programs are not the user's";
  EXPECT_EQ(draft.rawPortsText, "6379") << "raw ports load all the same";
  EXPECT_FALSE(draft.canCapture()) << "nothing chosen";

  settings.apps = {AppMatcher::path("/usr/bin/curl")};
  settings.decryptTLS = true;
  settings.unsecure = true;
  settings.userExclusions = {"*.example.com"};
  InspectorSetupDraft loaded;
  loaded.load(settings);
  EXPECT_EQ(loaded.portsText, "443, 8443");
  EXPECT_TRUE(loaded.decrypt);
  EXPECT_TRUE(loaded.decryptTouched);
  EXPECT_TRUE(loaded.unsecure);
  EXPECT_EQ(loaded.exclusions, settings.userExclusions);
  EXPECT_EQ(loaded.chosen, settings.apps);
  loaded.portsText = "80";
  loaded.load(InspectorSettings{});
  EXPECT_EQ(loaded.portsText, "80") << "a second load changes nothing";
}

TEST(InspectorSetupDraft, PortTextsThatHoldNoPortCountAsEmpty) {
  struct Case {
    const char* ports;
    const char* raw;
    bool enabled;
  } cases[] = {
      {"", "", false},   {"abc", "", false}, {"0", "", false},    {"65536 70000", "", false}, {"", "0, x", false},
      {"443", "", true}, {"", "6379", true}, {"-443", "", false}, {"+443", "", true},         {" , ,", "5432", true},
  };
  for (const Case& c : cases) {
    InspectorSetupDraft draft;
    draft.chosen = {AppMatcher::path("/usr/bin/curl")};
    draft.portsText = c.ports;
    draft.rawPortsText = c.raw;
    EXPECT_EQ(draft.canCapture(), c.enabled) << "'" << c.ports << "' / '" << c.raw << "'";
    EXPECT_EQ(draft.nextEnabled(), c.enabled);
  }
  InspectorSetupDraft none;
  none.portsText = "443";
  none.rawPortsText = "6379";
  EXPECT_FALSE(none.canCapture()) << "no program chosen, whatever the ports";
}

TEST(InspectorSetupDraft, StepsMoveOnlyForwardWhenAllowedAndKeepTheirChoices) {
  InspectorSetupDraft draft;
  EXPECT_FALSE(draft.next()) << "step 1 needs a program and a port";
  EXPECT_EQ(draft.step, 1);
  draft.chosen = {AppMatcher::path("/usr/bin/curl")};
  draft.portsText = "443";
  draft.search = "cu";
  EXPECT_TRUE(draft.next()) << "arriving at step 2 asks for the certificate";
  EXPECT_FALSE(draft.next()) << "step 3 is not the certificate step";
  EXPECT_EQ(draft.step, 3);
  EXPECT_FALSE(draft.next());
  EXPECT_EQ(draft.step, 3);
  draft.back();
  draft.back();
  draft.back();
  EXPECT_EQ(draft.step, 1);
  EXPECT_EQ(draft.search, "cu");
  EXPECT_EQ(draft.portsText, "443");
  EXPECT_TRUE(draft.next()) << "each arrival at step 2 asks again";
}

// Step 1's list.

TEST(InspectorSetupDraft, ListsChosenProgramsFirstThenSeenOnesByTheirOwnMatcher) {
  const AppIdentity firefoxA = signedApp("org.mozilla.firefox", "TEAMA", "/usr/lib/firefox/firefox");
  const AppIdentity firefoxB = signedApp("org.mozilla.firefox", "TEAMB", "/opt/firefox/firefox");
  const AppIdentity curl = unsignedApp("/usr/bin/curl");
  const std::vector<FlowEvent> log = {flowOf(curl), flowOf(firefoxA), flowOf(firefoxB), flowOf(curl)};

  InspectorSetupDraft draft;
  auto rows = draft.rows(log, nullptr);
  ASSERT_EQ(rows.size(), 3u) << "two teams are two programs, a repeat is one";
  EXPECT_EQ(rows[0].candidate.matcher, AppMatcher::path("/usr/bin/curl"));
  EXPECT_EQ(rows[1].subtitle, "org.mozilla.firefox, team TEAMA");
  EXPECT_EQ(rows[2].subtitle, "org.mozilla.firefox, team TEAMB");

  // Ticking moves a row to the chosen block at the top; unticking returns it.
  draft.setChosen(AppMatcher::signedBy("org.mozilla.firefox", "TEAMB"), true);
  rows = draft.rows(log, nullptr);
  EXPECT_EQ(rows[0].subtitle, "org.mozilla.firefox, team TEAMB");
  EXPECT_TRUE(rows[0].chosen);
  EXPECT_EQ(rows[1].candidate.matcher, AppMatcher::path("/usr/bin/curl"));
  draft.setChosen(AppMatcher::signedBy("org.mozilla.firefox", "TEAMB"), false);
  EXPECT_EQ(draft.rows(log, nullptr)[2].subtitle, "org.mozilla.firefox, team TEAMB");

  // A chosen matcher nothing matches keeps its place, named by the matcher, with no icon unless a path.
  draft.chosen = {AppMatcher::signedBy("com.example.tool"), AppMatcher::path("/opt/tool/bin/run")};
  rows = draft.rows(log, nullptr);
  EXPECT_EQ(rows[0].title, "tool");
  EXPECT_EQ(rows[0].iconPath, "");
  EXPECT_EQ(rows[1].title, "run");
  EXPECT_EQ(rows[1].iconPath, "/opt/tool/bin/run");

  // A prefix matcher is paired with the first program whose identifier begins with it.
  draft.chosen = {AppMatcher::signedPrefix("org.mozilla.")};
  rows = draft.rows(log, nullptr);
  EXPECT_EQ(rows[0].subtitle, "org.mozilla.*");
  ASSERT_TRUE(rows[0].candidate.identity);
  EXPECT_EQ(rows[0].candidate.identity->teamIdentifier, "TEAMA");
}

TEST(InspectorSetupDraft, SearchMatchesTitleOrSubtitleAndNamesTheEmptyList) {
  const std::vector<FlowEvent> log = {flowOf(signedApp("org.mozilla.firefox", "TEAMA", "/usr/lib/firefox/firefox")),
                                      flowOf(unsignedApp("/home/me/project/build/fetcher"))};
  InspectorSetupDraft draft;
  EXPECT_EQ(draft.emptyListText(), "No apps seen yet. Use Choose... to pick one.");
  EXPECT_TRUE(draft.rows({}, nullptr).empty());
  struct Case {
    const char* search;
    std::vector<std::string> titles;
  } cases[] = {
      {"", {"firefox", "fetcher"}},   {"  FIRE\t", {"firefox"}}, {"teama", {"firefox"}},
      {"project/build", {"fetcher"}}, {"nothing", {}},           {"   ", {"firefox", "fetcher"}},
  };
  for (const Case& c : cases) {
    draft.search = c.search;
    EXPECT_EQ(titles(draft.rows(log, nullptr)), c.titles) << "'" << c.search << "'";
  }
  draft.search = "   ";
  EXPECT_EQ(draft.emptyListText(), "No app matches.") << "the untrimmed search decides";
}

TEST(InspectorSetupDraft, APickedProgramIsChosenOnceAndListedEvenUnseen) {
  InspectorSetupDraft draft;
  const AppIdentity tool = unsignedApp("/home/me/bin/tool");
  draft.pick(AppMatcher::path(tool.path), tool);
  AppIdentity again = tool;
  again.cdhash = "abcd";
  draft.pick(AppMatcher::path(tool.path), again);
  EXPECT_EQ(draft.chosen.size(), 1u);
  ASSERT_EQ(draft.picked.size(), 1u);
  EXPECT_EQ(draft.picked[0].second.cdhash, "abcd") << "the later pick's identity";
  const auto rows = draft.rows({}, nullptr);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].chosen);
  EXPECT_EQ(rows[0].title, "tool");
  draft.setChosen(AppMatcher::path(tool.path), false);
  ASSERT_EQ(draft.rows({}, nullptr).size(), 1u) << "unticked, a picked program stays listed";
  EXPECT_FALSE(draft.rows({}, nullptr)[0].chosen);
}

// Decryption.

TEST(InspectorSetupDraft, TrustSwitchesDecryptionOnOnlyUntouchedAndOnlyOnAChange) {
  InspectorSetupDraft draft;
  draft.load(InspectorSettings{});
  draft.trustChanged(true, true);
  EXPECT_FALSE(draft.decrypt) << "trusted already, unchanged";
  draft.trustChanged(std::nullopt, false);
  EXPECT_FALSE(draft.decrypt);
  draft.trustChanged(false, true);
  EXPECT_TRUE(draft.decrypt);

  InspectorSetupDraft touched;
  touched.load(InspectorSettings{});
  touched.setDecrypt(false);
  touched.trustChanged(false, true);
  EXPECT_FALSE(touched.decrypt) << "the user moved the switch";

  InspectorSettings on;
  on.decryptTLS = true;
  InspectorSetupDraft loaded;
  loaded.load(on);
  loaded.trustChanged(false, true);
  EXPECT_TRUE(loaded.decrypt);
}

// Exclusions.

TEST(InspectorSetupDraft, ExclusionTextsFollowHostPatterns) {
  struct Case {
    const char* typed;
    std::optional<std::string> kept;
  } cases[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"*", std::nullopt},
      {".", std::nullopt},
      {"*.", std::nullopt},
      {"my host.com", std::nullopt},
      {"  Api.Example.COM.. ", "api.example.com"},
      {".example.com", "*.example.com"},
      {"*.example.com", "*.example.com"},
  };
  for (const Case& c : cases) EXPECT_EQ(InspectorSetupDraft::exclusionText(c.typed), c.kept) << "'" << c.typed << "'";

  InspectorSetupDraft draft;
  draft.exclusions = {"*.example.com", "bank.test", "*.example.com"};
  draft.newExclusion = "nope nope";
  draft.addExclusion();
  EXPECT_EQ(draft.newExclusion, "nope nope") << "a rejected text stays in the field";
  draft.newExclusion = ".Example.com";
  draft.addExclusion();
  EXPECT_EQ(draft.exclusions.size(), 3u) << "already there";
  EXPECT_EQ(draft.newExclusion, "") << "the field is cleared all the same";
  draft.newExclusion = "api.test";
  draft.addExclusion();
  EXPECT_EQ(draft.exclusions.back(), "api.test");
  draft.removeExclusion("*.example.com");
  EXPECT_EQ(draft.exclusions, (std::vector<std::string>{"bank.test", "api.test"})) << "every equal entry goes";
}

TEST(InspectorSetupDraft, BuiltInCategoriesCountTheirPatterns) {
  const auto counts = InspectorSetupDraft::builtInCounts();
  const std::vector<std::pair<ExclusionCategory, int>> expected = {{ExclusionCategory::banking, 50},
                                                                   {ExclusionCategory::healthAndGovernment, 10},
                                                                   {ExclusionCategory::systemServices, 10},
                                                                   {ExclusionCategory::pinned, 17},
                                                                   {ExclusionCategory::corvane, 3}};
  EXPECT_EQ(counts, expected);
  InspectorSetupDraft draft;
  EXPECT_EQ(draft.categoryCaption(1), "1 pattern, built in");
  EXPECT_EQ(draft.categoryCaption(50), "50 patterns, built in");
  EXPECT_EQ(draft.categoryCaption(0), "0 patterns, built in");
  draft.unsecure = true;
  EXPECT_EQ(draft.categoryCaption(3), "off, decrypted");
}

TEST(InspectorSetupDraft, UnsecureModeNeedsItsConfirmationToGoOnButGoesOffAtOnce) {
  InspectorSetupDraft draft;
  draft.setUnsecureSwitch(true);
  EXPECT_FALSE(draft.unsecure);
  EXPECT_TRUE(draft.confirmingUnsecure);
  draft.dismissUnsecureConfirmation();
  EXPECT_FALSE(draft.unsecure);
  EXPECT_FALSE(draft.confirmingUnsecure);
  draft.setUnsecureSwitch(true);
  draft.confirmUnsecure();
  EXPECT_TRUE(draft.unsecure);
  EXPECT_FALSE(draft.confirmingUnsecure);
  draft.setUnsecureSwitch(false);
  EXPECT_FALSE(draft.unsecure);
  EXPECT_FALSE(draft.confirmingUnsecure) << "off asks nothing";
}

// What "Start Capturing" writes.

TEST(InspectorSetupDraft, WritesTheSheetsChoicesOverTheSettingsOfThePress) {
  InspectorSettings opened;
  opened.userExclusions = {"old.test"};
  InspectorSetupDraft draft;
  draft.load(opened);
  draft.chosen = {AppMatcher::path("/usr/bin/curl"), AppMatcher::signedBy("org.mozilla.firefox", "T")};
  draft.portsText = "443, 80 443,,8080 x 0 65536";
  draft.rawPortsText = "";
  draft.exclusions.clear();
  draft.newExclusion = "never.added";
  draft.setUnsecureSwitch(true);
  draft.confirmUnsecure();

  InspectorSettings current;
  current.hosts = {"api.example.com"};
  current.rules.resize(2);
  current.rawPorts = {6379};
  const InspectorSettings written = draft.settingsToWrite(current);
  EXPECT_TRUE(written.enabled);
  EXPECT_EQ(written.apps, draft.chosen);
  EXPECT_EQ(written.ports, (std::vector<std::uint16_t>{443, 80, 8080}));
  EXPECT_TRUE(written.rawPorts.empty());
  EXPECT_EQ(written.hosts, current.hosts) << "hosts as they are at the press";
  EXPECT_EQ(written.rules.size(), 2u);
  EXPECT_TRUE(written.userExclusions.empty()) << "an emptied list clears the stored one";
  EXPECT_TRUE(written.unsecure);
  EXPECT_FALSE(written.decryptTLS) << "unsecure mode is independent of decryption";

  draft.portsText = "";
  draft.rawPortsText = "6379, 5432";
  const InspectorSettings rawOnly = draft.settingsToWrite(current);
  EXPECT_TRUE(rawOnly.ports.empty());
  EXPECT_EQ(rawOnly.rawPorts, (std::vector<std::uint16_t>{6379, 5432}));
}

// Raw ports.

TEST(InspectorRawPorts, HexRowsCountEachDirectionsKeptBytes) {
  EXPECT_TRUE(InspectorRawPorts::hexRows({}).empty());
  const auto frame = [](FrameDirection direction, std::size_t kept, std::int64_t size = -1) {
    StreamFrame f;
    f.direction = direction;
    f.payload.assign(kept, 0x41);
    f.size = size < 0 ? static_cast<std::int64_t>(kept) : size;
    return f;
  };
  const std::vector<StreamFrame> frames = {frame(FrameDirection::sent, 20), frame(FrameDirection::received, 5),
                                           frame(FrameDirection::sent, 10)};
  using Row = InspectorRawPorts::HexRow;
  const std::vector<Row> expected = {
      {0, 0, std::nullopt, 0},  {1, 0, 0, 0}, {2, 0, 16, 16}, {3, 1, std::nullopt, 0}, {4, 1, 0, 0},
      {5, 2, std::nullopt, 20}, {6, 2, 0, 20}};
  EXPECT_EQ(InspectorRawPorts::hexRows(frames), expected);

  const std::vector<StreamFrame> cut = {frame(FrameDirection::sent, 65536, 70000), frame(FrameDirection::sent, 1)};
  const auto rows = InspectorRawPorts::hexRows(cut);
  ASSERT_EQ(rows.size(), 1u + 4096u + 1u + 1u);
  EXPECT_EQ(rows[4097].streamOffset, 65536) << "the kept bytes count, not the size";
}

TEST(InspectorRawPorts, GroupsOnePortEachKeepingAKnownProtocol) {
  const auto raw = [](std::uint16_t port, std::optional<RawProtocol> detected) {
    InspectorSession session;
    session.remote.port = port;
    session.raw = RawCapture{};
    session.raw->detected = detected;
    return session;
  };
  using Group = InspectorRawPorts::Group;
  EXPECT_TRUE(InspectorRawPorts::groups({}, {}).empty());
  const std::vector<std::uint16_t> only8080 = {8080};
  EXPECT_EQ(InspectorRawPorts::groups({}, only8080), (std::vector<Group>{{8080, RawProtocol::unknown, 0}}));
  EXPECT_EQ(InspectorRawPorts::groups({}, only8080)[0].title(), "TCP :8080");

  const std::vector<InspectorSession> redis = {raw(6379, std::nullopt), raw(6379, RawProtocol::postgres)};
  EXPECT_EQ(InspectorRawPorts::groups(redis, {}), (std::vector<Group>{{6379, RawProtocol::redis, 2}}));
  const std::vector<InspectorSession> other = {raw(9000, std::nullopt), raw(9000, RawProtocol::mysql)};
  EXPECT_EQ(InspectorRawPorts::groups(other, {}), (std::vector<Group>{{9000, RawProtocol::mysql, 2}}));

  InspectorSession notRaw;
  notRaw.remote.port = 5432;
  const std::vector<InspectorSession> mixed = {raw(5432, std::nullopt),  notRaw,
                                               raw(27017, std::nullopt), raw(6379, std::nullopt),
                                               raw(6379, std::nullopt),  raw(6379, std::nullopt)};
  const std::vector<std::uint16_t> configured = {6379, 8080, 5432};
  EXPECT_EQ(InspectorRawPorts::groups(mixed, configured), (std::vector<Group>{{5432, RawProtocol::postgres, 1},
                                                                              {6379, RawProtocol::redis, 3},
                                                                              {8080, RawProtocol::unknown, 0},
                                                                              {27017, RawProtocol::unknown, 1}}));
  EXPECT_EQ(InspectorRawPorts::groups(mixed, configured)[1].title(), "Redis :6379");
}

TEST(InspectorRawPorts, ToggleRewritesTheListNormalised) {
  struct Case {
    std::uint16_t port;
    const char* text;
    const char* result;
  } cases[] = {
      {6379, "5432, 6379", "5432"},
      {1883, "5432 abc 5432", "5432, 1883"},
      {1883, "5432, 6379", "5432, 6379, 1883"},
      {5432, "6379,6379 foo", "6379, 5432"},
      {3306, "", "3306"},
      {6379, "6379", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(InspectorRawPorts::toggle(c.port, c.text), c.result) << c.text;
}

// Status texts.

TEST(InspectorStatusTexts, HeadlineAndSummaryFollowTheProgramsAndTheState) {
  EXPECT_EQ(InspectorStatusTexts::headline(false, 2), "Off");
  EXPECT_EQ(InspectorStatusTexts::headline(true, 1), "Capturing 1 app");
  EXPECT_EQ(InspectorStatusTexts::headline(true, 2), "Capturing 2 apps");
  EXPECT_EQ(InspectorStatusTexts::summary({}, false), "Pick the apps to watch to start.");
  EXPECT_EQ(InspectorStatusTexts::summary({"curl"}, true, "en_US"), "curl");
  EXPECT_EQ(InspectorStatusTexts::summary({"curl", "Firefox", "wget"}, true, "en_US"), "curl, Firefox, and wget");
  EXPECT_EQ(InspectorStatusTexts::summary({"curl", "Firefox"}, false, "en_US"),
            "Set up for curl and Firefox. Nothing is captured.");
}

TEST(InspectorStatusTexts, CertificateTextsByState) {
  const auto status = [](CAStatus::State state, std::optional<bool> trusted, std::optional<Date> until = {}) {
    CAStatus s;
    s.state = state;
    s.isTrusted = trusted;
    s.notAfter = until;
    return std::optional<CAStatus>(s);
  };
  using State = CAStatus::State;
  struct Case {
    std::optional<CAStatus> ca;
    const char* fact;
    const char* line;
  } cases[] = {
      {std::nullopt, "Corvane CA state unknown", "Asking the filter..."},
      {status(State::missing, std::nullopt), "Corvane CA missing", "Corvane CA missing"},
      {status(State::keyMissing, true), "Corvane CA missing", "Corvane CA missing"},
      {status(State::expired, true, Date::fromUnix(1'800'000'000)), "Corvane CA expired", "Corvane CA expired"},
      {status(State::ready, std::nullopt), "Corvane CA not trusted, HTTPS stays sealed",
       "Corvane CA not trusted, HTTPS stays sealed"},
      {status(State::renewSoon, true), "Corvane CA trusted", "Corvane CA trusted"},
      {status(State::ready, false, Date::fromUnix(1'800'000'000)), "Corvane CA not trusted, HTTPS stays sealed",
       "Corvane CA not trusted, HTTPS stays sealed, valid until Jan 15, 2027"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InspectorStatusTexts::certificateFact(c.ca), c.fact);
    EXPECT_EQ(InspectorStatusTexts::statusLine(c.ca, "en_US", "UTC"), c.line);
  }
  EXPECT_FALSE(InspectorStatusTexts::isTrusted(status(State::ready, std::nullopt)));
  EXPECT_EQ(InspectorStatusTexts::certificateName(std::nullopt), "Corvane Inspector CA");
}

TEST(InspectorStatusTexts, NeverOpenedCountsUsableExclusionsButNamesEveryAdded) {
  InspectorSettings settings;
  settings.userExclusions = {"*.example.com", "has space.test"};
  EXPECT_EQ(InspectorStatusTexts::neverOpenedFact(settings), "91 servers, 2 added by you");
  settings.unsecure = true;
  EXPECT_EQ(InspectorStatusTexts::neverOpenedFact(settings), "UNSECURE, built in exclusions off; 2 added by you");
}

TEST(InspectorStatusTexts, PemTextBreaksBase64IntoLinesOf64) {
  std::vector<std::uint8_t> der(1000);
  for (std::size_t i = 0; i < der.size(); ++i) der[i] = static_cast<std::uint8_t>(i * 7);
  const std::string pem = InspectorStatusTexts::pemText(der);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < pem.size()) {
    const auto end = pem.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "every line ends with a line feed";
    lines.push_back(pem.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines.front(), "-----BEGIN CERTIFICATE-----");
  EXPECT_EQ(lines.back(), "-----END CERTIFICATE-----");
  for (std::size_t i = 1; i <= 20; ++i) EXPECT_EQ(lines[i].size(), 64u);
  EXPECT_EQ(lines[21].size(), 56u);
  EXPECT_EQ(InspectorStatusTexts::pemText(std::vector<std::uint8_t>{'M', 'a', 'n'}),
            "-----BEGIN CERTIFICATE-----\nTWFu\n-----END CERTIFICATE-----\n");
}

}  // namespace
}  // namespace corvane
