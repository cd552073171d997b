#include "corvane/cli/DecisionsView.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RowPicture.hpp"
#include "corvane/cli/MonitorStore.hpp"
#include "corvane/cli/ValueFormat.hpp"

namespace corvane {
namespace {

using rowtest::markedCanvas;
using rowtest::RowPicture;

DecisionRecord record(double date, Verdict verdict, std::string app, std::string destination,
                      RuleGranularity granularity, RuleScope scope) {
  return DecisionRecord{Date{date}, verdict, std::move(app), std::move(destination), granularity, scope};
}

std::string clock(double date) { return clockFormatter().format(Date{date}); }

// A row inside a box on a canvas of spaces.
RowPicture boxRow(int cols, int left, int right) {
  return RowPicture(cols).fill(left, right + 1, " ").at(left, "\u2502").at(right, "\u2502");
}

TEST(DecisionsView, WordsAndStylesOfTheChoices) {
  EXPECT_EQ(verdictWords(Verdict::allow), "allow");
  EXPECT_EQ(verdictWords(Verdict::deny), "deny");
  EXPECT_EQ(verdictWords(Verdict::ask), "ask");
  EXPECT_EQ(granularityWords(RuleGranularity::app), "whole app");
  EXPECT_EQ(granularityWords(RuleGranularity::appAndHost), "this host");
  EXPECT_EQ(granularityWords(RuleGranularity::appHostAndPort), "host + port");
  EXPECT_EQ(scopeWords(RuleScope::once), "once");
  EXPECT_EQ(scopeWords(RuleScope::untilQuit), "until restart");
  EXPECT_EQ(scopeWords(RuleScope::forever), "forever");
  EXPECT_EQ(verdictStyle(Verdict::allow), Style::steel);
  EXPECT_EQ(verdictStyle(Verdict::deny), Style::redBold);
  EXPECT_EQ(verdictStyle(Verdict::ask), Style::amberBold);
}

TEST(DecisionsView, EmptyListExplainsWhereAnswersComeFrom) {
  Canvas canvas(12, 100);
  drawDecisionsView(MonitorUI{}, canvas, MonitorSnapshot{}, 0, 2, 100, 8);
  std::vector<std::string> expected(12, std::string(100, ' '));
  expected[2] = RowPicture(100)
                    .fill(1, 99, "\u2500")
                    .at(0, "\u250C")
                    .at(99, "\u2510")
                    .at(2, " Decisions this session  0 ")
                    .text();
  for (int row = 3; row < 9; ++row) expected[row] = boxRow(100, 0, 99).text();
  expected[4] =
      boxRow(100, 0, 99).at(2, "No pending decisions. A window opens here as soon as an app asks to connect.").text();
  expected[5] = boxRow(100, 0, 99).at(2, "Corvane's own alert still shows too; answer in whichever is closer.").text();
  expected[9] = RowPicture(100).fill(1, 99, "\u2500").at(0, "\u2514").at(99, "\u2518").text();
  EXPECT_EQ(rowtest::rowTexts(canvas), expected);
  EXPECT_EQ(canvas.at(2, 0).style, Style::faint);
  EXPECT_EQ(canvas.at(2, 3).style, Style::steelBold);
  EXPECT_EQ(canvas.at(4, 2).style, Style::dim);
  EXPECT_EQ(canvas.at(5, 2).style, Style::faint);
  EXPECT_FALSE(canvas.clip().has_value());
}

TEST(DecisionsView, EmptyListTextsAreClippedInsideANarrowBox) {
  Canvas canvas = markedCanvas(8, 60);
  drawDecisionsView(MonitorUI{}, canvas, MonitorSnapshot{}, 10, 0, 40, 6);
  // Text from column 12 up to 48; the box leaves its inside as it was.
  EXPECT_EQ(
      canvas.rowText(2),
      RowPicture(60, "x").at(10, "\u2502").at(12, "No pending decisions. A window opens").at(49, "\u2502").text());
  EXPECT_FALSE(canvas.clip().has_value());
}

class DecisionsList : public ::testing::Test {
 protected:
  void SetUp() override {
    snapshot.decisions = {
        record(4000, Verdict::allow, "Example", "192.0.2.10:443", RuleGranularity::appAndHost, RuleScope::forever),
        record(3990, Verdict::deny, "abcdefghijklmnopqrstuvwxy", "a-very-long-host-name.example.org.test:8443",
               RuleGranularity::app, RuleScope::once),
        record(3980, Verdict::ask, "curl", "example.org:80", RuleGranularity::appHostAndPort, RuleScope::untilQuit),
    };
  }

  // The pieces from column x + 2: time, verdict, program, destination, rule words.
  static RowPicture line(RowPicture row, int x, const std::string& time, const std::string& verdict,
                         const std::string& app, const std::string& destination, const std::string& rule) {
    return row.at(x + 2, time).at(x + 12, verdict).at(x + 19, app).at(x + 43, destination).at(x + 79, rule);
  }

  MonitorSnapshot snapshot;
};

TEST_F(DecisionsList, RowsNewestFirstOnAWideTerminal) {
  Canvas canvas(12, 120);
  drawDecisionsView(MonitorUI{}, canvas, snapshot, 0, 2, 120, 10);
  EXPECT_EQ(canvas.rowText(2), RowPicture(120)
                                   .fill(1, 119, "\u2500")
                                   .at(0, "\u250C")
                                   .at(119, "\u2510")
                                   .at(2, " Decisions this session  3 ")
                                   .text());
  EXPECT_EQ(
      canvas.rowText(3),
      line(boxRow(120, 0, 119), 0, clock(4000), "allow", "Example", "192.0.2.10:443", "this host, forever").text());
  EXPECT_EQ(canvas.rowText(4), line(boxRow(120, 0, 119), 0, clock(3990), "deny", "abcdefghijklmnopqrstu\u2026",
                                    "a-very-long-host-name.example.org\u2026", "whole app, once")
                                   .text());
  EXPECT_EQ(
      canvas.rowText(5),
      line(boxRow(120, 0, 119), 0, clock(3980), "ask", "curl", "example.org:80", "host + port, until restart").text());
  EXPECT_EQ(canvas.rowText(6), boxRow(120, 0, 119).text());
  EXPECT_EQ(clock(4000).size(), 8u);

  EXPECT_EQ(canvas.at(3, 2).style, Style::faint);
  EXPECT_EQ(canvas.at(3, 12).style, Style::steel);
  EXPECT_EQ(canvas.at(4, 12).style, Style::redBold);
  EXPECT_EQ(canvas.at(5, 12).style, Style::amberBold);
  EXPECT_EQ(canvas.at(3, 19).style, Style::bold);
  EXPECT_EQ(canvas.at(3, 43).style, Style::plain);
  EXPECT_EQ(canvas.at(3, 79).style, Style::faint);
  EXPECT_FALSE(canvas.clip().has_value());
}

TEST_F(DecisionsList, RowsAreCutAtTheClipOfANarrowBox) {
  Canvas canvas = markedCanvas(12, 80);
  drawDecisionsView(MonitorUI{}, canvas, snapshot, 10, 0, 60, 8);
  // Clip from column 12 up to 68: the destination keeps 15 cells.
  EXPECT_EQ(canvas.rowText(1), RowPicture(80, "x")
                                   .at(10, "\u2502")
                                   .at(12, clock(4000) + "  allow  Example" + std::string(17, ' ') + "192.0.2.10:443 ")
                                   .at(69, "\u2502")
                                   .text());
}

TEST_F(DecisionsList, ShowsOnlyAsManyRecordsAsFit) {
  Canvas canvas(10, 120);
  drawDecisionsView(MonitorUI{}, canvas, snapshot, 0, 0, 120, 4);
  EXPECT_NE(canvas.rowText(1).find("Example"), std::string::npos);
  EXPECT_NE(canvas.rowText(2).find("abcdefghijklmnopqrstu"), std::string::npos);
  // Row 3 is the bottom border; the third record is left out.
  EXPECT_EQ(canvas.rowText(3).find("curl"), std::string::npos);
  EXPECT_EQ(canvas.rowText(4), std::string(120, ' '));
}

TEST(DecisionsView, TitleCountsAtMostTheKeptAnswers) {
  MonitorStore store(Date{0});
  for (int i = 0; i < 201; ++i) {
    store.withLock([&](MonitorStore::Locked& locked) {
      locked.recordDecision(record(i, Verdict::allow, "p" + std::to_string(i), "example.org:443",
                                   RuleGranularity::appAndHost, RuleScope::forever));
    });
  }
  const MonitorSnapshot snapshot =
      store.withLock([](MonitorStore::Locked& locked) { return locked.snapshot(Date{1}); });
  Canvas canvas(30, 120);
  drawDecisionsView(MonitorUI{}, canvas, snapshot, 0, 0, 120, 30);
  EXPECT_NE(canvas.rowText(0).find(" Decisions this session  200 "), std::string::npos);
  EXPECT_NE(canvas.rowText(1).find("p200 "), std::string::npos);
}

}  // namespace
}  // namespace corvane
