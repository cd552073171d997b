// The calls table of a session: newest first, the secrets-only rows, each column's text, help text
// and tone by the cases a user meets, the columns' widths, and the view model's banner, "Show all"
// and row selection.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "AgentCallBuilder.hpp"
#include "ModelChangeLog.hpp"
#include "corvane/app/inspector/agents/AgentCallsTable.hpp"
#include "corvane/app/inspector/agents/AgentSessionMainModel.hpp"

namespace corvane {
namespace {

using testing::callAt;

const QTimeZone utc = QTimeZone::utc();
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

agents::AgentPrices prices() {
  return testing::pricesOf({{"claude-sonnet-4-5", "Claude Sonnet 4.5", 3, 15, 3.75, 0.3, {}, true},
                            {"gpt-4o", "GPT-4o", 2.5, 10, 0, 1.25, {}, true},
                            {"free-model", "Free", 0, 0, 0, 0, {}, true}});
}

AgentSession sessionOf(std::vector<AgentCall> calls) { return AgentSession::sessions(calls, prices()).front(); }

SecretFinding secret(const std::string& value) {
  return {SecretKind::githubToken, SecretLocation::requestBody(), value, {}};
}

std::vector<AgentCallsRow> rowsOf(std::vector<AgentCall> calls, bool secretsOnly = false,
                                  const QLocale& locale = english) {
  return AgentCallsTable::rows(sessionOf(std::move(calls)), secretsOnly, utc, locale);
}

TEST(AgentCallsTableTest, TheNewestCallComesFirst) {
  // 08:00, 08:05 and 08:09 in UTC.
  const std::vector<AgentCall> calls = {callAt(0), callAt(300), callAt(540)};
  const auto rows = rowsOf(calls);
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0].time, "08:09");
  EXPECT_EQ(rows[1].time, "08:05");
  EXPECT_EQ(rows[2].time, "08:00");
  EXPECT_EQ(rows[0].id, calls[2].id.text());
}

TEST(AgentCallsTableTest, SecretsOnlyListsTheCallsThatFirstSentOne) {
  AgentCall first = callAt(0);
  first.secrets = {secret("ghp_" + std::string(36, 'a'))};
  AgentCall again = callAt(10);
  again.secrets = first.secrets;
  AgentCall plain = callAt(20);
  const auto all = rowsOf({first, again, plain});
  ASSERT_EQ(all.size(), 3U);
  EXPECT_EQ((std::vector<bool>{all[0].secret, all[1].secret, all[2].secret}), (std::vector<bool>{false, false, true}));
  const auto only = rowsOf({first, again, plain}, true);
  ASSERT_EQ(only.size(), 1U);
  EXPECT_EQ(only[0].id, first.id.text());
  // No call sent a secret: the table is empty under the banner.
  EXPECT_TRUE(rowsOf({plain}, true).empty());
}

TEST(AgentCallsTableTest, EachCellByItsCase) {
  struct Case {
    const char* what;
    void (*shape)(AgentCall&);
    std::string AgentCallsRow::*field;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"claude- dropped", [](AgentCall& c) { c.response.model = "claude-sonnet-4-5"; }, &AgentCallsRow::model,
       "sonnet-4-5"},
      {"the full name as help", [](AgentCall& c) { c.response.model = "claude-sonnet-4-5"; }, &AgentCallsRow::modelHelp,
       "claude-sonnet-4-5"},
      {"other vendors unchanged", [](AgentCall& c) { c.response.model = "gpt-4o"; }, &AgentCallsRow::model, "gpt-4o"},
      {"the response's model first",
       [](AgentCall& c) {
         c.request.model = "gpt-4o";
         c.response.model = "gpt-4o-2024-08-06";
       },
       &AgentCallsRow::model, "gpt-4o-2024-08-06"},
      {"the request's model", [](AgentCall& c) { c.request.model = "claude-haiku-4"; }, &AgentCallsRow::model,
       "haiku-4"},
      {"no model", [](AgentCall&) {}, &AgentCallsRow::model, "unknown"},
      {"input with the cache",
       [](AgentCall& c) {
         c.response.usage = {1200, 80, 35000, 0};
       },
       &AgentCallsRow::input, "36,200"},
      {"input help",
       [](AgentCall& c) {
         c.response.usage = {1200, 80, 35000, 0};
       },
       &AgentCallsRow::inputHelp, "fresh 1,200, cache read 35,000, cache write 0"},
      {"no usage", [](AgentCall&) {}, &AgentCallsRow::input, "-"},
      {"no usage's help", [](AgentCall&) {}, &AgentCallsRow::inputHelp, "fresh 0, cache read 0, cache write 0"},
      {"output",
       [](AgentCall& c) {
         c.response.usage = {1, 12345, 0, 0};
       },
       &AgentCallsRow::output, "12,345"},
      {"no output",
       [](AgentCall& c) {
         c.response.usage = {10, 0, 0, 0};
       },
       &AgentCallsRow::output, "-"},
      {"token counting has no output",
       [](AgentCall& c) {
         c.endpoint = AgentEndpoint::countTokens;
         c.response.usage = {900, 7, 0, 0};
       },
       &AgentCallsRow::output, "-"},
      {"a small cost",
       [](AgentCall& c) {
         c.response.model = "gpt-4o";
         c.response.usage = {1600, 0, 0, 0};  // 0.004 USD
       },
       &AgentCallsRow::cost, "0.00"},
      {"its help",
       [](AgentCall& c) {
         c.response.model = "gpt-4o";
         c.response.usage = {1600, 0, 0, 0};
       },
       &AgentCallsRow::costHelp, "0.004 USD"},
      {"a cost of nothing",
       [](AgentCall& c) {
         c.response.model = "free-model";
         c.response.usage = {1000, 10, 0, 0};
       },
       &AgentCallsRow::costHelp, "0.00 USD"},
      {"a larger cost",
       [](AgentCall& c) {
         c.response.model = "claude-sonnet-4-5";
         c.response.usage = {40000, 0, 0, 0};  // 0.12 USD
       },
       &AgentCallsRow::cost, "0.12"},
      {"no price", [](AgentCall& c) { c.response.model = "mystery-1"; }, &AgentCallsRow::cost, "-"},
      {"no price's help", [](AgentCall& c) { c.response.model = "mystery-1"; }, &AgentCallsRow::costHelp,
       "No price for this model in the Corvane price list"},
      {"latency in ms", [](AgentCall& c) { c.latency = 0.25; }, &AgentCallsRow::latency, "250 ms"},
      {"latency in s", [](AgentCall& c) { c.latency = 1.5; }, &AgentCallsRow::latency, "1.50 s"},
      {"still running",
       [](AgentCall& c) {
         c.latency.reset();
         c.isComplete = false;
       },
       &AgentCallsRow::latency, "running"},
      {"complete without latency", [](AgentCall& c) { c.latency.reset(); }, &AgentCallsRow::latency, "-"},
      {"what happened", [](AgentCall& c) { c.request.userText = "Fix the\nbuild"; }, &AgentCallsRow::whatHappened,
       "Fix the build"},
  };
  for (const Case& c : cases) {
    AgentCall call = callAt(0);
    c.shape(call);
    const auto rows = rowsOf({call});
    ASSERT_EQ(rows.size(), 1U) << c.what;
    EXPECT_EQ(rows[0].*c.field, c.expected) << c.what;
  }
}

TEST(AgentCallsTableTest, NumbersFollowTheLocale) {
  AgentCall call = callAt(0);
  call.response.usage = {1200, 4500, 35000, 0};
  const auto rows = rowsOf({call}, false, german);
  EXPECT_EQ(rows[0].input, "36.200");
  EXPECT_EQ(rows[0].output, "4.500");
  EXPECT_EQ(rows[0].inputHelp, "fresh 1.200, cache read 35.000, cache write 0");
  EXPECT_EQ(AgentCallsTable::inputTokensHelp(1200, 35000, 0, english), "fresh 1,200, cache read 35,000, cache write 0");
}

TEST(AgentCallsTableTest, TheChipAndThePillsTones) {
  AgentCall tools = callAt(0);
  tools.secrets = {secret("ghp_" + std::string(36, 'b'))};
  tools.response.toolCalls = {"Read", "Edit", "Bash"};
  AgentCall failed = callAt(10);
  failed.response.error = AgentError{AgentErrorKind::overloaded, 529, {}, {}, {}};
  AgentCall stopped = callAt(20);
  stopped.response.stopReason = "end_turn";
  AgentCall finished = callAt(30);
  finished.response.model = "gpt-4o";
  AgentCall unpriced = callAt(40);
  unpriced.response.model = "mystery-1";
  const auto rows = rowsOf({tools, failed, stopped, finished, unpriced});
  ASSERT_EQ(rows.size(), 5U);
  // Newest first: unpriced, finished, stopped, failed, tools.
  EXPECT_TRUE(rows[4].secret);
  EXPECT_EQ(rows[4].pill, "Read, Edit +1");
  EXPECT_EQ(rows[4].pillInk, Tone::Accent);
  EXPECT_EQ(rows[3].pill, "error");
  EXPECT_EQ(rows[3].pillInk, Tone::Red);
  EXPECT_EQ(rows[3].whatHappened, "529 overloaded");
  EXPECT_EQ(rows[2].pill, "end turn");
  EXPECT_EQ(rows[2].pillInk, Tone::Secondary);
  // A finished call with no outcome shows no pill.
  EXPECT_EQ(rows[1].pill, "");
  EXPECT_FALSE(rows[1].secret);
  EXPECT_EQ(rows[0].costTone, Tone::Secondary);
  EXPECT_EQ(rows[1].costTone, Tone::Primary);
}

TEST(AgentCallsTableTest, TheColumnsAsLaidOut) {
  const auto columns = AgentCallsTable::columns();
  std::vector<std::string> titles;
  for (const auto& column : columns) titles.push_back(column.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Time", "Model", "In", "Out", "Cost", "What happened", "Latency"}));
  EXPECT_EQ(columns[5], (AgentCallsColumn{"What happened", 160, 360, 0}));

  AgentSessionMainModel model;
  model.setTableWidth(1000);
  const QVariantList wide = model.columns();
  ASSERT_EQ(wide.size(), 7);
  // Every column at its ideal width and "What happened" taking the rest: 1000 - 462.
  EXPECT_EQ(wide[0].toMap().value("width").toDouble(), 70);
  EXPECT_EQ(wide[0].toMap().value("alignment").toInt(), static_cast<int>(Qt::AlignLeft));
  EXPECT_EQ(wide[2].toMap().value("alignment").toInt(), static_cast<int>(Qt::AlignRight));
  EXPECT_EQ(wide[5].toMap().value("width").toDouble(), 538);
  EXPECT_EQ(wide[6].toMap().value("x").toDouble(), 70 + 130 + 76 + 64 + 56 + 538);
  // Short of room "What happened" gives way first, down to its minimum.
  model.setTableWidth(700);
  EXPECT_EQ(model.columns()[5].toMap().value("width").toDouble(), 238);
  model.setTableWidth(400);
  EXPECT_EQ(model.columns()[5].toMap().value("width").toDouble(), 160);
}

TEST(AgentCallsTableTest, TheModelsBannerShowAllAndSelection) {
  AgentCall first = callAt(0);
  first.secrets = {secret("ghp_" + std::string(36, 'c'))};
  AgentCall second = callAt(10);
  const AgentSession session = sessionOf({first, second});
  AgentSessionMainModel model;
  QSignalSpy requested(&model, &AgentSessionMainModel::secretsOnlyRequested);
  const AgentMainInputs inputs{testing::testEpoch, utc, english, "/home/u"};
  model.show(session, prices(), true, inputs);
  EXPECT_TRUE(model.secretsOnly());
  EXPECT_EQ(model.bannerText(), "Showing the calls that first sent a secret.");
  EXPECT_EQ(model.showAllTitle(), "Show all");
  KeyedListModel& rows = *model.rows();
  ASSERT_EQ(rows.count(), 1);
  model.showAll();
  ASSERT_EQ(requested.count(), 1);
  EXPECT_FALSE(requested[0][0].toBool());
  model.show(session, prices(), false, inputs);
  ASSERT_EQ(rows.count(), 2);

  testing::ModelChangeLog log(rows);
  model.selectCall(QString::fromStdString(first.id.text()));
  EXPECT_FALSE(rows.get(0).value("selected").toBool());
  EXPECT_TRUE(rows.get(1).value("selected").toBool());
  EXPECT_EQ(log.take(), (std::vector<std::string>{"change 1-1"})) << "a pick changes the picked row alone";
  // A call that arrives while the session shows comes in on top; the listed ones stay as they were,
  // and the tiles change their figures where they are.
  ASSERT_EQ(model.tiles()->count(), 5);
  const int errors = model.tiles()->indexOf("Errors");
  ASSERT_GE(errors, 0);
  testing::ModelChangeLog tiles(*model.tiles());
  AgentCall third = callAt(20);
  third.response.error = AgentError{AgentErrorKind::overloaded, 529, {}, {}, {}};
  model.show(sessionOf({first, second, third}), prices(), false, inputs);
  ASSERT_EQ(rows.count(), 3);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"insert 0-0"}));
  EXPECT_EQ(tiles.take(), (std::vector<std::string>{"change " + std::to_string(errors) + "-" + std::to_string(errors)}))
      << "the errors tile alone counts the failed call";
  EXPECT_EQ(model.tiles()->get(errors).value("value").toString(), "1");
  EXPECT_TRUE(rows.get(2).value("selected").toBool());
  // A selected call that is not listed marks no row.
  model.show(session, prices(), true, inputs);
  model.selectCall(QString::fromStdString(second.id.text()));
  EXPECT_FALSE(rows.get(0).value("selected").toBool());
}

}  // namespace
}  // namespace corvane
