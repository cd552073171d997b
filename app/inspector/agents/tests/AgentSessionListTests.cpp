// The session list: today's sessions apart from earlier ones, the row texts, the day's and the
// month's cost, the monthly limit's bar and line, and the limit editor's amount.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "AgentCallBuilder.hpp"
#include "corvane/app/inspector/agents/AgentSessionList.hpp"
#include "corvane/app/inspector/agents/AgentSessionListModel.hpp"
#include "corvane/app/inspector/agents/MonthlyLimitEditorModel.hpp"

namespace corvane {
namespace {

using testing::callAt;
using testing::testEpoch;

const QTimeZone utc = QTimeZone::utc();
const QLocale british(QLocale::English, QLocale::UnitedKingdom);

// 2027-01-15 08:00:00 UTC.
const Date morning = testEpoch;
const Date midnight = morning - 8 * 3600;

AgentSession sessionOf(std::string id, std::vector<AgentCall> calls, std::optional<double> cost = {}) {
  AgentSession session;
  session.id = std::move(id);
  session.app = {"/usr/bin/claude", "Claude Code", "/usr/bin/claude"};
  session.calls = std::move(calls);
  if (cost) session.costs[session.calls.front().id] = *cost;
  return session;
}

AgentCall at(Date when, std::optional<double> latency = 0.0) {
  AgentCall call = callAt(0, "/usr/bin/claude", latency);
  call.started = when;
  return call;
}

TEST(AgentSessionListTest, LimitStates) {
  struct Case {
    double cost;
    double limit;
    bool bar;
    double fill;
    Tone tone;
    std::string label;
    std::string line;
    std::string button;
  };
  const std::vector<Case> cases = {
      {15, 200, true, 0.075, Tone::Accent, "8 percent of the monthly limit", "8% of the 200 USD monthly limit you set",
       "Change"},
      {170, 200, true, 0.85, Tone::AmberMark, "85 percent of the monthly limit",
       "85% of the 200 USD monthly limit you set", "Change"},
      {160, 200, true, 0.8, Tone::AmberMark, "80 percent of the monthly limit",
       "80% of the 200 USD monthly limit you set", "Change"},
      {200, 200, true, 1, Tone::Red, "100 percent of the monthly limit", "100% of the 200 USD monthly limit you set",
       "Change"},
      {260, 200, true, 1, Tone::Red, "130 percent of the monthly limit", "130% of the 200 USD monthly limit you set",
       "Change"},
      {3, 12.5, true, 0.24, Tone::Accent, "24 percent of the monthly limit",
       "24% of the 12.50 USD monthly limit you set", "Change"},
      {40, 0, false, 0, Tone::Accent, "", "No monthly limit set", "Set limit"},
      {40, -3, false, 0, Tone::Accent, "", "No monthly limit set", "Set limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cost) + " of " + std::to_string(c.limit));
    const AgentLimitState state = limitState(c.cost, c.limit);
    EXPECT_EQ(state.hasLimit, c.bar);
    EXPECT_DOUBLE_EQ(state.fill, c.fill);
    EXPECT_EQ(state.tone, c.tone);
    EXPECT_EQ(state.barLabel, c.label);
    EXPECT_EQ(state.line, c.line);
    EXPECT_EQ(state.button, c.button);
  }
}

TEST(AgentSessionListTest, APercentTooLargeForAnIntegerStillReads) {
  const AgentLimitState state = limitState(5, 1e-300);
  EXPECT_TRUE(state.hasLimit);
  EXPECT_EQ(state.fill, 1);
  EXPECT_EQ(state.tone, Tone::Red);
  EXPECT_EQ(state.barLabel, "more than 9223372036854775807 percent of the monthly limit");
  EXPECT_EQ(limitPercentText(0, 1e-300), "0");
  EXPECT_EQ(limitPercentText(1, 3), "33");
  EXPECT_EQ(limitPercentText(1, 200), "1");  // 0.5 rounds away from zero
}

TEST(AgentSessionListTest, LimitFormat) {
  EXPECT_EQ(formatLimit(200), "200");
  EXPECT_EQ(formatLimit(12.5), "12.50");
  EXPECT_EQ(formatLimit(999999.99), "999999.99");
  EXPECT_EQ(formatLimit(0.333), "0.33");
}

TEST(AgentSessionListTest, AmountsTheEditorAccepts) {
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {{"12,5", 12.5},
                                                                            {" 30 ", 30},
                                                                            {"\t30\t", 30},
                                                                            {"200", 200},
                                                                            {"1e3", 1000},
                                                                            {".5", 0.5},
                                                                            {"5.", 5},
                                                                            {"+7", 7},
                                                                            {"999999.99", 999999.99},
                                                                            {"0", std::nullopt},
                                                                            {"-5", std::nullopt},
                                                                            {"abc", std::nullopt},
                                                                            {"1000000", std::nullopt},
                                                                            {"", std::nullopt},
                                                                            {"  ", std::nullopt},
                                                                            {"inf", std::nullopt},
                                                                            {"nan", std::nullopt},
                                                                            {"12.5.1", std::nullopt},
                                                                            {"0x10", std::nullopt},
                                                                            {"1 000", std::nullopt},
                                                                            {"1e", std::nullopt},
                                                                            {"1,000", 1},
                                                                            {"30 USD", std::nullopt},
                                                                            {"1e400", std::nullopt}};
  for (const auto& [text, amount] : cases) EXPECT_EQ(parseLimitAmount(text), amount) << '"' << text << '"';
}

TEST(AgentSessionListTest, TodayIsTheDayASessionEndsOn) {
  const Date now = morning + 2 * 3600;
  // Its last call started at 23:59:30 yesterday and took 45 seconds.
  const AgentSession overnight = sessionOf("overnight", {at(midnight - 3600), at(midnight - 30, 45.0)}, 0.5);
  const AgentSession yesterday = sessionOf("yesterday", {at(midnight - 10)}, 2.0);
  const AgentSession unknownLatency = sessionOf("open", {at(midnight - 10, std::nullopt)});
  const AgentSession recent = sessionOf("recent", {at(now - 60)}, 0.25);
  EXPECT_TRUE(endsOnDayOf(overnight, now, utc));
  EXPECT_FALSE(endsOnDayOf(yesterday, now, utc));
  EXPECT_FALSE(endsOnDayOf(unknownLatency, now, utc));
  // In a zone two hours east, "yesterday" ended at 01:59:50 local time, today.
  EXPECT_TRUE(endsOnDayOf(yesterday, now, QTimeZone(7200)));

  const std::vector<AgentSession> sessions = {recent, yesterday, overnight, unknownLatency};
  const auto content = sessionListContent(sessions, "overnight", 12, 0, now, utc, british);
  ASSERT_EQ(content.today.size(), 2U);
  EXPECT_EQ(content.today[0].id, "recent");
  EXPECT_EQ(content.today[1].id, "overnight");
  EXPECT_TRUE(content.today[1].selected);
  EXPECT_FALSE(content.today[0].selected);
  ASSERT_EQ(content.earlier.size(), 2U);
  EXPECT_EQ(content.earlier[0].id, "yesterday");
  EXPECT_EQ(content.earlier[1].id, "open");
  // Today's cost counts the whole overnight session, its call before midnight too.
  EXPECT_EQ(content.todayCost, "0.75 USD");
  EXPECT_EQ(content.monthCost, "12.00 USD");
}

TEST(AgentSessionListTest, NoSessions) {
  const auto content = sessionListContent({}, "", 0, 0, morning, utc, british);
  EXPECT_TRUE(content.today.empty());
  EXPECT_TRUE(content.earlier.empty());
  EXPECT_EQ(content.todayCost, "0.00 USD");
  EXPECT_EQ(content.monthCost, "0.00 USD");
  EXPECT_EQ(content.limit.line, "No monthly limit set");
}

TEST(AgentSessionListTest, RowTexts) {
  AgentCall inShop = at(morning - 30);
  inShop.request.workingDirectory = "/Users/x/work/shop";
  const AgentSession shop = sessionOf("shop", {inShop}, 0.0042);
  std::vector<AgentCall> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(at(morning - 3600 - 600 + i * 50.0));
  const AgentSession older = sessionOf("older", twelve, 0.01);
  const AgentSession free = sessionOf("free", {at(morning - 119)});
  const AgentSession justPast = sessionOf("past", {at(morning - 120)}, 0);

  EXPECT_EQ(sessionRowSubtitle(shop, morning, utc, british), "shop \u00B7 1 call \u00B7 now");
  EXPECT_EQ(sessionRowSubtitle(older, morning, utc, british), "12 calls \u00B7 06:50");
  EXPECT_EQ(sessionRowSubtitle(free, morning, utc, british), "1 call \u00B7 now");
  EXPECT_EQ(sessionRowSubtitle(justPast, morning, utc, british), "1 call \u00B7 07:58");

  const std::vector<AgentSession> sessions = {shop, older, free};
  const auto content = sessionListContent(sessions, "", 0, 0, morning, utc, british);
  ASSERT_EQ(content.today.size(), 3U);
  EXPECT_EQ(content.today[0].cost, "0.004 USD");
  EXPECT_EQ(content.today[1].cost, "0.01 USD");
  EXPECT_EQ(content.today[2].cost, "0.00 USD");
  EXPECT_EQ(content.today[0].name, "Claude Code");
  EXPECT_EQ(content.today[0].iconPath, "/usr/bin/claude");
}

TEST(MonthlyLimitEditorTest, OpensWithTheLimitAndSavesOnlyAValidAmount) {
  MonthlyLimitEditorModel editor;
  QSignalSpy saved(&editor, &MonthlyLimitEditorModel::saved);
  editor.show(12.5);
  EXPECT_TRUE(editor.isOpen());
  EXPECT_EQ(editor.text(), "12.50");
  EXPECT_TRUE(editor.canRemove());
  EXPECT_TRUE(editor.canSave());
  editor.close();
  editor.show(200);
  EXPECT_EQ(editor.text(), "200");
  editor.close();
  editor.show(0);
  EXPECT_EQ(editor.text(), "");
  EXPECT_FALSE(editor.canRemove());
  EXPECT_FALSE(editor.canSave());

  for (const char* bad : {"0", "-5", "abc", "1000000"}) {
    editor.setText(QString::fromUtf8(bad));
    EXPECT_FALSE(editor.canSave()) << bad;
    EXPECT_FALSE(editor.save()) << bad;
  }
  editor.remove();
  EXPECT_EQ(saved.count(), 0) << "no limit to remove";
  EXPECT_TRUE(editor.isOpen());

  editor.setText(QStringLiteral(" 12,5 "));
  EXPECT_TRUE(editor.canSave());
  EXPECT_TRUE(editor.save());
  ASSERT_EQ(saved.count(), 1);
  EXPECT_EQ(saved.takeFirst().at(0).toDouble(), 12.5);
  EXPECT_FALSE(editor.isOpen());
  EXPECT_FALSE(editor.save()) << "a closed editor saves nothing";
  EXPECT_EQ(saved.count(), 0);
}

TEST(MonthlyLimitEditorTest, RemoveSavesZeroAndTheListOpensTheEditorWithItsLimit) {
  AgentSessionListModel list;
  QSignalSpy requested(&list, &AgentSessionListModel::limitRequested);
  list.setContent(sessionListContent({}, "", 15, 200, morning, utc, british), 200);
  EXPECT_TRUE(list.hasLimit());
  EXPECT_EQ(list.limitTone(), Tone::Accent);
  EXPECT_EQ(list.limitLine(), "8% of the 200 USD monthly limit you set");
  list.openLimitEditor();
  ASSERT_TRUE(list.editor()->isOpen());
  EXPECT_EQ(list.editor()->text(), "200");
  list.editor()->remove();
  ASSERT_EQ(requested.count(), 1);
  EXPECT_EQ(requested.takeFirst().at(0).toDouble(), 0.0);
  EXPECT_FALSE(list.editor()->isOpen());
  list.setContent(sessionListContent({}, "", 15, 0, morning, utc, british), 0);
  EXPECT_FALSE(list.hasLimit());
  EXPECT_EQ(list.limitLine(), "No monthly limit set");
  EXPECT_EQ(list.limitButton(), "Set limit");
}

}  // namespace
}  // namespace corvane
