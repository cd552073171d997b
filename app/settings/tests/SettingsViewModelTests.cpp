// The Settings section's model over a recording environment: the rail and its badges, the pane
// switch, and every kind of control reaching its owner, refused while disabled or locked.

#include <gtest/gtest.h>

#include <QColor>
#include <QSet>
#include <QSignalSpy>
#include <algorithm>

#include "SettingsTestSupport.hpp"
#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/settings/DecisionsSettingsRows.hpp"
#include "corvane/app/settings/SettingsViewModel.hpp"
#include "corvane/app/settings/TerminalMonitorModel.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class SettingsModel : public ::testing::Test {
 protected:
  QVariantMap railRow(const QString& raw) const {
    for (const QVariant& row : model.rail()) {
      if (row.toMap().value("raw").toString() == raw) return row.toMap();
    }
    return {};
  }
  QVariantMap shownRow(const QString& label) {
    for (int group = 0; group < model.groups()->count(); ++group) {
      const auto* rows = qobject_cast<KeyedListModel*>(model.groups()->get(group).value("rows").value<QObject*>());
      if (const int at = rows ? rows->indexOf(label) : -1; at >= 0) return rows->get(at);
    }
    return {};
  }
  QString lastFooter() { return model.groups()->get(model.groups()->count() - 1).value("footer").toString(); }
  void lockSettings() {
    ManagedSettings forced;
    forced.lockSettings = true;
    env.managedCenter.apply(forced);
  }

  testing::FakeSettingsEnvironment env;
  SettingsViewModel model{&env};
};

TEST_F(SettingsModel, TheRailListsEveryPaneAndBadgesGeneralAndModesByTheirState) {
  ASSERT_EQ(model.rail().size(), 9);
  EXPECT_EQ(model.rail().front().toMap().value("raw"), "general");
  EXPECT_EQ(model.rail().back().toMap().value("raw"), "about");
  EXPECT_EQ(model.pane(), "general");
  EXPECT_EQ(railRow("general").value("badge").toInt(), -1) << "protected: no badge";
  EXPECT_EQ(railRow("modes").value("badge").toInt(), -1);
  EXPECT_EQ(railRow("modes").value("badgeFill").toInt(), static_cast<int>(Tone::Clear)) << "no badge draws nothing";

  FilterSettings settings = env.rules.settings();
  settings.travelMode = true;
  env.rules.updateSettings(settings);
  EXPECT_EQ(railRow("modes").value("badge").toInt(), static_cast<int>(Tone::Amber));
  settings.networkLock = true;
  env.rules.updateSettings(settings);
  GeneralInputs general = env.general;
  general.status = ProtectionState::locked;
  env.setGeneral(general);
  EXPECT_EQ(railRow("modes").value("badge").toInt(), static_cast<int>(Tone::Red)) << "Network Lock wins";
  EXPECT_EQ(railRow("modes").value("badgeFill").toInt(), static_cast<int>(Tone::Red));
  EXPECT_EQ(railRow("general").value("badge").toInt(), static_cast<int>(Tone::Amber));
  for (const char* other : {"decisions", "devices", "traffic", "modules", "dns", "updates", "about"})
    EXPECT_EQ(railRow(other).value("badge").toInt(), -1) << other;
}

TEST_F(SettingsModel, SelectingAPaneReplacesItOnceAndTheSameOrAnUnknownOneChangesNothing) {
  QSignalSpy replaced(&model, &SettingsViewModel::paneReplaced);
  model.select("General");
  model.select("general");
  model.select("");
  EXPECT_EQ(replaced.count(), 0);
  EXPECT_EQ(env.pane, SettingsPane::general);
  model.select("about");
  EXPECT_EQ(env.pane, SettingsPane::about);
  EXPECT_EQ(replaced.count(), 1);
  EXPECT_EQ(model.pane(), "about");
  EXPECT_EQ(model.paneTitle(), "About");
  EXPECT_EQ(shownRow("Corvane").value("value"), "1.4.2 (120)");
}

TEST(SettingsPaneView, EachPaneHasItsViewItsRailRowAndItsWidth) {
  using M = SettingsViewModel;
  struct Case {
    SettingsPane pane;
    M::PaneView view;
    bool fillsWidth;
  };
  const Case cases[] = {
      {SettingsPane::general, M::GeneralPane, false}, {SettingsPane::decisions, M::DecisionsPane, false},
      {SettingsPane::modes, M::ModesPane, false},     {SettingsPane::devices, M::DevicesPane, false},
      {SettingsPane::traffic, M::TrafficPane, false}, {SettingsPane::modules, M::ModulesPane, true},
      {SettingsPane::dns, M::DnsPane, false},         {SettingsPane::updates, M::UpdatesPane, false},
      {SettingsPane::about, M::AboutPane, false},
  };
  ASSERT_EQ(std::size(cases), allSettingsPanes.size());
  for (const Case& c : cases) {
    EXPECT_EQ(M::viewFor(c.pane), c.view) << rawValue(c.pane);
    EXPECT_EQ(M::fillsWidth(c.pane), c.fillsWidth) << rawValue(c.pane);
  }
}

TEST(SettingsRowControls, EachControlHasItsNamedKindInTheRowsMap) {
  using M = SettingsViewModel;
  const std::pair<SettingsControl, M::ControlKind> cases[] = {
      {SettingsControl::none, M::NoControl},       {SettingsControl::toggle, M::ToggleControl},
      {SettingsControl::picker, M::PickerControl}, {SettingsControl::buttons, M::ButtonsControl},
      {SettingsControl::text, M::TextControl},     {SettingsControl::meter, M::MeterControl},
  };
  for (const auto& [control, kind] : cases) {
    EXPECT_EQ(M::controlFor(control), kind) << static_cast<int>(control);
    SettingsRowSpec row;
    row.control = control;
    EXPECT_EQ(toVariant(row).value("controlKind").toInt(), kind) << static_cast<int>(control);
  }
}

TEST_F(SettingsModel, ThePaneShownIsNamedByItsViewAndItsRailRow) {
  for (const QString raw : {"modules", "dns", "general"}) {
    model.select(raw);
    const int row = model.railIndex();
    ASSERT_GE(row, 0) << raw.toStdString();
    ASSERT_LT(row, model.rail().size());
    EXPECT_EQ(model.rail().at(row).toMap().value("raw"), raw);
    EXPECT_EQ(model.paneView(), SettingsViewModel::viewFor(env.pane));
    EXPECT_EQ(model.paneFillsWidth(), raw == "modules");
  }
}

// A repeater given its list again makes every item again: a switch sends the rail and the lists
// a pane repeats over only when they change.
TEST_F(SettingsModel, ASwitchResendsNoListThatStayedTheSame) {
  QSignalSpy rail(&model, &SettingsViewModel::railChanged);
  QSignalSpy tiles(&model, &SettingsViewModel::verdictTilesChanged);
  QSignalSpy modes(&model, &SettingsViewModel::modesTableChanged);
  QSignalSpy changed(&model, &SettingsViewModel::changed);
  for (const char* pane : {"decisions", "modes", "about", "decisions"}) model.select(pane);
  EXPECT_EQ(changed.count(), 4);
  EXPECT_EQ(rail.count(), 0);
  EXPECT_EQ(tiles.count(), 0);
  EXPECT_EQ(modes.count(), 0);
  EXPECT_EQ(model.verdictTiles().size(), 3) << "geek mode's tiles";
  int selected = 0;
  for (const QVariant& value : model.verdictTiles()) {
    const QVariantMap tile = value.toMap();
    const bool chosen = tile.value("selected").toBool();
    selected += chosen ? 1 : 0;
    const auto tone = [](Tone t) { return static_cast<int>(t); };
    EXPECT_EQ(tile.value("fill").toInt(), tone(chosen ? Tone::Raised : Tone::Surface))
        << tile.value("name").toString().toStdString();
    EXPECT_EQ(tile.value("outline").toInt(), tone(chosen ? Tone::PlateHairline : Tone::Hairline));
    const int bar = chosen ? tile.value("bar").toInt() : tone(Tone::PlateHairline);
    EXPECT_EQ(tile.value("barFill").toInt(), bar) << "the verdict's bar when chosen, else the hairline";
  }
  EXPECT_EQ(selected, 1);
  ASSERT_FALSE(model.modesTable().isEmpty());
  for (const QVariant& value : model.modesTable()) {
    const QVariantMap row = value.toMap();
    const QVariantMap label = row.value("labelCell").toMap();
    EXPECT_EQ(label.value("value"), row.value("label")) << "a row's label heads it as its first cell";
    EXPECT_EQ(label.value("ink").toInt(), static_cast<int>(Tone::Primary));
    EXPECT_EQ(label.value("tone").toInt(), -1);
    EXPECT_EQ(label.value("note").toString(), "");
  }

  FilterSettings settings = env.rules.settings();
  settings.travelMode = true;
  env.rules.updateSettings(settings);
  EXPECT_EQ(rail.count(), 1) << "the Travel and Lock badge";
  EXPECT_EQ(tiles.count(), 0);
  settings.defaultVerdict = Verdict::deny;
  env.rules.updateSettings(settings);
  EXPECT_EQ(tiles.count(), 1);
}

// Each group the pane lays out is drawn as a group of its own with its own rows, the untitled
// ones too (the Decisions pane has two: the system services and the terminal's switches).
TEST_F(SettingsModel, EveryGroupOfThePaneIsShownApartWithItsOwnRows) {
  model.select("decisions");
  for (const bool geek : {true, false}) {
    env.setGeek(geek);
    const DecisionsLayout layout = decisionsLayout({.settings = env.rules.settings(), .geek = geek});
    using Groups = std::vector<std::pair<std::string, std::vector<std::string>>>;
    Groups expected;
    for (const SettingsGroupSpec& group : layout.groups) {
      std::vector<std::string> labels;
      for (const SettingsRowSpec& row : group.rows) labels.push_back(row.label);
      expected.emplace_back(group.title, labels);
    }
    Groups shown;
    for (int group = 0; group < model.groups()->count(); ++group) {
      const QVariantMap map = model.groups()->get(group);
      const auto* rows = qobject_cast<KeyedListModel*>(map.value("rows").value<QObject*>());
      ASSERT_NE(rows, nullptr);
      std::vector<std::string> labels;
      for (int row = 0; row < rows->count(); ++row)
        labels.push_back(rows->get(row).value("label").toString().toStdString());
      shown.emplace_back(map.value("title").toString().toStdString(), labels);
    }
    EXPECT_EQ(shown, expected) << (geek ? "geek" : "simple");
    EXPECT_GE(std::count_if(expected.begin(), expected.end(), [](const auto& g) { return g.first.empty(); }),
              geek ? 2 : 1);
  }
}

TEST_F(SettingsModel, GeneralControlsReachTheApplicationUnlessLockedOrDisabled) {
  model.act("protection", false);
  model.act("openSetupGuide");
  model.act("launchAtLogin", true);
  model.act("crashResponse", 1);
  model.act("crashResponse", 7);  // no such option
  model.act("mode", 0);
  model.act("style", 1);
  model.act("createReport");
  EXPECT_EQ(env.calls, (std::vector<std::string>{"protection off", "setup guide", "login on", "fail mode block",
                                                 "simple", "glow", "report"}));

  env.calls.clear();
  GeneralInputs general = env.general;
  general.lockSettings = true;
  general.status = ProtectionState::needsApproval;
  env.setGeneral(general);
  model.act("protection", false);
  model.act("launchAtLogin", false);
  model.act("crashResponse", 0);
  model.act("mode", 1);
  model.act("style", 0);
  EXPECT_EQ(env.calls, (std::vector<std::string>{"classic"})) << "only the style stays usable under the lock";
}

TEST_F(SettingsModel, UninstallAsksFirstThenShowsItsProgressAndItsErrorUntilThePaneIsMadeAgain) {
  model.act("uninstall");
  EXPECT_TRUE(model.confirmingUninstall());
  EXPECT_TRUE(env.calls.empty()) << "nothing runs before the confirmation";
  model.cancelUninstall();
  EXPECT_FALSE(model.confirmingUninstall());
  model.confirmUninstall();
  EXPECT_TRUE(env.calls.empty()) << "a cancelled question confirms nothing";

  model.act("uninstall");
  model.confirmUninstall();
  EXPECT_EQ(env.calls, (std::vector<std::string>{"uninstall"}));
  EXPECT_EQ(shownRow("Uninstall Corvane").value("buttons").toList().at(0).toMap().value("title"), "Uninstalling...");
  model.act("uninstall");
  EXPECT_FALSE(model.confirmingUninstall()) << "no second question while one runs";
  ASSERT_TRUE(env.pendingUninstall);
  env.pendingUninstall("The filter service could not be removed.");
  EXPECT_EQ(lastFooter(), "The filter service could not be removed.");
  EXPECT_EQ(shownRow("Uninstall Corvane").value("buttons").toList().at(0).toMap().value("enabled"), true);

  model.select("about");
  model.select("general");
  EXPECT_EQ(lastFooter(), "");
}

TEST_F(SettingsModel, DecisionsWriteOnlyTheirFieldAndRespectRestrictionsAndLocks) {
  model.select("decisions");
  model.act("verdict", 2);
  ASSERT_FALSE(env.link->settings.empty());
  FilterSettings expected = FilterSettings{};
  expected.defaultVerdict = Verdict::deny;
  EXPECT_EQ(env.link->settings.back().defaultVerdict, Verdict::deny);
  EXPECT_EQ(env.link->settings.back().promptTimeout, expected.promptTimeout);

  env.setGeek(false);
  model.act("askNewApps", true);
  EXPECT_EQ(env.rules.settings().defaultVerdict, Verdict::ask);
  model.act("askNewApps", false);
  EXPECT_EQ(env.rules.settings().defaultVerdict, Verdict::allow) << "off is allow, not deny";
  model.act("promptTimeout", 3);
  EXPECT_EQ(env.rules.settings().promptTimeout, 30) << "simple mode has no timing picker";

  env.setGeek(true);
  model.act("promptTimeout", 3);
  model.act("reAskInterval", 2);
  EXPECT_EQ(env.rules.settings().promptTimeout, 60);
  EXPECT_EQ(env.rules.settings().reAskInterval, 900);

  FilterSettings locked = env.rules.settings();
  locked.networkLock = true;
  env.rules.updateSettings(locked);
  const std::size_t sent = env.link->settings.size();
  model.act("verdict", 0);
  model.act("allowSystemServices", false);
  EXPECT_EQ(env.link->settings.size(), sent) << "Network Lock holds the verdict and the system services";
  EXPECT_TRUE(model.outcomeAmber());
  EXPECT_EQ(model.outcome(), "Network Lock is on: every connection is blocked, rules included.");
  model.act("answerPromptsFromCLI", true);
  EXPECT_TRUE(env.rules.settings().answerPromptsFromCLI);

  lockSettings();
  model.act("preferExactHost", false);
  model.act("promptTimeout", 0);
  EXPECT_TRUE(env.rules.settings().preferExactHost);
  EXPECT_EQ(env.rules.settings().promptTimeout, 60);
  EXPECT_TRUE(model.verdictLocked());
}

TEST_F(SettingsModel, TheLogsRowsFollowItAndClearingEmptiesItAtOnce) {
  model.select("traffic");
  EXPECT_EQ(shownRow("Connections in memory").value("value"), "0 of 500");
  for (int i = 0; i < 3; ++i) env.log.append(FlowEvent{});
  EXPECT_EQ(shownRow("Connections in memory").value("value"), "3 of 500");
  model.act("clearLog");
  EXPECT_TRUE(env.log.events().empty());
  EXPECT_EQ(shownRow("Clear the connection log").value("buttons").toList().at(0).toMap().value("enabled"), false);

  model.act("measureTraffic", false);
  EXPECT_FALSE(env.rules.settings().measureTraffic);
  lockSettings();
  model.act("measureTraffic", true);
  EXPECT_FALSE(env.rules.settings().measureTraffic) << "locked by the organisation";
  EXPECT_TRUE(shownRow("Measure traffic volume").value("locked").toBool());
}

TEST_F(SettingsModel, TheModulesCounterFollowsTheEnabledModules) {
  model.select("modules");
  EXPECT_EQ(model.modulesCounter(), "0 of 12 on");
  ModuleActivations two;
  two.installed = {"dataBudget", "sceneProfiles", "inspector"};
  two.enabled = {"dataBudget", "sceneProfiles"};
  env.moduleManager->setActivations(two);
  EXPECT_EQ(model.modulesCounter(), "2 of 12 on") << "installed but off does not count";
}

TEST_F(SettingsModel, TheCopyButtonSaysCopiedFromTheFirstClickForItsOwnWhile) {
  TerminalMonitorModel& terminal = *model.terminalMonitor();
  EXPECT_EQ(terminal.copyTitle(), "Copy Command");
  terminal.copyCommand();
  EXPECT_EQ(env.copied, (std::vector<std::string>{"corvanectl"}));
  EXPECT_EQ(terminal.copyTitle(), "Copied");
  env.scheduler->advance(1s);
  terminal.copyCommand();
  env.scheduler->advance(599ms);
  EXPECT_EQ(terminal.copyTitle(), "Copied");
  env.scheduler->advance(1ms);
  EXPECT_EQ(terminal.copyTitle(), "Copy Command") << "1.6 s after the first click, not the second";
  env.scheduler->advance(2s);
  EXPECT_EQ(terminal.copyTitle(), "Copy Command");
  EXPECT_EQ(terminal.copyLabel(), "Copy the command corvanectl");
}

TEST_F(SettingsModel, TheTerminalPanelFollowsTheModulesSwitch) {
  TerminalMonitorModel& terminal = *model.terminalMonitor();
  EXPECT_EQ(terminal.title(), "corvanectl is not linked");
  EXPECT_EQ(terminal.detail(), "Turn the module on to link it.");
  EXPECT_FALSE(terminal.offersLinkAgain());
  terminal.linkAgain();  // the module is off: nothing to link
  EXPECT_EQ(terminal.detail(), "Turn the module on to link it.");
  ModuleActivations on;
  on.installed = {"terminalMonitor"};
  on.enabled = {"terminalMonitor"};
  env.moduleManager->setActivations(on);
  EXPECT_TRUE(terminal.state().offersLinkAgain || terminal.state().linked);
  EXPECT_NE(terminal.detail(), "Turn the module on to link it.");
  EXPECT_EQ(terminal.symbol(), terminal.linked() ? "checkmark" : "exclamationmark.triangle");
}

TEST_F(SettingsModel, TheTerminalPictureIsDrawnInTheTerminalsOwnColours) {
  TerminalMonitorModel& terminal = *model.terminalMonitor();
  EXPECT_EQ(terminal.symbol(), "exclamationmark.triangle") << "not linked yet";
  const QVariantList lines = terminal.lines();
  const std::vector<TerminalLine>& picture = terminalIllustration();
  ASSERT_EQ(lines.size(), static_cast<qsizetype>(picture.size()));
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const QVariantList segments = lines[static_cast<qsizetype>(i)].toList();
    ASSERT_EQ(segments.size(), static_cast<qsizetype>(picture[i].size())) << i;
    for (std::size_t j = 0; j < picture[i].size(); ++j) {
      const QVariantMap segment = segments[static_cast<qsizetype>(j)].toMap();
      EXPECT_EQ(segment.value("text").toString().toStdString(), picture[i][j].text);
      EXPECT_EQ(segment.value("color").value<QColor>(), TerminalMonitorModel::inkColor(picture[i][j].ink));
    }
  }
  // Five inks, five colours, the same in both appearances; the amber is the brand's.
  const TerminalInk inks[] = {TerminalInk::text, TerminalInk::dim, TerminalInk::blue, TerminalInk::red,
                              TerminalInk::amber};
  QSet<QRgb> seen;
  for (const TerminalInk ink : inks) seen.insert(TerminalMonitorModel::inkColor(ink).rgba());
  EXPECT_EQ(seen.size(), 5);
  EXPECT_EQ(TerminalMonitorModel::inkColor(TerminalInk::amber), brandColor(BrandColor::amber, false));
  EXPECT_EQ(TerminalMonitorModel::inkColor(TerminalInk::text), brandColor(BrandColor::terminalText, false));
}

}  // namespace
}  // namespace corvane
