#include "corvane/cli/MonitorKeys.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "MonitorFixtures.hpp"

namespace corvane {
namespace {

using monitortest::FlowShape;
using monitortest::prompt;
using Kind = Key::Kind;
using Mode = MonitorUI::Mode;

constexpr Date now{2000};

Key ch(std::string_view text) { return Key::character(text); }

std::string text(ProcessSort sort) {
  switch (sort) {
    case ProcessSort::traffic: return "traffic";
    case ProcessSort::flows: return "flows";
    case ProcessSort::recent: return "recent";
    case ProcessSort::name: return "name";
  }
  return "?";
}

std::string text(DirectionFilter direction) {
  switch (direction) {
    case DirectionFilter::all: return "all";
    case DirectionFilter::outbound: return "outbound";
    case DirectionFilter::inbound: return "inbound";
  }
  return "?";
}

// Every field a key may change, as one line, so a table row's failure shows the whole difference.
std::string state(const MonitorUI& ui) {
  std::string frozen = "none";
  if (ui.frozenEvents) {
    frozen = std::to_string(ui.frozenEvents->size());
    for (const FlowEvent& event : *ui.frozenEvents) frozen += " " + std::to_string(event.pid);
  }
  return "mode=" + std::string(ui.mode == Mode::monitor ? "monitor" : "decide") +
         " screen=" + std::to_string(static_cast<int>(ui.screen)) + " help=" + std::to_string(ui.showHelp) +
         " quit=" + std::to_string(ui.quit) + " paused=" + std::to_string(ui.paused) + " frozen=" + frozen +
         " scroll=" + std::to_string(ui.scroll) + " sort=" + text(ui.sort) + " dir=" + text(ui.direction) +
         " filter='" + ui.filter + "' editing=" + std::to_string(ui.editingFilter) + " draft='" + ui.filterDraft +
         "' hidden=" + std::to_string(ui.decisionHidden) + " index=" + std::to_string(ui.promptIndex) +
         " gran=" + std::string(corvane::text(ui.granularity)) + " scope=" + std::string(corvane::text(ui.scope));
}

// The events of every test snapshot; `state` tells them apart by pid.
std::vector<FlowEvent> snapshotEvents() {
  FlowEvent a = monitortest::flow({});
  a.pid = 7;
  FlowEvent b = monitortest::flow({});
  b.pid = 8;
  return {a, b};
}

MonitorSnapshot withPrompts(int count) {
  MonitorSnapshot snapshot;
  for (int i = 0; i < count; ++i) {
    snapshot.prompts.push_back(prompt(FlowShape{.path = "/usr/bin/app" + std::to_string(i),
                                                .address = "192.0.2." + std::to_string(10 + i),
                                                .port = static_cast<std::uint16_t>(443 + i)}));
  }
  snapshot.events = snapshotEvents();
  return snapshot;
}

using Change = std::function<void(MonitorUI&)>;

struct KeyCase {
  std::string name;
  Key key;
  Change expected;    // what the key changes, applied to the state before it
  Change setup = {};  // the state before the key, beyond the context's own
};

// Runs each case from the context's state and compares the whole state after the key; no case
// may answer a prompt.
void runTable(const std::vector<KeyCase>& cases, const Change& context, const MonitorSnapshot& snapshot) {
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    MonitorUI ui;
    ui.sync(snapshot);
    context(ui);
    if (c.setup) c.setup(ui);
    MonitorUI expected = ui;
    c.expected(expected);
    EXPECT_FALSE(handleKey(ui, c.key, snapshot, now).has_value());
    EXPECT_EQ(state(ui), state(expected));
  }
}

const Change nothing = [](MonitorUI&) {};

const Change pausedOnSnapshotEvents = [](MonitorUI& ui) {
  ui.paused = true;
  ui.frozenEvents = snapshotEvents();
};

Change scrollTo(std::int64_t value) {
  return [value](MonitorUI& ui) { ui.scroll = value; };
}

Change screenTo(Screen screen) {
  return [screen](MonitorUI& ui) {
    ui.screen = screen;
    ui.scroll = 0;
  };
}

std::vector<KeyCase> scrollCases() {
  return {
      {"up", Kind::up, scrollTo(4), scrollTo(5)},
      {"k", ch("k"), scrollTo(4), scrollTo(5)},
      {"up at the top", Kind::up, scrollTo(0)},
      {"down", Kind::down, scrollTo(6), scrollTo(5)},
      {"j", ch("j"), scrollTo(6), scrollTo(5)},
      {"page up", Kind::pageUp, scrollTo(2), scrollTo(12)},
      {"page up near the top", Kind::pageUp, scrollTo(0), scrollTo(5)},
      {"page down", Kind::pageDown, scrollTo(15), scrollTo(5)},
      {"home", Kind::home, scrollTo(0), scrollTo(5)},
      {"g", ch("g"), scrollTo(0), scrollTo(5)},
      {"end", Kind::end, scrollTo(4611686018427387903), scrollTo(5)},
      {"G", ch("G"), scrollTo(4611686018427387903), scrollTo(5)},
      {"down at the end stays", Kind::down, scrollTo(scrollToEnd), scrollTo(scrollToEnd)},
      {"page up from the end", Kind::pageUp, scrollTo(scrollToEnd - 10), scrollTo(scrollToEnd)},
  };
}

std::vector<KeyCase> sharedMonitorCases() {
  std::vector<KeyCase> cases = scrollCases();
  std::vector<KeyCase> rest{
      {"slash opens the filter with its text", ch("/"),
       [](MonitorUI& ui) {
         ui.editingFilter = true;
         ui.filterDraft = "curl";
       },
       [](MonitorUI& ui) {
         ui.filter = "curl";
         ui.filterDraft = "stale";
       }},
      {"escape clears the filter", Kind::escape,
       [](MonitorUI& ui) {
         ui.filter.clear();
         ui.filterDraft.clear();
         ui.scroll = 0;
       },
       [](MonitorUI& ui) {
         ui.filter = "curl";
         ui.filterDraft = "curl";
         ui.scroll = 3;
       }},
      {"p pauses on the snapshot's events", ch("p"), pausedOnSnapshotEvents},
      {"space resumes", ch(" "),
       [](MonitorUI& ui) {
         ui.paused = false;
         ui.frozenEvents.reset();
       },
       [](MonitorUI& ui) {
         ui.paused = true;
         ui.frozenEvents = std::vector<FlowEvent>{};
       }},
      {"s", ch("s"),
       [](MonitorUI& ui) {
         ui.sort = ProcessSort::recent;
         ui.scroll = 0;
       },
       [](MonitorUI& ui) {
         ui.sort = ProcessSort::flows;
         ui.scroll = 9;
       }},
      {"s wraps", ch("s"), [](MonitorUI& ui) { ui.sort = ProcessSort::traffic; },
       [](MonitorUI& ui) { ui.sort = ProcessSort::name; }},
      {"i", ch("i"),
       [](MonitorUI& ui) {
         ui.direction = DirectionFilter::outbound;
         ui.scroll = 0;
       },
       scrollTo(9)},
      {"i wraps", ch("i"), [](MonitorUI& ui) { ui.direction = DirectionFilter::all; },
       [](MonitorUI& ui) { ui.direction = DirectionFilter::inbound; }},
      {"q", ch("q"), [](MonitorUI& ui) { ui.quit = true; }},
      {"ctrl-c", Kind::ctrlC, [](MonitorUI& ui) { ui.quit = true; }},
      {"?", ch("?"), [](MonitorUI& ui) { ui.showHelp = true; }},
      {"h", ch("h"), [](MonitorUI& ui) { ui.showHelp = true; }},
      {"f1", Kind::f1, [](MonitorUI& ui) { ui.showHelp = true; }},
      {"left", Kind::left, nothing, scrollTo(3)},
      {"right", Kind::right, nothing, scrollTo(3)},
      {"backspace", Kind::backspace, nothing, [](MonitorUI& ui) { ui.filter = "x"; }},
      {"ctrl-l", Kind::ctrlL, nothing, scrollTo(3)},
      {"capital Q", ch("Q"), nothing},
      {"capital S", ch("S"), nothing},
      {"a without a prompt", ch("a"), nothing},
      {"n", ch("n"), nothing},
      {"wide character", ch("\u6f22"), nothing},
  };
  cases.insert(cases.end(), rest.begin(), rest.end());
  return cases;
}

TEST(MonitorKeys, MonitorModeKeys) {
  std::vector<KeyCase> cases = sharedMonitorCases();
  std::vector<KeyCase> screens{
      {"tab", Kind::tab, screenTo(Screen::connections), scrollTo(4)},
      {"tab wraps", Kind::tab, screenTo(Screen::dashboard), [](MonitorUI& ui) { ui.screen = Screen::destinations; }},
      {"shift-tab wraps back", Kind::backTab, screenTo(Screen::destinations), scrollTo(4)},
      {"shift-tab", Kind::backTab, screenTo(Screen::connections), [](MonitorUI& ui) { ui.screen = Screen::processes; }},
      {"1", ch("1"), screenTo(Screen::dashboard), [](MonitorUI& ui) { ui.screen = Screen::processes; }},
      {"2", ch("2"), screenTo(Screen::connections), scrollTo(4)},
      {"3", ch("3"), screenTo(Screen::processes), scrollTo(4)},
      {"4", ch("4"), screenTo(Screen::destinations), scrollTo(4)},
      {"5", ch("5"), nothing, scrollTo(4)},
      {"d without a prompt", ch("d"), nothing, [](MonitorUI& ui) { ui.decisionHidden = true; }},
      {"enter without a prompt", Kind::enter, nothing, [](MonitorUI& ui) { ui.decisionHidden = true; }},
  };
  cases.insert(cases.end(), screens.begin(), screens.end());
  runTable(cases, nothing, withPrompts(0));
}

TEST(MonitorKeys, DecideModeKeysWithoutPrompt) {
  std::vector<KeyCase> cases = sharedMonitorCases();
  std::vector<KeyCase> screens{
      {"tab", Kind::tab, nothing, scrollTo(4)},
      {"shift-tab", Kind::backTab, nothing, scrollTo(4)},
      {"1", ch("1"), nothing, scrollTo(4)},
      {"2", ch("2"), nothing, scrollTo(4)},
      {"3", ch("3"), nothing, scrollTo(4)},
      {"4", ch("4"), nothing, scrollTo(4)},
      {"d", ch("d"), nothing},
      {"enter", Kind::enter, nothing},
  };
  cases.insert(cases.end(), screens.begin(), screens.end());
  runTable(
      cases, [](MonitorUI& ui) { ui.mode = Mode::decideOnly; }, withPrompts(0));
}

TEST(MonitorKeys, MonitorKeysWithTheOverlayPutAway) {
  const Change hidden = [](MonitorUI& ui) { ui.decisionHidden = true; };
  const std::vector<KeyCase> cases{
      {"tab switches screens", Kind::tab, screenTo(Screen::connections)},
      {"escape clears the filter", Kind::escape, [](MonitorUI& ui) { ui.filter.clear(); },
       [](MonitorUI& ui) { ui.filter = "web"; }},
      {"d brings the overlay back", ch("d"), [](MonitorUI& ui) { ui.decisionHidden = false; }},
      {"enter brings the overlay back", Kind::enter, [](MonitorUI& ui) { ui.decisionHidden = false; }},
      {"a does not answer", ch("a"), nothing},
      {"D does not answer", ch("D"), nothing},
      {"h opens help", ch("h"), [](MonitorUI& ui) { ui.showHelp = true; }},
      {"p pauses", ch("p"), pausedOnSnapshotEvents},
      {"down scrolls", Kind::down, scrollTo(1)},
  };
  runTable(cases, hidden, withPrompts(2));
}

TEST(MonitorKeys, FilterEditingKeys) {
  const Change editing = [](MonitorUI& ui) {
    ui.editingFilter = true;
    ui.filter = "old";
    ui.filterDraft = "ab";
    ui.scroll = 7;
  };
  const auto draft = [](std::string text) { return [text](MonitorUI& ui) { ui.filterDraft = text; }; };
  const std::vector<KeyCase> cases{
      {"enter keeps the draft", Kind::enter,
       [](MonitorUI& ui) {
         ui.filter = "ab";
         ui.editingFilter = false;
         ui.scroll = 0;
       }},
      {"escape throws the draft away", Kind::escape,
       [](MonitorUI& ui) {
         ui.editingFilter = false;
         ui.filterDraft = "old";
       }},
      {"backspace", Kind::backspace, draft("a")},
      {"backspace on empty", Kind::backspace, nothing, draft("")},
      {"backspace takes a whole accented letter", Kind::backspace, draft("ab"), draft("abe\u0301")},
      {"backspace takes a wide character", Kind::backspace, draft("a"), draft("a\u6f22")},
      {"letter", ch("x"), draft("abx")},
      {"space", ch(" "), draft("ab ")},
      {"q is typed", ch("q"), draft("abq")},
      {"? is typed", ch("?"), draft("ab?")},
      {"slash is typed", ch("/"), draft("ab/")},
      {"digit is typed", ch("1"), draft("ab1")},
      {"non-ASCII is typed", ch("\u00e9"), draft("ab\u00e9")},
      {"ctrl-c quits", Kind::ctrlC, [](MonitorUI& ui) { ui.quit = true; }},
      {"tab", Kind::tab, nothing},
      {"up", Kind::up, nothing},
      {"end", Kind::end, nothing},
      {"f1", Kind::f1, nothing},
      {"ctrl-l", Kind::ctrlL, nothing},
  };
  runTable(cases, editing, withPrompts(0));
  // The line editor comes before the overlay: letters typed are text, not answers.
  runTable(cases, editing, withPrompts(2));
}

TEST(MonitorKeys, HelpKeys) {
  const Change help = [](MonitorUI& ui) { ui.showHelp = true; };
  const Change closes = [](MonitorUI& ui) { ui.showHelp = false; };
  const std::vector<KeyCase> cases{
      {"enter", Kind::enter, closes},
      {"escape", Kind::escape, closes},
      {"f1", Kind::f1, closes},
      {"?", ch("?"), closes},
      {"q closes without quitting", ch("q"), closes},
      {"ctrl-c quits", Kind::ctrlC, [](MonitorUI& ui) { ui.quit = true; }},
      {"tab", Kind::tab, nothing},
      {"up", Kind::up, nothing},
      {"down", Kind::down, nothing},
      {"h", ch("h"), nothing},
      {"a", ch("a"), nothing},
      {"d", ch("d"), nothing},
      {"1", ch("1"), nothing},
      {"slash", ch("/"), nothing},
      {"Q", ch("Q"), nothing},
  };
  runTable(cases, help, withPrompts(0));
  // Help covers the overlay: its keys wait until help is closed.
  runTable(cases, help, withPrompts(2));
  runTable(
      cases,
      [&](MonitorUI& ui) {
        help(ui);
        ui.mode = Mode::decideOnly;
      },
      withPrompts(1));
}

std::vector<KeyCase> decisionCases(Mode mode) {
  const Change select = [](MonitorUI& ui) { ui.promptIndex = 1; };
  const auto index = [](std::int64_t i) { return [i](MonitorUI& ui) { ui.promptIndex = i; }; };
  const Change hides = mode == Mode::monitor ? Change([](MonitorUI& ui) { ui.decisionHidden = true; }) : nothing;
  return {
      {"up", Kind::up, index(0), select},
      {"left", Kind::left, index(0), select},
      {"shift-tab", Kind::backTab, index(0), select},
      {"up wraps to the last", Kind::up, index(2)},
      {"down", Kind::down, index(2), select},
      {"right", Kind::right, index(2), select},
      {"tab", Kind::tab, index(2), select},
      {"n", ch("n"), index(2), select},
      {"down wraps to the first", Kind::down, index(0), index(2)},
      {"down from past the end", Kind::down, index(0), index(5)},
      {"up from past the end", Kind::up, index(1), index(5)},
      {"h", ch("h"), [](MonitorUI& ui) { ui.granularity = RuleGranularity::appAndHost; },
       [](MonitorUI& ui) { ui.granularity = RuleGranularity::app; }},
      {"p", ch("p"), [](MonitorUI& ui) { ui.granularity = RuleGranularity::appHostAndPort; }},
      {"w", ch("w"), [](MonitorUI& ui) { ui.granularity = RuleGranularity::app; }},
      {"o", ch("o"), [](MonitorUI& ui) { ui.scope = RuleScope::once; }},
      {"r", ch("r"), [](MonitorUI& ui) { ui.scope = RuleScope::untilQuit; }},
      {"f", ch("f"), [](MonitorUI& ui) { ui.scope = RuleScope::forever; },
       [](MonitorUI& ui) { ui.scope = RuleScope::once; }},
      {"escape", Kind::escape, hides},
      {"l", ch("l"), hides},
      {"f1", Kind::f1, [](MonitorUI& ui) { ui.showHelp = true; }},
      {"?", ch("?"), [](MonitorUI& ui) { ui.showHelp = true; }},
      {"q", ch("q"), [](MonitorUI& ui) { ui.quit = true; }},
      {"ctrl-c", Kind::ctrlC, [](MonitorUI& ui) { ui.quit = true; }},
      {"page up", Kind::pageUp, nothing, [](MonitorUI& ui) { ui.scroll = 4; }},
      {"page down", Kind::pageDown, nothing},
      {"home", Kind::home, nothing, [](MonitorUI& ui) { ui.scroll = 4; }},
      {"end", Kind::end, nothing},
      {"enter", Kind::enter, nothing},
      {"backspace", Kind::backspace, nothing},
      {"ctrl-l", Kind::ctrlL, nothing},
      {"j", ch("j"), nothing},
      {"s", ch("s"), nothing},
      {"i", ch("i"), nothing},
      {"slash", ch("/"), nothing},
      {"space", ch(" "), nothing},
      {"1", ch("1"), nothing},
      {"H", ch("H"), nothing},
      {"P", ch("P"), nothing},
      {"W", ch("W"), nothing},
      {"O", ch("O"), nothing},
      {"R", ch("R"), nothing},
      {"F", ch("F"), nothing},
      {"N", ch("N"), nothing},
      {"L", ch("L"), nothing},
      {"Q", ch("Q"), nothing},
  };
}

TEST(MonitorKeys, DecisionKeysInMonitorMode) { runTable(decisionCases(Mode::monitor), nothing, withPrompts(3)); }

TEST(MonitorKeys, DecisionKeysInDecideMode) {
  const Change decide = [](MonitorUI& ui) { ui.mode = Mode::decideOnly; };
  runTable(decisionCases(Mode::decideOnly), decide, withPrompts(3));
  // decisionHidden does not put the overlay away in decide mode.
  runTable(
      decisionCases(Mode::decideOnly),
      [&](MonitorUI& ui) {
        decide(ui);
        ui.decisionHidden = true;
      },
      withPrompts(3));
}

TEST(MonitorKeys, AnswersCarryTheVerdictAndTheRuleChoices) {
  const MonitorSnapshot snapshot = withPrompts(3);
  struct AnswerKey {
    std::string key;
    Verdict verdict;
  };
  const std::vector<AnswerKey> keys{
      {"a", Verdict::allow}, {"A", Verdict::allow}, {"d", Verdict::deny}, {"D", Verdict::deny}};
  for (const Mode mode : {Mode::monitor, Mode::decideOnly}) {
    for (const AnswerKey& answerKey : keys) {
      for (const RuleGranularity granularity : allRuleGranularities) {
        for (const RuleScope scope : allRuleScopes) {
          SCOPED_TRACE(answerKey.key + " " + std::string(text(granularity)) + " " + std::string(text(scope)) +
                       (mode == Mode::monitor ? " monitor" : " decide"));
          MonitorUI ui;
          ui.mode = mode;
          ui.sync(snapshot);
          ui.promptIndex = 1;
          ui.granularity = granularity;
          ui.scope = scope;
          const std::string before = state(ui);
          const std::optional<DecisionChoice> choice = handleKey(ui, ch(answerKey.key), snapshot, now);
          ASSERT_TRUE(choice.has_value());
          EXPECT_EQ(choice->id, snapshot.prompts[1].id);
          EXPECT_EQ(choice->decision, (PromptDecision{answerKey.verdict, scope, granularity}));
          EXPECT_EQ(choice->record,
                    (DecisionRecord{now, answerKey.verdict, "app1", "192.0.2.11:444", granularity, scope}));
          // Answering leaves the choices for the next prompt.
          EXPECT_EQ(state(ui), before);
        }
      }
    }
  }
}

TEST(MonitorKeys, AnswerUsesTheChoicesSelectedBeforeIt) {
  const MonitorSnapshot snapshot = withPrompts(1);
  MonitorUI ui;
  ui.sync(snapshot);
  EXPECT_EQ(ui.granularity, RuleGranularity::appAndHost);
  EXPECT_EQ(ui.scope, RuleScope::forever);
  for (const Key& key : {ch("w"), ch("o"), ch("p")}) EXPECT_FALSE(handleKey(ui, key, snapshot, now));
  const auto choice = handleKey(ui, ch("d"), snapshot, now);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->decision, (PromptDecision{Verdict::deny, RuleScope::once, RuleGranularity::appHostAndPort}));
}

TEST(MonitorKeys, HSelectsThisHostInTheOverlayAndOpensHelpElsewhere) {
  const MonitorSnapshot snapshot = withPrompts(1);
  MonitorUI overlay;
  overlay.granularity = RuleGranularity::app;
  overlay.sync(snapshot);
  handleKey(overlay, ch("h"), snapshot, now);
  EXPECT_EQ(overlay.granularity, RuleGranularity::appAndHost);
  EXPECT_FALSE(overlay.showHelp);

  MonitorUI hidden = overlay;
  hidden.granularity = RuleGranularity::app;
  hidden.decisionHidden = true;
  handleKey(hidden, ch("h"), snapshot, now);
  EXPECT_EQ(hidden.granularity, RuleGranularity::app);
  EXPECT_TRUE(hidden.showHelp);
}

TEST(MonitorKeys, TypingQuitIntoTheFilterDoesNotQuit) {
  const MonitorSnapshot snapshot = withPrompts(0);
  MonitorUI ui;
  for (const Key& key : {ch("/"), ch("q"), ch("u"), ch("i"), ch("t"), Key(Kind::enter)}) {
    handleKey(ui, key, snapshot, now);
  }
  EXPECT_EQ(ui.filter, "quit");
  EXPECT_FALSE(ui.quit);
  EXPECT_FALSE(ui.editingFilter);
  handleKey(ui, ch("/"), snapshot, now);
  EXPECT_EQ(ui.filterDraft, "quit");
  handleKey(ui, Kind::ctrlC, snapshot, now);
  EXPECT_TRUE(ui.quit);
}

TEST(MonitorKeys, HelpClosesOnQThenQQuits) {
  const MonitorSnapshot snapshot = withPrompts(0);
  MonitorUI ui;
  handleKey(ui, ch("?"), snapshot, now);
  EXPECT_TRUE(ui.showHelp);
  handleKey(ui, ch("q"), snapshot, now);
  EXPECT_FALSE(ui.showHelp);
  EXPECT_FALSE(ui.quit);
  handleKey(ui, ch("q"), snapshot, now);
  EXPECT_TRUE(ui.quit);
}

TEST(MonitorKeys, HidingAndBringingBackTheOverlay) {
  const MonitorSnapshot snapshot = withPrompts(1);
  MonitorUI ui;
  ui.filter = "web";
  ui.sync(snapshot);
  EXPECT_TRUE(decisionHasKeyboard(ui, snapshot));
  handleKey(ui, Kind::escape, snapshot, now);
  EXPECT_TRUE(ui.decisionHidden);
  EXPECT_EQ(ui.filter, "web");  // the first escape only put the card away
  handleKey(ui, Kind::tab, snapshot, now);
  EXPECT_EQ(ui.screen, Screen::connections);
  handleKey(ui, Kind::escape, snapshot, now);
  EXPECT_EQ(ui.filter, "");
  handleKey(ui, Kind::enter, snapshot, now);
  EXPECT_FALSE(ui.decisionHidden);
  EXPECT_TRUE(decisionHasKeyboard(ui, snapshot));
  EXPECT_TRUE(handleKey(ui, ch("a"), snapshot, now).has_value());
}

TEST(MonitorKeys, SortFourTimesComesBackToTheStart) {
  const MonitorSnapshot snapshot = withPrompts(0);
  MonitorUI ui;
  ui.scroll = 12;
  std::vector<ProcessSort> seen;
  for (int i = 0; i < 4; ++i) {
    handleKey(ui, ch("s"), snapshot, now);
    seen.push_back(ui.sort);
  }
  EXPECT_EQ(seen, (std::vector<ProcessSort>{ProcessSort::flows, ProcessSort::recent, ProcessSort::name,
                                            ProcessSort::traffic}));
  EXPECT_EQ(ui.scroll, 0);
}

TEST(MonitorKeys, PauseFreezesTheEventsOfThatMomentAndResumeDropsThem) {
  MonitorSnapshot first = withPrompts(0);
  MonitorUI ui;
  handleKey(ui, ch("p"), first, now);
  MonitorSnapshot later = first;
  later.events.insert(later.events.begin(), monitortest::flow({}));
  EXPECT_EQ(ui.visibleEvents(later).size(), 2u);
  handleKey(ui, ch(" "), later, now);
  EXPECT_FALSE(ui.frozenEvents.has_value());
  EXPECT_EQ(ui.visibleEvents(later).size(), 3u);
}

// A prompt the user has not been shown never takes the keys: it arrived after the frame on
// screen, so a key typed for the monitor must not answer it.
TEST(MonitorKeys, UnshownPromptTakesNoKey) {
  const MonitorSnapshot before = withPrompts(0);
  MonitorUI ui;
  ui.sync(before);
  const MonitorSnapshot arrived = withPrompts(1);
  EXPECT_FALSE(decisionHasKeyboard(ui, arrived));
  for (const Key& key : {ch("a"), ch("A"), ch("d"), ch("D")}) {
    EXPECT_FALSE(handleKey(ui, key, arrived, now).has_value());
  }
  // The monitor still has the keys, so h opens help instead of choosing a rule.
  handleKey(ui, ch("h"), arrived, now);
  EXPECT_TRUE(ui.showHelp);
  EXPECT_EQ(ui.granularity, RuleGranularity::appAndHost);
  // Once a frame has shown it, it takes them.
  ui.showHelp = false;
  ui.sync(arrived);
  EXPECT_TRUE(handleKey(ui, ch("d"), arrived, now).has_value());
}

TEST(MonitorKeys, PromptArrivingBesideShownOnesIsNotSelectable) {
  const MonitorSnapshot shown = withPrompts(1);
  MonitorUI ui;
  ui.sync(shown);
  MonitorSnapshot current = shown;
  current.prompts.push_back(withPrompts(1).prompts[0]);
  handleKey(ui, Kind::tab, current, now);
  EXPECT_EQ(ui.promptIndex, 0);
  const auto choice = handleKey(ui, ch("a"), current, now);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->id, shown.prompts[0].id);
}

// When a shown prompt goes away before the key (settled in the app, expired), the selection
// could slide onto another prompt than the card on screen; the answer keys wait for a frame.
TEST(MonitorKeys, AnswerWaitsWhenAShownPromptHasGone) {
  const MonitorSnapshot shown = withPrompts(3);
  MonitorUI ui;
  ui.sync(shown);
  ui.promptIndex = 1;
  MonitorSnapshot current = shown;
  current.prompts.erase(current.prompts.begin());
  EXPECT_TRUE(decisionHasKeyboard(ui, current));
  EXPECT_FALSE(handleKey(ui, ch("a"), current, now).has_value());
  EXPECT_FALSE(handleKey(ui, ch("d"), current, now).has_value());
  ui.sync(current);
  const auto choice = handleKey(ui, ch("a"), current, now);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->id, current.prompts[1].id);
}

class RecordingAnswerer final : public PromptAnswerer {
 public:
  std::vector<std::pair<Uuid, PromptDecision>> answers;
  void answer(const Uuid& promptId, const PromptDecision& decision) override {
    answers.emplace_back(promptId, decision);
  }
};

class KeyBatch : public ::testing::Test {
 protected:
  MonitorSnapshot snapshot() {
    return store.withLock([&](MonitorStore::Locked& locked) { return locked.snapshot(now); });
  }
  // What the frame on screen did before the keys.
  void showFrame() { ui.sync(snapshot()); }
  PromptRequest addPrompt(const std::string& path) {
    const PromptRequest request = prompt(FlowShape{.path = path}, now.sinceReference + 30);
    store.withLock([&](MonitorStore::Locked& locked) { locked.addPrompt(request); });
    return request;
  }
  KeyBatchResult press(std::vector<Key> keys, bool fullFrame = true) {
    return handleKeys(ui, keys, store, answerer, now, fullFrame);
  }

  MonitorStore store{Date{1000}};
  RecordingAnswerer answerer;
  MonitorUI ui;
};

TEST_F(KeyBatch, SecondAllowAnswersTheOtherPrompt) {
  const PromptRequest first = addPrompt("/usr/bin/first");
  const PromptRequest second = addPrompt("/usr/bin/second");
  showFrame();
  const KeyBatchResult result = press({ch("a"), ch("A")});
  EXPECT_EQ(result.answered, 2);
  ASSERT_EQ(answerer.answers.size(), 2u);
  EXPECT_EQ(answerer.answers[0].first, first.id);
  EXPECT_EQ(answerer.answers[1].first, second.id);
  EXPECT_EQ(answerer.answers[0].second,
            (PromptDecision{Verdict::allow, RuleScope::forever, RuleGranularity::appAndHost}));
  const MonitorSnapshot after = snapshot();
  EXPECT_TRUE(after.prompts.empty());
  ASSERT_EQ(after.decisions.size(), 2u);
  EXPECT_EQ(after.decisions[0].app, "second");  // newest first
  EXPECT_EQ(after.decisions[1].app, "first");
  EXPECT_EQ(after.decisions[0].date, now);
  EXPECT_EQ(ui.promptIndex, 0);
}

TEST_F(KeyBatch, AnswerFromTheLastSelectedClampsToTheRemainingOne) {
  const PromptRequest first = addPrompt("/usr/bin/first");
  const PromptRequest second = addPrompt("/usr/bin/second");
  showFrame();
  ui.promptIndex = 1;
  press({ch("d"), ch("d")});
  ASSERT_EQ(answerer.answers.size(), 2u);
  EXPECT_EQ(answerer.answers[0].first, second.id);
  EXPECT_EQ(answerer.answers[1].first, first.id);
  EXPECT_EQ(answerer.answers[1].second.verdict, Verdict::deny);
}

TEST_F(KeyBatch, RuleChoicesCarryOverToTheNextPrompt) {
  addPrompt("/usr/bin/first");
  addPrompt("/usr/bin/second");
  showFrame();
  press({ch("w"), ch("r"), ch("a"), ch("d")});
  ASSERT_EQ(answerer.answers.size(), 2u);
  for (const auto& [id, decision] : answerer.answers) {
    EXPECT_EQ(decision.granularity, RuleGranularity::app);
    EXPECT_EQ(decision.scope, RuleScope::untilQuit);
  }
  EXPECT_EQ(snapshot().decisions[0].verdict, Verdict::deny);
}

TEST_F(KeyBatch, PromptArrivedAfterTheFrameIsNotAnsweredByTheSameBurst) {
  const PromptRequest first = addPrompt("/usr/bin/first");
  showFrame();
  const PromptRequest late = addPrompt("/usr/bin/late");
  press({ch("a"), ch("a"), ch("a")});
  ASSERT_EQ(answerer.answers.size(), 1u);
  EXPECT_EQ(answerer.answers[0].first, first.id);
  ASSERT_EQ(snapshot().prompts.size(), 1u);
  EXPECT_EQ(snapshot().prompts[0].id, late.id);
  // The next frame shows it and brings the card up; then it can be answered.
  ui.decisionHidden = true;
  showFrame();
  EXPECT_FALSE(ui.decisionHidden);
  press({ch("a")});
  ASSERT_EQ(answerer.answers.size(), 2u);
  EXPECT_EQ(answerer.answers[1].first, late.id);
}

TEST_F(KeyBatch, QuittingKeyEndsTheBurst) {
  addPrompt("/usr/bin/first");
  showFrame();
  press({ch("q"), ch("a")});
  EXPECT_TRUE(ui.quit);
  EXPECT_TRUE(answerer.answers.empty());
  EXPECT_EQ(snapshot().prompts.size(), 1u);
}

TEST_F(KeyBatch, CtrlLAsksForAWholeRedrawAndTouchesNoState) {
  showFrame();
  const std::string before = state(ui);
  const KeyBatchResult result = press({Kind::ctrlL});
  EXPECT_TRUE(result.redraw);
  EXPECT_EQ(result.answered, 0);
  EXPECT_EQ(state(ui), before);
  EXPECT_FALSE(press({Kind::down}).redraw);
}

TEST_F(KeyBatch, SizeNoticeOnScreenLetsNoKeyAnswer) {
  addPrompt("/usr/bin/first");
  showFrame();
  const KeyBatchResult result = press({ch("a"), ch("d"), ch("h")}, false);
  EXPECT_EQ(result.answered, 0);
  EXPECT_TRUE(answerer.answers.empty());
  EXPECT_TRUE(ui.showHelp);  // the monitor had the keys
  ui.showHelp = false;
  press({ch("q")}, false);
  EXPECT_TRUE(ui.quit);
}

TEST_F(KeyBatch, AfterTwoHundredAndOneAnswersTheOldestIsGone) {
  for (int i = 0; i < 201; ++i) addPrompt("/usr/bin/p" + std::to_string(i));
  showFrame();
  std::vector<Key> keys(201, ch("a"));
  EXPECT_EQ(press(keys).answered, 201);
  const MonitorSnapshot after = snapshot();
  ASSERT_EQ(after.decisions.size(), 200u);
  EXPECT_EQ(after.decisions.front().app, "p200");
  EXPECT_EQ(after.decisions.back().app, "p1");
}

}  // namespace
}  // namespace corvane
