// What the detail and the panel show of a session: the header, the tiles, the calls table with
// its secrets-only filter, and the "What left this computer" panel's rows and limits.

#include <gtest/gtest.h>

#include <tuple>

#include "AgentCallBuilder.hpp"
#include "corvane/app/inspector/agents/AgentSessionTexts.hpp"
#include "corvane/app/inspector/agents/AgentTokenChart.hpp"
#include "corvane/app/inspector/agents/AgentWording.hpp"

namespace corvane {
namespace {

using testing::callAt;

const QTimeZone utc = QTimeZone::utc();

agents::AgentPrices prices() {
  return testing::pricesOf({{"claude-sonnet-4", "Claude Sonnet 4", 3, 15, 3.75, 0.3, {}, true}});
}

AgentSession sessionOf(std::vector<AgentCall> calls) { return AgentSession::sessions(calls, prices()).front(); }

SecretFinding secret(int n) {
  return {
      SecretKind::githubToken, SecretLocation::requestBody(), "ghp_" + std::string(30, 'a') + std::to_string(n), {}};
}

const QLocale british(QLocale::English, QLocale::UnitedKingdom);

AgentMainInputs inputsAt(Date now) { return {now, utc, british, "/home/u"}; }

TEST(AgentSessionHeaderTest, TitleWithTheWorkingFolderAndTheHomeAsTilde) {
  AgentCall call = callAt(0);
  EXPECT_EQ(sessionTitle(sessionOf({call}), "/home/u"), "Claude Code");
  call.request.workingDirectory = "/home/u/src/shop";
  EXPECT_EQ(sessionTitle(sessionOf({call}), "/home/u"), "Claude Code, ~/src/shop");
  call.request.workingDirectory = "/home/user2/shop";
  EXPECT_EQ(sessionTitle(sessionOf({call}), "/home/u"), "Claude Code, /home/user2/shop");
}

TEST(AgentSessionHeaderTest, SubtitleCountsModelAndToolCallsAndSaysNowForTwoMinutes) {
  AgentCall first = callAt(0);
  first.response.toolCalls = {"Read"};
  AgentCall counting = callAt(30, "/usr/bin/claude", 2.0);
  counting.endpoint = AgentEndpoint::countTokens;
  counting.response.toolCalls = {"Edit", "Bash"};
  const AgentSession session = sessionOf({first, counting});
  // 08:00:00 to 08:00:32 UTC; the counting call counts its tools but is no API call.
  const Date end = testing::testEpoch + 32;
  EXPECT_EQ(sessionSubtitle(session, end + 119, utc, british), "08:00 to now \u00B7 1 API call \u00B7 3 tool calls");
  EXPECT_EQ(sessionSubtitle(session, end + 120, utc, british), "08:00 to 08:00 \u00B7 1 API call \u00B7 3 tool calls");
  EXPECT_EQ(sessionSubtitle(session, end - 50, utc, british), "08:00 to now \u00B7 1 API call \u00B7 3 tool calls");
  const AgentSession one = sessionOf({callAt(0)});
  EXPECT_EQ(sessionSubtitle(one, end + 7200, utc, british), "08:00 to 08:00 \u00B7 1 API call \u00B7 0 tool calls");
}

TEST(AgentSessionHeaderTest, PriceLineAndItsHelpBySource) {
  const AgentSession session = sessionOf({callAt(0)});
  agents::AgentPrices none;
  none.source = agents::AgentPriceSource::downloaded;
  const auto empty = sessionMainContent(session, none, false, inputsAt(testing::testEpoch));
  EXPECT_EQ(empty.pricesLine, "No price list");
  EXPECT_EQ(empty.pricesTip, "Downloaded from the Corvane update server and checked against its signature.");
  const auto bundled = sessionMainContent(session, prices(), false, inputsAt(testing::testEpoch));
  EXPECT_EQ(bundled.pricesLine, "Prices from the list bundled with Corvane, updated 2026-12-01");
  EXPECT_EQ(bundled.pricesTip,
            "The prices that came with this version of Corvane. Newer signed prices download once a day while "
            "Inspector is on.");
  agents::AgentPrices unkeyed = prices();
  unkeyed.updates = agents::AgentPriceUpdates::noKeyShipped;
  const auto noKey = sessionMainContent(session, unkeyed, false, inputsAt(testing::testEpoch));
  EXPECT_EQ(noKey.pricesLine,
            "Prices from the list bundled with Corvane, updated 2026-12-01; not updated: this copy has no price-list "
            "key");
  EXPECT_EQ(noKey.pricesTip,
            "The prices that came with this version of Corvane. This copy was built without the key that newer "
            "price lists are checked with, so none are downloaded.");
}

agents::AgentPriceList tilePrices() {
  agents::AgentPriceList out;
  out.updated = "2026-12-01";
  out.models = {{"claude-sonnet-4", "Claude Sonnet 4", 3, 15, 3.75, 0.3, 200'000, true},
                {"claude-haiku-4", "Claude Haiku 4", 1, 5, 1.25, 0.1, {}, false},
                {"gpt-5", "GPT-5", 1.25, 10, 0, 0.125, 400'000, true}};
  return out;
}

AgentCall modelCall(double at, const char* model, AgentUsage usage) {
  AgentCall call = callAt(at);
  call.response.model = model;
  call.response.usage = usage;
  return call;
}

std::vector<AgentTile> tilesOf(std::vector<AgentCall> calls) {
  const agents::AgentPrices priced{tilePrices(), agents::AgentPriceSource::bundled};
  const AgentSession session = AgentSession::sessions(calls, priced).front();
  return sessionTiles(session, priced.list, utc);
}

TEST(AgentSessionTilesTest, CostInputOutputContextAndErrors) {
  AgentCall failed = callAt(20);
  failed.response.error = AgentError{AgentErrorKind::rateLimit, 429, {}, {}, 2.0};
  const auto tiles = tilesOf({modelCall(0, "claude-sonnet-4", {300, 500, 600, 100}),
                              modelCall(10, "claude-sonnet-4", {1, 301, 0, 0}), failed});
  ASSERT_EQ(tiles.size(), 5U);
  EXPECT_EQ(tiles[0], (AgentTile{"Cost", costText((301 * 3 + 801 * 15 + 100 * 3.75 + 600 * 0.3) / 1e6),
                                 "Claude Sonnet 4 and unknown"}));
  EXPECT_EQ(tiles[1], (AgentTile{"Input tokens", "1.0 k", "60% read from cache"}));
  EXPECT_EQ(tiles[2], (AgentTile{"Output tokens", "801", "avg 400 per call"}));
  EXPECT_EQ(tiles[3], (AgentTile{"Context now", "1", "of 200.0 k window"}));
  EXPECT_EQ(tiles[4], (AgentTile{"Errors", "1", "429 rate limit, retry after 2 s at 08:00:20"}));
}

TEST(AgentSessionTilesTest, ModelsNoteAndCachedShare) {
  struct Case {
    std::vector<AgentCall> calls;
    std::string cost;
    std::string share;
  };
  const std::vector<Case> cases = {
      {{modelCall(0, "claude-haiku-4", {7, 0, 1, 0})}, "Claude Haiku 4, estimate", "13% read from cache"},
      {{modelCall(0, "claude-sonnet-4", {1, 1, 0, 0}), modelCall(1, "gpt-5", {1, 1, 0, 0}),
        modelCall(2, "claude-haiku-4", {1, 1, 0, 0})},
       "Claude Sonnet 4 and GPT-5 and 1 more, estimate",
       "0% read from cache"},
      {{modelCall(0, "claude-haiku-4", {1, 1, 0, 0}), modelCall(1, "mystery-1", {5, 0, 0, 0})},
       "some models have no price",
       "0% read from cache"},
      {{modelCall(0, "mystery-1", {0, 0, 0, 0})}, "mystery-1", "0% read from cache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cost);
    const auto tiles = tilesOf(c.calls);
    EXPECT_EQ(tiles[0].note, c.cost);
    EXPECT_EQ(tiles[1].note, c.share);
  }
}

TEST(AgentSessionTilesTest, ASessionOfTokenCountingCallsOnly) {
  AgentCall counting = callAt(0);
  counting.endpoint = AgentEndpoint::countTokens;
  counting.response.usage = {900, 0, 0, 0};
  AgentCall failing = callAt(5);
  failing.endpoint = AgentEndpoint::countTokens;
  failing.response.error = AgentError{AgentErrorKind::overloaded, {}, {}, {}, {}};
  const auto tiles = tilesOf({counting, failing});
  EXPECT_EQ(tiles[0], (AgentTile{"Cost", "0.00 USD", "no priced calls yet"}));
  EXPECT_EQ(tiles[1], (AgentTile{"Input tokens", "0", "0% read from cache"}));
  EXPECT_EQ(tiles[2], (AgentTile{"Output tokens", "0", "avg 0 per call"}));
  EXPECT_EQ(tiles[3], (AgentTile{"Context now", "0", "window unknown"}));
  EXPECT_EQ(tiles[4], (AgentTile{"Errors", "1", "529 overloaded at 08:00:05"}));
}

TEST(AgentSessionMainTest, TilesAndRowsAndTheSecretsOnlyFilter) {
  AgentCall plain = callAt(0);
  plain.request.model = "claude-sonnet-4";
  plain.response.usage = {1000, 500, 2000, 0};
  plain.response.stopReason = "end_turn";
  plain.request.userText = "Explain the build";
  AgentCall leaking = callAt(10);
  leaking.request.model = "claude-sonnet-4";
  leaking.secrets = {secret(1)};
  leaking.response.toolCalls = {"Read"};
  AgentCall failed = callAt(20);
  failed.status = 429;
  failed.response.error = AgentError{AgentErrorKind::rateLimit, 429, {}, {}, 2.0};
  AgentCall open = callAt(30);
  open.isComplete = false;
  open.status.reset();
  const AgentSession session = sessionOf({plain, leaking, failed, open});

  const auto all = sessionMainContent(session, prices(), false, inputsAt(testing::testEpoch + 3600));
  EXPECT_EQ(all.title, "Claude Code");
  EXPECT_EQ(all.tiles.size(), 5U);
  ASSERT_EQ(all.bars.size(), 1U);
  EXPECT_EQ(all.bars[0], (AgentBar{plain.id, 1000, 0, 2000}));
  EXPECT_EQ(all.pricesLine, "Prices from the list bundled with Corvane, updated 2026-12-01");
  // Newest first: the open call, the failed one, the leaking one, the plain one.
  ASSERT_EQ(all.rows.size(), 4U);
  EXPECT_EQ(all.rows[3].input, "3,000");
  EXPECT_EQ(all.rows[3].output, "500");
  EXPECT_EQ(all.rows[3].pill, "end turn");
  EXPECT_EQ(all.rows[3].whatHappened, "Explain the build");
  EXPECT_EQ(all.rows[3].latency, "0 ms");
  EXPECT_EQ(all.rows[3].cost, fixedText((1000 * 3 + 500 * 15 + 2000 * 0.3) / 1e6, 2));
  EXPECT_EQ(all.rows[3].costHelp, costText((1000 * 3 + 500 * 15 + 2000 * 0.3) / 1e6));
  EXPECT_EQ(all.rows[2].pillInk, Tone::Accent);
  EXPECT_EQ(all.rows[2].pillTint, Tone::AccentTint);
  EXPECT_TRUE(all.rows[2].secret);
  EXPECT_EQ(all.rows[1].pillInk, Tone::Red);
  EXPECT_EQ(all.rows[1].pillTint, Tone::RedTint);
  EXPECT_EQ(all.rows[1].whatHappened, "429 rate limit, retry after 2 s");
  EXPECT_EQ(all.rows[1].cost, "-");
  EXPECT_EQ(all.rows[0].pill, "running");
  EXPECT_EQ(all.rows[0].pillInk, Tone::Secondary);
  EXPECT_TRUE(all.hasSecrets);

  const auto secretsOnly = sessionMainContent(session, prices(), true, inputsAt(testing::testEpoch));
  ASSERT_EQ(secretsOnly.rows.size(), 1U);
  EXPECT_EQ(secretsOnly.rows[0].id, leaking.id.text());
}

TEST(AgentPanelTest, FileRowsAndTheLineAboutMore) {
  struct Case {
    std::size_t files;
    std::size_t rows;
    std::string count;
    std::string more;
  };
  const std::vector<Case> cases = {{1, 1, "1 file, 1.0 kB", ""},
                                   {2, 2, "2 files, 2.0 kB", ""},
                                   {10, 10, "10 files, 10.0 kB", ""},
                                   {11, 10, "11 files, 11.0 kB", "and 1 more"}};
  for (const Case& c : cases) {
    AgentCall call = callAt(0);
    for (std::size_t i = 0; i < c.files; ++i) call.request.files.push_back({"/w/f" + std::to_string(i), 1000});
    const auto content = panelContent(sessionOf({call}), {}, {}, false, false, utc, "/home/u");
    EXPECT_EQ(content.files.size(), c.rows);
    EXPECT_EQ(content.filesCount, c.count);
    EXPECT_EQ(content.moreFiles, c.more);
    EXPECT_TRUE(content.filesHint.empty());
  }
}

TEST(AgentPanelTest, PathsRelativeToTheWorkingDirectoryElseWithTheHomeAsTilde) {
  const std::vector<std::tuple<std::string, std::optional<std::string>, std::string>> cases = {
      {"/home/u/proj/src/a.cpp", "/home/u/proj", "src/a.cpp"}, {"/home/u/proj2/a.cpp", "/home/u/proj", "~/proj2/a.cpp"},
      {"/home/u/proj/a.cpp", "/home/u/proj/", "a.cpp"},        {"/home/u/notes.txt", std::nullopt, "~/notes.txt"},
      {"/home/user2/x", std::nullopt, "/home/user2/x"},        {"/etc/hosts", "/home/u/proj", "/etc/hosts"},
  };
  for (const auto& [path, directory, shown] : cases) EXPECT_EQ(shownPath(path, directory, "/home/u"), shown) << path;
}

TEST(AgentPanelTest, SecretsMaskedUntilRevealedWithLimitsAndKeys) {
  struct Case {
    std::size_t findings;
    std::size_t rows;
    std::string chip;
    std::string more;
  };
  const std::vector<Case> cases = {
      {1, 1, "1 SECRET", ""}, {2, 2, "2 SECRETS", ""}, {6, 6, "6 SECRETS", ""}, {7, 6, "7 SECRETS", "and 1 more"}};
  for (const Case& c : cases) {
    AgentCall call = callAt(0);
    for (std::size_t i = 0; i < c.findings; ++i) call.secrets.push_back(secret(static_cast<int>(i)));
    const AgentSession session = sessionOf({call});
    const auto masked = panelContent(session, {}, {}, false, false, utc, "/home/u");
    EXPECT_EQ(masked.secretChip, c.chip);
    ASSERT_EQ(masked.secrets.size(), c.rows);
    EXPECT_EQ(masked.moreSecrets, c.more);
    EXPECT_EQ(masked.secrets[0].value, SecretsDetector::mask(secret(0).value, SecretKind::githubToken));
    EXPECT_EQ(masked.secrets[0].value.find(secret(0).value), std::string::npos);
    EXPECT_EQ(masked.revealTitle, "Reveal once");
    EXPECT_EQ(masked.showCallsTitle, "Show calls");
    const auto revealed = panelContent(session, {}, {}, true, true, utc, "/home/u");
    EXPECT_EQ(revealed.secrets[0].value, secret(0).value);
    EXPECT_EQ(revealed.revealTitle, "Mask again");
    EXPECT_EQ(revealed.showCallsTitle, "Show all calls");
    EXPECT_TRUE(revealed.noSecrets.empty());
  }
  // Five expected keys: four listed, always masked.
  AgentCall keyed = callAt(0);
  for (int i = 0; i < 5; ++i) {
    keyed.secrets.push_back({SecretKind::anthropicKey,
                             SecretLocation::requestHeader("x-api-key"),
                             "sk-ant-api03-" + std::string(40, static_cast<char>('a' + i)),
                             {}});
  }
  const auto keys = panelContent(sessionOf({keyed}), {}, {}, true, false, utc, "/home/u");
  ASSERT_EQ(keys.keys.size(), 4U);
  EXPECT_EQ(keys.keys[0].text, "API key for api.anthropic.com, in the x-api-key header, expected");
  EXPECT_EQ(keys.keys[0].masked.find(std::string(40, 'a')), std::string::npos);
  EXPECT_EQ(keys.noSecrets, "No unexpected secrets in outgoing requests.");
  EXPECT_TRUE(keys.secrets.empty());
}

TEST(AgentPanelTest, AnEmptySessionSaysSoInEverySection) {
  const auto content = panelContent(sessionOf({callAt(0)}), {}, {}, false, false, utc, "/home/u");
  EXPECT_EQ(content.filesCount, "none seen");
  EXPECT_EQ(content.filesHint, "Files appear here when the agent sends a file it read, as a tool result.");
  EXPECT_EQ(content.noSecrets, "No secrets found in outgoing requests.");
  EXPECT_TRUE(content.keys.empty());
  EXPECT_EQ(content.noDomains, "No connections from this agent in the log for this session.");
}

TEST(AgentPanelTest, DomainWordsByVerdict) {
  AgentCall call = callAt(0, "/usr/bin/claude", 10.0);
  call.pid = 41;
  std::vector<FlowEvent> events;
  const std::vector<std::pair<std::string, Verdict>> hosts = {
      {"a.example", Verdict::allow}, {"b.example", Verdict::deny}, {"c.example", Verdict::ask}};
  for (const auto& [host, verdict] : hosts) {
    FlowEvent event;
    event.date = call.started + 30;
    event.pid = 41;
    event.remote = {"192.0.2.1", 443, host};
    event.verdict = verdict;
    events.push_back(event);
  }
  InspectorSession row;
  row.started = call.started + 5;
  row.pid = 41;
  row.serverName = "d.example";
  const std::vector<InspectorSession> rows = {row};
  const auto content = panelContent(sessionOf({call}), events, rows, false, false, utc, "/home/u");
  const std::vector<AgentPanelDomain> expected = {{"a.example", "allowed", Tone::Accent, Tone::Accent},
                                                  {"b.example", "blocked", Tone::Red, Tone::Red},
                                                  {"c.example", "ask", Tone::AmberMark, Tone::Amber},
                                                  {"d.example", "seen", Tone::Secondary, Tone::Accent}};
  EXPECT_EQ(content.domains, expected);
  EXPECT_TRUE(content.noDomains.empty());
}

TEST(AgentSessionTexts, EachOutcomeTagsItsCallInItsInkOnItsTint) {
  using C = AgentOutcome::Case;
  const std::tuple<C, Tone, Tone> cases[] = {{C::tools, Tone::Accent, Tone::AccentTint},
                                             {C::running, Tone::Secondary, Tone::Raised},
                                             {C::error, Tone::Red, Tone::RedTint},
                                             {C::stop, Tone::Secondary, Tone::Raised},
                                             {C::none, Tone::Secondary, Tone::Raised}};
  for (const auto& [outcome, ink, tint] : cases) {
    EXPECT_EQ(agentTagInk(outcome), ink) << static_cast<int>(outcome);
    EXPECT_EQ(agentTagTint(outcome), tint) << static_cast<int>(outcome);
  }
}

}  // namespace
}  // namespace corvane
