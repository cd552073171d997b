#include "corvane/cli/DecisionOverlay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MonitorFixtures.hpp"
#include "RowPicture.hpp"

namespace corvane {
namespace {

using monitortest::FlowShape;
using monitortest::prompt;
using rowtest::markedCanvas;
using rowtest::RowPicture;
using rowtest::rowTexts;

constexpr Date now{1000};

PromptRequest signedPrompt() {
  PromptRequest request = prompt(FlowShape{.path = "/Applications/Example.app",
                                           .hostname = "example.org",
                                           .signingIdentifier = "com.example.app",
                                           .teamIdentifier = "TEAM123",
                                           .parentPath = "/usr/libexec/launcher"},
                                 1030);
  request.event.app.cdhash = "0123abcd";
  return request;
}

// Rows of a card: the background "x" outside columns left..right, the side borders, and texts.
RowPicture cardRow(int cols, int left, int right, std::string_view background = "x") {
  return RowPicture(cols, background).fill(left, right + 1, " ").at(left, "\u2502").at(right, "\u2502");
}

RowPicture border(int cols, int left, int right, std::string_view first, std::string_view last) {
  return RowPicture(cols, "x").fill(left + 1, right, "\u2500").at(left, first).at(right, last);
}

TEST(DecisionOverlay, CardOnAnEightyByTwentyFourTerminal) {
  MonitorSnapshot snapshot;
  snapshot.prompts = {signedPrompt()};
  const MonitorUI ui;
  Canvas canvas = markedCanvas(24, 80);
  drawDecisionOverlay(ui, canvas, snapshot, now);

  std::vector<std::string> expected(24, std::string(80, 'x'));
  expected[2] = RowPicture(80, "x")
                    .fill(2, 78, " ")
                    .at(2, "\u250C")
                    .at(77, "\u2510")
                    .at(4, "Decision needed")
                    .at(68, "30s left ")
                    .text();
  for (int row = 3; row < 20; ++row) expected[row] = cardRow(80, 2, 77).text();
  expected[4] = cardRow(80, 2, 77).at(5, "Example wants to connect").text();
  expected[6] = cardRow(80, 2, 77).at(5, "to").at(18, "example.org:443  TCP  (192.0.2.10)").text();
  expected[7] = cardRow(80, 2, 77).at(5, "process").at(18, "/Applications/Example.app  pid 42").text();
  expected[8] = cardRow(80, 2, 77).at(5, "signing").at(18, "signed com.example.app, team TEAM123").text();
  expected[9] = cardRow(80, 2, 77).at(5, "cdhash").at(18, "0123abcd").text();
  expected[10] = cardRow(80, 2, 77).at(5, "launched by").at(18, "launcher  pid 1  UNSIGNED").text();
  expected[16] = cardRow(80, 2, 77)
                     .at(5, "Rule for")
                     .at(18, "[h] this host")
                     .at(34, "[p] host + port")
                     .at(52, "[w] whole app")
                     .text();
  expected[17] =
      cardRow(80, 2, 77).at(5, "Keep").at(18, "[o] once").at(29, "[r] until restart").at(49, "[f] forever").text();
  expected[19] = cardRow(80, 2, 77).at(5, " a  Allow ").at(17, " d  Deny ").at(28, " Esc  later ").text();
  expected[20] = border(80, 2, 77, "\u2514", "\u2518").text();
  EXPECT_EQ(rowTexts(canvas), expected);

  EXPECT_EQ(canvas.at(2, 2).style, Style::amber);
  EXPECT_EQ(canvas.at(20, 40).style, Style::amber);
  EXPECT_EQ(canvas.at(2, 3).style, Style::modalTitle);
  EXPECT_EQ(canvas.at(2, 4).style, Style::modalTitle);
  EXPECT_EQ(canvas.at(2, 76).style, Style::modalTitle);
  EXPECT_EQ(canvas.at(3, 10).style, Style::plain);
  EXPECT_EQ(canvas.at(4, 5).style, Style::bold);
  EXPECT_EQ(canvas.at(4, 13).style, Style::plain);
  EXPECT_EQ(canvas.at(6, 5).style, Style::faint);
  EXPECT_EQ(canvas.at(6, 18).style, Style::steelBold);
  EXPECT_EQ(canvas.at(7, 18).style, Style::dim);
  EXPECT_EQ(canvas.at(8, 18).style, Style::dim);
  EXPECT_EQ(canvas.at(9, 18).style, Style::faint);
  EXPECT_EQ(canvas.at(10, 18).style, Style::redBold);  // the launcher is unsigned
  EXPECT_EQ(canvas.at(16, 5).style, Style::faint);
  EXPECT_EQ(canvas.at(16, 18).style, Style::steelBold);
  EXPECT_EQ(canvas.at(16, 22).style, Style::selected);
  EXPECT_EQ(canvas.at(16, 34).style, Style::faint);
  EXPECT_EQ(canvas.at(16, 38).style, Style::dim);
  EXPECT_EQ(canvas.at(17, 49).style, Style::steelBold);
  EXPECT_EQ(canvas.at(17, 18).style, Style::faint);
  EXPECT_EQ(canvas.at(19, 5).style, Style::key);
  EXPECT_EQ(canvas.at(19, 8).style, Style::steelBold);
  EXPECT_EQ(canvas.at(19, 17).style, Style::key);
  EXPECT_EQ(canvas.at(19, 20).style, Style::redBold);
  EXPECT_EQ(canvas.at(19, 28).style, Style::key);
  EXPECT_EQ(canvas.at(19, 33).style, Style::dim);
}

TEST(DecisionOverlay, CardOfTheSelectedPromptOnALargeTerminalInDecideMode) {
  MonitorSnapshot snapshot;
  snapshot.prompts = {
      signedPrompt(),
      prompt(FlowShape{.path = "/usr/bin/nc",
                       .address = "192.0.2.7",
                       .port = 8080,
                       .direction = FlowDirection::inbound,
                       .transport = TransportProtocol::udp},
             now.sinceReference + 0.3),
      signedPrompt(),
  };
  MonitorUI ui;
  ui.mode = MonitorUI::Mode::decideOnly;
  ui.promptIndex = 1;
  ui.granularity = RuleGranularity::appHostAndPort;
  ui.scope = RuleScope::once;
  Canvas canvas = markedCanvas(40, 120);
  drawDecisionOverlay(ui, canvas, snapshot, now);

  // 84 by 19 at row 10, column 18.
  std::vector<std::string> expected(40, std::string(120, 'x'));
  expected[10] = RowPicture(120, "x")
                     .fill(18, 102, " ")
                     .at(18, "\u250C")
                     .at(101, "\u2510")
                     .at(20, "Decision needed  2 of 3")
                     .at(93, "1s left ")
                     .text();
  for (int row = 11; row < 28; ++row) expected[row] = cardRow(120, 18, 101).text();
  expected[12] = cardRow(120, 18, 101).at(21, "nc wants to accept a connection").text();
  expected[14] = cardRow(120, 18, 101).at(21, "from").at(34, "192.0.2.7:8080  UDP").text();
  expected[15] = cardRow(120, 18, 101).at(21, "process").at(34, "/usr/bin/nc  pid 42").text();
  expected[16] = cardRow(120, 18, 101).at(21, "signing").at(34, "UNSIGNED binary").text();
  expected[24] = cardRow(120, 18, 101)
                     .at(21, "Rule for")
                     .at(34, "[h] this host")
                     .at(50, "[p] host + port")
                     .at(68, "[w] whole app")
                     .text();
  expected[25] =
      cardRow(120, 18, 101).at(21, "Keep").at(34, "[o] once").at(45, "[r] until restart").at(65, "[f] forever").text();
  expected[27] = cardRow(120, 18, 101).at(21, " a  Allow ").at(33, " d  Deny ").at(44, " Tab  next ").text();
  expected[28] = border(120, 18, 101, "\u2514", "\u2518").text();
  EXPECT_EQ(rowTexts(canvas), expected);

  EXPECT_EQ(canvas.at(12, 21).style, Style::redBold);
  EXPECT_EQ(canvas.at(16, 34).style, Style::redBold);
  EXPECT_EQ(canvas.at(24, 34).style, Style::faint);
  EXPECT_EQ(canvas.at(24, 50).style, Style::steelBold);
  EXPECT_EQ(canvas.at(24, 54).style, Style::selected);
  EXPECT_EQ(canvas.at(25, 34).style, Style::steelBold);
  EXPECT_EQ(canvas.at(25, 65).style, Style::faint);
  EXPECT_EQ(canvas.at(27, 44).style, Style::key);
  EXPECT_EQ(canvas.at(27, 49).style, Style::dim);
}

TEST(DecisionOverlay, CardOnTheSmallestTerminalHasNoDetailRows) {
  MonitorSnapshot snapshot;
  snapshot.prompts = {signedPrompt()};
  Canvas canvas = markedCanvas(10, 50);
  drawDecisionOverlay(MonitorUI{}, canvas, snapshot, now);
  // 46 by 6 at row 2: rule line on row 3, keep line on row 4 over the request line, keys on 6.
  const std::vector<std::string> rows = rowTexts(canvas);
  EXPECT_EQ(rows[3], "xx\u2502  Rule for     [h] this host   [p] host + portx");
  EXPECT_EQ(rows[4], "xx\u2502  Keep         [o] onceect[r] until restart \u2502x[");
  EXPECT_EQ(rows[5], cardRow(50, 2, 47).text());
  EXPECT_EQ(rows[6], cardRow(50, 2, 47).at(5, " a  Allow ").at(17, " d  Deny ").at(28, " Esc  later ").text());
  EXPECT_EQ(rows[7], border(50, 2, 47, "\u2514", "\u2518").text());
  EXPECT_EQ(rows[8], std::string(50, 'x'));
}

TEST(DecisionOverlay, CountDownEndsJustInsideTheRightCorner) {
  struct Case {
    double left;
    std::string text;
  };
  for (const Case& c :
       {Case{30, "30s left "}, Case{0.3, "1s left "}, Case{1, "1s left "}, Case{1.2, "2s left "},
        Case{0, "deciding... "}, Case{-5, "deciding... "}, Case{-0.5, "deciding... "}, Case{600, "600s left "}}) {
    SCOPED_TRACE(c.left);
    MonitorSnapshot snapshot;
    snapshot.prompts = {prompt(FlowShape{}, now.sinceReference + c.left)};
    Canvas canvas(24, 80);
    drawDecisionOverlay(MonitorUI{}, canvas, snapshot, now);
    const std::string row = canvas.rowText(2);
    // Column 77 is the corner; the text ends in column 76.
    const std::string expected = RowPicture(80)
                                     .at(2, "\u250C")
                                     .at(4, "Decision needed")
                                     .at(77 - static_cast<int>(c.text.size()), c.text)
                                     .at(77, "\u2510")
                                     .text();
    EXPECT_EQ(row, expected);
  }
}

TEST(DecisionOverlay, TitleCountsThePromptsOnlyWhenThereAreSeveral) {
  for (const int count : {1, 2, 3}) {
    SCOPED_TRACE(count);
    MonitorSnapshot snapshot;
    for (int i = 0; i < count; ++i) snapshot.prompts.push_back(prompt(FlowShape{}));
    MonitorUI ui;
    ui.promptIndex = 9;  // shown as the last
    Canvas canvas(24, 80);
    drawDecisionOverlay(ui, canvas, snapshot, now);
    const std::string title =
        count == 1 ? "Decision needed" : "Decision needed  " + std::to_string(count) + " of " + std::to_string(count);
    EXPECT_EQ(canvas.rowText(2),
              RowPicture(80).at(2, "\u250C").at(4, title).at(68, "30s left ").at(77, "\u2510").text());
    EXPECT_EQ(canvas.rowText(19).find(" Tab ") != std::string::npos, count >= 2);
  }
}

TEST(DecisionOverlay, DestinationWithoutHostNameAndUnsignedProgram) {
  MonitorSnapshot snapshot;
  snapshot.prompts = {prompt(FlowShape{.path = "/opt/tool", .address = "192.0.2.10", .port = 443})};
  Canvas canvas(24, 80);
  drawDecisionOverlay(MonitorUI{}, canvas, snapshot, now);
  EXPECT_EQ(canvas.rowText(6), cardRow(80, 2, 77, " ").at(5, "to").at(18, "192.0.2.10:443  TCP").text());
  EXPECT_EQ(canvas.rowText(8), cardRow(80, 2, 77, " ").at(5, "signing").at(18, "UNSIGNED binary").text());
  EXPECT_EQ(canvas.at(4, 5).style, Style::redBold);
  // No cdhash and no launcher: nothing after the signing row.
  EXPECT_EQ(canvas.rowText(9), cardRow(80, 2, 77, " ").text());
}

TEST(DecisionOverlay, SignedLauncherAndProgramWithoutTeam) {
  PromptRequest request = prompt(FlowShape{.path = "/usr/bin/curl", .signingIdentifier = "com.apple.curl"});
  request.event.parent = AppIdentity{"com.apple.Terminal", std::nullopt, "/System/Applications/Terminal.app", {}};
  request.event.parentPID.reset();
  MonitorSnapshot snapshot;
  snapshot.prompts = {request};
  Canvas canvas(24, 80);
  drawDecisionOverlay(MonitorUI{}, canvas, snapshot, now);
  EXPECT_EQ(canvas.rowText(8),
            cardRow(80, 2, 77, " ").at(5, "signing").at(18, "signed com.apple.curl, no team").text());
  EXPECT_EQ(canvas.rowText(9), cardRow(80, 2, 77, " ").at(5, "launched by").at(18, "Terminal").text());
  EXPECT_EQ(canvas.at(9, 18).style, Style::dim);
}

TEST(DecisionOverlay, LongProgramNameRunsToTheEdgeAndDropsThePhrase) {
  MonitorSnapshot snapshot;
  snapshot.prompts = {prompt(FlowShape{.path = "/usr/bin/" + std::string(100, 'n')})};
  Canvas canvas(24, 80);
  drawDecisionOverlay(MonitorUI{}, canvas, snapshot, now);
  EXPECT_EQ(canvas.rowText(4), "  \u2502  " + std::string(75, 'n'));
}

TEST(DecisionOverlay, PhraseIsCutAtTheTextArea) {
  MonitorSnapshot snapshot;
  // 60 cells of name leave 10 of the 70-cell text area for the phrase.
  snapshot.prompts = {prompt(FlowShape{
      .path = "/usr/bin/" + std::string(60, 'n'), .direction = FlowDirection::inbound, .signingIdentifier = "id"})};
  Canvas canvas(24, 80);
  drawDecisionOverlay(MonitorUI{}, canvas, snapshot, now);
  EXPECT_EQ(canvas.rowText(4), "  \u2502  " + std::string(60, 'n') + " wants to " + "  \u2502  ");
}

TEST(DecisionOverlay, NothingWithoutAPrompt) {
  Canvas canvas = markedCanvas(24, 80);
  const Canvas before = canvas;
  drawDecisionOverlay(MonitorUI{}, canvas, MonitorSnapshot{}, now);
  EXPECT_EQ(canvas, before);
}

TEST(DecisionOverlay, DetailRowStopsAboveTheChoices) {
  Canvas canvas(20, 40);
  int row = 3;
  // top 0, height 10: rows below 4 only.
  drawDetailRow(canvas, "launched by forever", std::string(30, 'v'), Style::dim, row, 0, 10, 2, 20);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(canvas.rowText(3), RowPicture(40).at(2, "launched by \u2026").at(15, "vvvvvvv").text());
  EXPECT_EQ(canvas.at(3, 2).style, Style::faint);
  EXPECT_EQ(canvas.at(3, 15).style, Style::dim);
  drawDetailRow(canvas, "to", "x", Style::dim, row, 0, 10, 2, 20);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(canvas.rowText(4), std::string(40, ' '));
  // A row above the canvas is counted but not written.
  row = -1;
  drawDetailRow(canvas, "to", "x", Style::dim, row, -10, 20, 2, 20);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(canvas.rowText(0), std::string(40, ' '));
}

TEST(DecisionOverlay, ChoiceReturnsTheNextChoicesColumn) {
  Canvas canvas(5, 40);
  EXPECT_EQ(drawChoice(canvas, 1, 2, "o", "once", true), 1 + 4 + 4 + 3);
  EXPECT_EQ(canvas.rowText(2), RowPicture(40).at(1, "[o] once").text());
  EXPECT_EQ(canvas.at(2, 1).style, Style::steelBold);
  EXPECT_EQ(canvas.at(2, 5).style, Style::selected);
  EXPECT_EQ(drawChoice(canvas, 12, 2, "r", "until restart", false), 12 + 4 + 13 + 3);
  EXPECT_EQ(canvas.at(2, 12).style, Style::faint);
  EXPECT_EQ(canvas.at(2, 16).style, Style::dim);
  const Canvas before = canvas;
  EXPECT_EQ(drawChoice(canvas, 7, 5, "f", "forever", true), 10);
  EXPECT_EQ(drawChoice(canvas, 7, -1, "f", "forever", true), 10);
  EXPECT_EQ(canvas, before);
}

}  // namespace
}  // namespace corvane
