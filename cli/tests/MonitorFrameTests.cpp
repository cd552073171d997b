#include "corvane/cli/MonitorFrame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewFixtures.hpp"
#include "corvane/cli/TerminalText.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using monitortest::prompt;
using viewtest::columnsText;
using viewtest::fixedNow;
using viewtest::fixtureSnapshot;
using viewtest::spaces;

std::string repeated(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

class MonitorFrame : public viewtest::ViewTest {
 protected:
  ManualClock clock{fixedNow};

  Canvas header(const MonitorUI& ui, const MonitorSnapshot& snapshot, int cols) {
    Canvas canvas(24, cols);
    drawMonitorHeader(ui, canvas, snapshot, fixedNow, clock);
    return canvas;
  }
  Canvas footer(const MonitorUI& ui, const MonitorSnapshot& snapshot, int cols) {
    Canvas canvas(24, cols);
    drawMonitorFooter(ui, canvas, snapshot);
    return canvas;
  }
};

MonitorSnapshot waiting(int prompts) {
  MonitorSnapshot snapshot = fixtureSnapshot();
  for (int i = 0; i < prompts; ++i) snapshot.prompts.push_back(prompt({}));
  return snapshot;
}

TEST_F(MonitorFrame, HeaderBarItemsAppearInOrderWhileTheyFit) {
  const std::string lead = " Corvane  monitor   \u25CF connected";
  const std::string rates = "   \u2193 1.5 MB/s  \u2191 2.0 KB/s";
  const std::string clockText = "up 01:01:01  22:13:20 ";
  struct Case {
    std::string name;
    int cols;
    MonitorUI ui;
    MonitorSnapshot snapshot;
    std::string row;
  };
  MonitorUI paused;
  paused.paused = true;
  MonitorUI decide;
  decide.mode = MonitorUI::Mode::decideOnly;
  MonitorSnapshot offline = waiting(12);
  offline.connected = false;
  offline.traffic.reset();
  offline.totals = Totals{};
  MonitorSnapshot small = fixtureSnapshot();
  small.totals.flows = 5;
  small.traffic->generatedAt = fixedNow - 12.5;
  const Case cases[] = {
      // The clock does not fit beside rates and flows at 80 columns.
      {"80", 80, MonitorUI{}, fixtureSnapshot(), lead + rates + "   1.2k flows" + spaces(11)},
      {"200", 200, MonitorUI{}, fixtureSnapshot(), lead + rates + "   1.2k flows" + spaces(109) + clockText},
      // At 50 the rates would pass the edge and are left out; the flows keep their place after the link.
      {"50", 50, MonitorUI{}, fixtureSnapshot(), lead + "   1.2k flows" + spaces(6)},
      {"offline", 80, paused, offline,
       " Corvane  monitor   \u25CB not connected, retrying   12 waiting    PAUSED    0 flows "},
      // A stale report shows no rates; the flows move left and the clock fits again.
      {"decide", 80, decide, small, " Corvane  decisions   \u25CF connected   5 flows" + spaces(15) + clockText},
  };
  for (const Case& c : cases) {
    const Canvas canvas = header(c.ui, c.snapshot, c.cols);
    EXPECT_EQ(canvas.rowText(0), c.row) << c.name;
  }
}

TEST_F(MonitorFrame, HeaderBarStyles) {
  MonitorUI ui;
  ui.paused = true;
  const Canvas canvas = header(ui, waiting(3), 200);
  // " Corvane  monitor   ● connected   3 waiting    PAUSED    ↓ ..."
  struct StyleCase {
    int col;
    Style style;
  };
  const StyleCase styles[] = {{0, Style::header},  {1, Style::header},      {8, Style::headerDim},
                              {20, Style::header}, {33, Style::modalTitle}, {43, Style::modalTitle},
                              {44, Style::header}, {46, Style::key},        {53, Style::key},
                              {57, Style::header}, {82, Style::headerDim},  {199, Style::headerDim}};
  for (const StyleCase& s : styles) EXPECT_EQ(canvas.at(0, s.col).style, s.style) << s.col;
  EXPECT_EQ(columnsText(canvas, 0, 33, 54), " 3 waiting    PAUSED ");
}

TEST_F(MonitorFrame, RatesShowWhileTheReportIsFreshByTheClockNotTheFrameTime) {
  struct Case {
    double clockAge;  // of the report when the header is drawn
    bool rates;
  };
  const Case cases[] = {{0, true}, {12, true}, {12.01, false}, {-3, true}};
  for (const Case& c : cases) {
    MonitorSnapshot snapshot = fixtureSnapshot();
    // The frame time says the report is brand new; only the clock is asked.
    snapshot.traffic->generatedAt = fixedNow;
    clock.setNow(fixedNow + c.clockAge);
    const std::string row = header(MonitorUI{}, snapshot, 200).rowText(0);
    EXPECT_EQ(row.find("\u2193 1.5 MB/s  \u2191 2.0 KB/s") != std::string::npos, c.rates) << c.clockAge;
    EXPECT_EQ(row.find(c.rates ? "KB/s   1.2k flows" : "connected   1.2k flows") != std::string::npos, true)
        << c.clockAge;
  }
}

TEST_F(MonitorFrame, TabBarNamesTheScreensAndTheActiveChoices) {
  const std::string tabs = " 1 Dashboard  2 Connections  3 Processes  4 Destinations ";
  struct Case {
    int cols;
    Screen screen;
    std::string filter;
    DirectionFilter direction;
    ProcessSort sort;
    std::string status;  // written at the right edge; empty when left out
  };
  const Case cases[] = {
      {80, Screen::dashboard, "", DirectionFilter::all, ProcessSort::traffic, "sort: traffic "},
      {80, Screen::processes, "", DirectionFilter::all, ProcessSort::recent, "sort: recent "},
      {80, Screen::connections, "", DirectionFilter::inbound, ProcessSort::name, "direction: in "},
      {80, Screen::destinations, "", DirectionFilter::all, ProcessSort::name, ""},
      // Too long for 80 columns: it would come within two columns of the last tab.
      {80, Screen::processes, "微信", DirectionFilter::outbound, ProcessSort::name, ""},
      {200, Screen::processes, "微信", DirectionFilter::outbound, ProcessSort::name,
       "filter: 微信   direction: out   sort: name "},
      {200, Screen::destinations, "x", DirectionFilter::outbound, ProcessSort::flows, "filter: x   direction: out "},
  };
  for (const Case& c : cases) {
    MonitorUI ui;
    ui.screen = c.screen;
    ui.filter = c.filter;
    ui.direction = c.direction;
    ui.sort = c.sort;
    const Canvas canvas = header(ui, fixtureSnapshot(), c.cols);
    const int statusWidth = terminalWidth(c.status);
    EXPECT_EQ(canvas.rowText(1), tabs + spaces(c.cols - 57 - statusWidth) + c.status) << c.status;
    EXPECT_EQ(canvas.at(1, c.cols - 1).style, Style::tab);
  }

  MonitorUI ui;
  ui.screen = Screen::processes;
  const Canvas canvas = header(ui, fixtureSnapshot(), 80);
  // " 1 Dashboard " 0-12, " 2 Connections " 13-27, " 3 Processes " 28-40, " 4 Destinations " 41-56.
  EXPECT_EQ(canvas.at(1, 12).style, Style::tab);
  EXPECT_EQ(canvas.at(1, 28).style, Style::tabActive);
  EXPECT_EQ(canvas.at(1, 40).style, Style::tabActive);
  EXPECT_EQ(canvas.at(1, 41).style, Style::tab);
}

TEST_F(MonitorFrame, DecideModeTabBarIsANotice) {
  MonitorUI ui;
  ui.mode = MonitorUI::Mode::decideOnly;
  ui.screen = Screen::processes;
  const std::string notice = " Decisions only. Run corvanectl in another pane for the full monitor.";
  const Canvas canvas = header(ui, fixtureSnapshot(), 80);
  EXPECT_EQ(canvas.rowText(1), notice + spaces(80 - static_cast<int>(notice.size())));
  EXPECT_EQ(canvas.at(1, 79).style, Style::tab);
}

TEST_F(MonitorFrame, FooterHintsDependOnPromptsOverlayAndMode) {
  const std::string monitorHints =
      " ? "
      " help  "
      " 1-4 "
      " view  "
      " / "
      " filter  "
      " i "
      " in/out  "
      " s "
      " sort  "
      " p "
      " pause  "
      " \u2191\u2193 "
      " scroll  ";
  const std::string promptHints =
      " a "
      " allow  "
      " d "
      " deny  "
      " h/p/w "
      " scope  "
      " o/r/f "
      " duration  "
      " Tab "
      " next  "
      " Esc "
      " later  ";
  struct Case {
    std::string name;
    int cols;
    MonitorUI::Mode mode;
    int prompts;
    bool hidden;
    bool paused;
    std::string row;
  };
  const Case cases[] = {
      // "q quit" is the first hint to go.
      {"monitor 80", 80, MonitorUI::Mode::monitor, 0, false, false, monitorHints},
      // A hint that fits but for its final space is still drawn.
      {"monitor 79", 79, MonitorUI::Mode::monitor, 0, false, false, monitorHints.substr(0, monitorHints.size() - 1)},
      {"monitor 200", 200, MonitorUI::Mode::monitor, 0, false, false,
       monitorHints +
           " q "
           " quit  " +
           spaces(110)},
      {"paused", 200, MonitorUI::Mode::monitor, 0, false, true,
       " ? "
       " help  "
       " 1-4 "
       " view  "
       " / "
       " filter  "
       " i "
       " in/out  "
       " s "
       " sort  "
       " p "
       " resume  "
       " \u2191\u2193 "
       " scroll  "
       " q "
       " quit  " +
           spaces(109)},
      {"prompt 80", 80, MonitorUI::Mode::monitor, 2, false, false, promptHints + " "},
      {"prompt 200", 200, MonitorUI::Mode::monitor, 2, false, false,
       promptHints +
           " ? "
           " help  " +
           spaces(111)},
      // In decide mode the overlay cannot be put away, so the answering keys stay.
      {"decide prompt", 200, MonitorUI::Mode::decideOnly, 1, true, false,
       promptHints +
           " ? "
           " help  " +
           spaces(111)},
      {"decide idle", 80, MonitorUI::Mode::decideOnly, 0, false, false,
       " ? "
       " help  "
       " q "
       " quit  " +
           spaces(60)},
      {"put away 80", 80, MonitorUI::Mode::monitor, 1, true, false,
       " d "
       " decide  "
       " ? "
       " help  "
       " 1-4 "
       " view  "
       " / "
       " filter  "
       " i "
       " in/out  "
       " s "
       " sort  "
       " p "
       " pause  " +
           spaces(1)},
      {"put away 200", 200, MonitorUI::Mode::monitor, 1, true, false,
       " d "
       " decide  " +
           monitorHints +
           " q "
           " quit  " +
           spaces(98)},
  };
  for (const Case& c : cases) {
    MonitorUI ui;
    ui.mode = c.mode;
    ui.decisionHidden = c.hidden;
    ui.paused = c.paused;
    const Canvas canvas = footer(ui, waiting(c.prompts), c.cols);
    EXPECT_EQ(canvas.rowText(23), c.row) << c.name;
    EXPECT_EQ(canvas.at(23, 0).style, Style::key) << c.name;
    EXPECT_EQ(canvas.at(23, 2).style, Style::key) << c.name;
    EXPECT_EQ(canvas.at(23, 3).style, Style::dim) << c.name;
  }
}

TEST_F(MonitorFrame, FilterEditorShowsTheDraftACursorAndItsKeys) {
  struct Case {
    std::string draft;
    int cols;
    int cursor;  // column of "█"; -1 when pushed off the edge
    int keys;    // column of "Enter apply   Esc cancel"
  };
  const Case cases[] = {
      {"", 80, 4, 7},  {"微信ab", 80, 10, 13}, {repeated('x', 40), 80, 44, 46}, {repeated('x', 100), 80, -1, 46},
      {"", 200, 4, 7},
  };
  for (const Case& c : cases) {
    MonitorUI ui;
    ui.editingFilter = true;
    ui.filterDraft = c.draft;
    ui.filter = "ignored while editing";
    const Canvas canvas = footer(ui, waiting(2), c.cols);
    EXPECT_EQ(columnsText(canvas, 23, 0, 4), " /  ") << c.draft;
    EXPECT_EQ(canvas.at(23, 1).style, Style::key);
    EXPECT_EQ(canvas.at(23, 3).style, Style::plain);
    if (c.cursor >= 0) {
      EXPECT_EQ(canvas.at(23, c.cursor).character, "\u2588") << c.draft;
      EXPECT_EQ(canvas.at(23, c.cursor).style, Style::steel);
      EXPECT_EQ(columnsText(canvas, 23, 4, c.cursor), c.draft);
      if (!c.draft.empty()) {
        EXPECT_EQ(canvas.at(23, 4).style, Style::bold);
      }
    } else {
      EXPECT_EQ(canvas.rowText(23).find("\u2588"), std::string::npos);
    }
    const std::string keys = "Enter apply   Esc cancel";
    EXPECT_EQ(columnsText(canvas, 23, c.keys, c.keys + 24), keys) << c.draft;
    EXPECT_EQ(canvas.at(23, c.keys).style, Style::faint);
    // A draft that ran past the edge stays visible after the keys, which are written over it.
    const std::string after = columnsText(canvas, 23, c.keys + 24, c.cols);
    EXPECT_EQ(after, c.cursor >= 0 ? spaces(c.cols - c.keys - 24) : repeated('x', c.cols - c.keys - 24)) << c.draft;
  }
}

TEST_F(MonitorFrame, UntrustedTextReachesTheBarsOnlyMadeSafe) {
  MonitorUI ui;
  ui.screen = Screen::connections;
  ui.filter = "a\x1b]0;owned\x07";
  const Canvas canvas = header(ui, fixtureSnapshot(), 200);
  EXPECT_NE(canvas.rowText(1).find("filter: a\\x1b]0;owned\\x07 "), std::string::npos);
  ui.editingFilter = true;
  ui.filterDraft = "\x1b[2J";
  const Canvas editor = footer(ui, fixtureSnapshot(), 80);
  EXPECT_EQ(columnsText(editor, 23, 4, 12), "\\x1b[2J\u2588");
}

}  // namespace
}  // namespace corvane
