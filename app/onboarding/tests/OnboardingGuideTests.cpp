// The guide's rail, status and step contents for each state, and its view model's actions.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "DesktopWords.hpp"
#include "corvane/app/kit/VerdictChartsQml.hpp"
#include "corvane/app/onboarding/OnboardingGuide.hpp"
#include "corvane/app/onboarding/OnboardingViewModel.hpp"
#include "corvane/platform/SystemUnitServices.hpp"

namespace corvane {
namespace {

using Extension = SystemUnitState::Case;

OnboardingSnapshot snapshot(SystemUnitState state, bool enabled = false, bool connected = false,
                            std::optional<std::string> error = std::nullopt, bool needsFailMode = false) {
  return {std::move(state), enabled, connected, std::move(error), needsFailMode};
}

std::vector<std::string> details(const OnboardingSnapshot& s) {
  std::vector<std::string> out;
  for (const RailRowContent& row : railRows(s)) out.push_back(row.detail);
  return out;
}

TEST(OnboardingStepTest, TheServicesFailuresGetAdviceByTheirCodeNotTheirSentence) {
  // The failures as systemd's activation service reports them: a sentence of its own and a code.
  const std::string cancelled =
      "The request was cancelled. Try again and approve it when this computer asks for your password.";
  struct Case {
    std::string message;
    std::optional<int> code;
    std::optional<std::string> advice;
  };
  const Case cases[] = {
      {"Activating the filter needs an administrator's approval.", UnitRequestError::passwordRequired,
       "An administrator has to approve the filter first. Try again and approve it when this computer asks for your "
       "password."},
      {"The password dialog was closed, so the filter's service was not started. Try again and enter your password "
       "when this computer asks.",
       UnitRequestError::passwordDeclined, cancelled},
      {"The filter's service quillot.corvane.filter.service is not installed.", UnitRequestError::notInstalled,
       "The filter is missing from this copy of Corvane. Install the Corvane package again."},
      {"Activating the filter failed: Unit quillot.corvane.filter.service not found.", UnitRequestError::unknown,
       std::nullopt},
      {"This copy of Corvane runs from outside the package's folders.", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const StepContent content = stepContent(snapshot(SystemUnitState::error(c.message, c.code)), false, false);
    ASSERT_EQ(content.problem, c.message);
    EXPECT_EQ(content.problemAdvice, c.advice);
  }
  OnboardingCoordinator coordinator;
  OnboardingViewModel model(&coordinator, {});
  model.setSnapshot(snapshot(SystemUnitState::error("Cancelled.", UnitRequestError::passwordDeclined)));
  EXPECT_EQ(model.content().value("problemAdvice").toString().toStdString(), cancelled);
}

TEST(OnboardingRailTest, RowsIndicatorAndStatusFollowTheSnapshot) {
  struct Case {
    const char* name;
    OnboardingSnapshot snapshot;
    std::vector<std::string> details;
    int problemRow;  // -1 for none
    StatusIndicator indicator;
    const char* status;
  };
  const Case cases[] = {
      {"protected",
       snapshot(Extension::active, true, true),
       {"Done", "Done", "Done", "Done", "Your turn"},
       -1,
       StatusIndicator::allow,
       "Protected"},
      {"unknown at first",
       snapshot(Extension::unknown),
       {"Working...", "With your password", "One confirmation", "In Corvane", ""},
       -1,
       StatusIndicator::spinner,
       "Checking the current state"},
      {"not installed",
       snapshot(Extension::notInstalled),
       {"Your turn", "With your password", "One confirmation", "In Corvane", ""},
       -1,
       StatusIndicator::ask,
       "Filter not installed"},
      {"running, off",
       snapshot(Extension::active),
       {"Done", "Done", "Working...", "In Corvane", ""},
       -1,
       StatusIndicator::spinner,
       "Filter running, turning filtering on"},
      {"running with an error",
       snapshot(Extension::active, true, true, "Switching protection did not work."),
       {"Done", "Done", "Needs attention", "In Corvane", ""},
       2,
       StatusIndicator::deny,
       "The system reported a problem"},
      {"service error",
       snapshot(SystemUnitState::error("systemd did not start it.")),
       {"Needs attention", "With your password", "One confirmation", "In Corvane", ""},
       0,
       StatusIndicator::deny,
       "The system reported a problem"},
      {"restart",
       snapshot(Extension::willActivateAfterReboot),
       {"Done", "Your turn", "One confirmation", "In Corvane", ""},
       -1,
       StatusIndicator::ask,
       "Restart needed to start the filter"},
      {"fail mode to choose",
       snapshot(Extension::active, true, true, std::nullopt, true),
       {"Done", "Done", "Done", "Your turn", ""},
       -1,
       StatusIndicator::ask,
       "Filter running, waiting for your choice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(details(c.snapshot), c.details);
    const auto rows = railRows(c.snapshot);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) EXPECT_EQ(rows[i].problem, i == c.problemRow) << i;
    EXPECT_EQ(statusIndicator(c.snapshot), c.indicator);
    EXPECT_EQ(statusLine(c.snapshot), c.status);
  }
  const auto rows = railRows(snapshot(Extension::needsApproval));
  EXPECT_EQ(rows[1].accessibleLabel, "Step 2, Start it, Your turn");
  EXPECT_EQ(rows[0].state, RailState::done);
  EXPECT_EQ(rows[1].state, RailState::current);
  EXPECT_EQ(rows[2].state, RailState::upcoming);
}

std::vector<std::string> buttonTitles(const StepContent& c) {
  std::vector<std::string> out;
  for (const GuideButton& b : c.buttons) out.push_back(b.title + "/" + b.action);
  return out;
}

// The card beside a section names the current step as the guide's header counts it, and never a
// fifth step of four.
TEST(OnboardingCardTest, TheStepLineNamesTheCurrentStep) {
  const std::pair<OnboardingSnapshot, const char*> cases[] = {
      {snapshot(Extension::notInstalled), "Step 1 of 4, Install the filter"},
      {snapshot(SystemUnitState::error("systemd does not answer.")), "Step 1 of 4, Install the filter"},
      {snapshot(Extension::needsApproval), "Step 2 of 4, Start it"},
      {snapshot(Extension::active, true, false), "Step 3 of 4, Allow filtering"},
      {snapshot(Extension::active, true, true, std::nullopt, true), "Step 4 of 4, If Corvane stops"},
      {snapshot(Extension::active, true, true), "Every step done"},
  };
  for (const auto& [state, line] : cases) EXPECT_EQ(cardStepLine(state), line);
}

TEST(OnboardingStepContentTest, EachPhaseGivesItsDrawingWaitingLineAndButtons) {
  struct Case {
    const char* name;
    OnboardingSnapshot snapshot;
    bool demo;
    bool elsewhere;
    StepVariant variant;
    bool problem;
    const char* waiting;
    std::vector<std::string> buttons;
  };
  const Case cases[] = {
      {"checking",
       snapshot(Extension::unknown),
       false,
       false,
       StepVariant::install,
       false,
       "Checking whether the filter is already installed",
       {}},
      {"starting",
       snapshot(Extension::activating),
       false,
       false,
       StepVariant::install,
       false,
       "Waiting for systemd to start the filter",
       {"Check Again/retry"}},
      {"not installed",
       snapshot(Extension::notInstalled),
       false,
       false,
       StepVariant::install,
       false,
       "",
       {"Check Again/retry"}},
      {"failed to start",
       snapshot(SystemUnitState::error("systemd did not start it.")),
       false,
       false,
       StepVariant::install,
       true,
       "",
       {"Try Again/act"}},
      {"a copy elsewhere",
       snapshot(Extension::notInstalled),
       false,
       true,
       StepVariant::elsewhere,
       false,
       "",
       {"Open Installed Corvane/openInstalled"}},
      {"a copy elsewhere in demo mode",
       snapshot(Extension::notInstalled),
       true,
       true,
       StepVariant::install,
       false,
       "",
       {"Check Again/retry"}},
      {"installed, not started",
       snapshot(Extension::needsApproval),
       false,
       false,
       StepVariant::start,
       false,
       "",
       {"Start Filter/act", "Check Again/retry"}},
      {"restart",
       snapshot(Extension::willActivateAfterReboot),
       false,
       false,
       StepVariant::restart,
       false,
       "",
       {"Check Again/retry"}},
      {"turning on",
       snapshot(Extension::active),
       false,
       false,
       StepVariant::allow,
       false,
       "Turning filtering on. Enter your password when this computer asks.",
       {"Check Again/retry"}},
      {"connecting",
       snapshot(Extension::active, true),
       false,
       false,
       StepVariant::allow,
       false,
       "Waiting for the filter to answer.",
       {"Check Again/retry"}},
      {"switch failed",
       snapshot(Extension::active, false, false, "The password dialog was closed."),
       false,
       false,
       StepVariant::allow,
       true,
       "",
       {"Try Again/enableRetry"}},
      {"fail mode",
       snapshot(Extension::active, true, true, std::nullopt, true),
       false,
       false,
       StepVariant::failMode,
       false,
       "",
       {}},
      {"done", snapshot(Extension::active, true, true), false, false, StepVariant::done, false, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StepContent content = stepContent(c.snapshot, c.demo, c.elsewhere);
    EXPECT_EQ(content.variant, c.variant);
    EXPECT_EQ(content.step, c.snapshot.step());
    EXPECT_EQ(content.problem.has_value(), c.problem);
    if (c.problem) {
      EXPECT_EQ(*content.problem, c.snapshot.phase().message);
      EXPECT_TRUE(content.figureCaption.empty()) << "the problem takes the figure's place";
    }
    EXPECT_EQ(content.waiting, c.waiting);
    EXPECT_EQ(buttonTitles(content), c.buttons);
    EXPECT_FALSE(content.title.empty());
  }
}

// Every text the guide can show, in every state, takes this desktop's words.
TEST(OnboardingStepContentTest, NoTextNamesAnotherSystem) {
  std::vector<std::string> texts;
  const OnboardingSnapshot states[] = {snapshot(Extension::unknown),
                                       snapshot(Extension::notInstalled),
                                       snapshot(Extension::activating),
                                       snapshot(SystemUnitState::error("x")),
                                       snapshot(Extension::needsApproval),
                                       snapshot(Extension::willActivateAfterReboot),
                                       snapshot(Extension::active),
                                       snapshot(Extension::active, true),
                                       snapshot(Extension::active, false, false, "x"),
                                       snapshot(Extension::active, true, true, std::nullopt, true),
                                       snapshot(Extension::active, true, true)};
  for (const OnboardingSnapshot& s : states) {
    for (const bool elsewhere : {false, true}) {
      const StepContent c = stepContent(s, false, elsewhere);
      texts.insert(texts.end(), {c.title, c.lead, c.figureCaption, c.figureNote, c.waiting, c.smallPrint});
      texts.insert(texts.end(), c.lines.begin(), c.lines.end());
      for (const GuideButton& b : c.buttons) texts.insert(texts.end(), {b.title, b.tooltip});
    }
    for (const RailRowContent& row : railRows(s)) texts.insert(texts.end(), {row.title, row.detail});
    texts.push_back(statusLine(s));
  }
  for (const auto* cards : {&failModeCards(), &interfaceModeCards()}) {
    for (const ChoiceCard& card : *cards) texts.insert(texts.end(), {card.title, card.description, card.caveat});
  }
  for (const auto& [key, value] : OnboardingViewModel::texts().toStdMap())
    texts.push_back(value.toString().toStdString());
  ASSERT_GT(texts.size(), 100u);
  for (const std::string& text : texts) EXPECT_FALSE(testing::namesAnotherSystem(text)) << text;
}

struct Recorder {
  std::vector<std::string> calls;
  OnboardingViewModel::Actions actions() {
    return {[this] { calls.push_back("activate"); },
            [this] { calls.push_back("recheck"); },
            [this] { calls.push_back("enable"); },
            [this](const std::string& mode) { calls.push_back("failMode " + mode); },
            [this](const std::string& mode) { calls.push_back("mode " + mode); },
            [this] { calls.push_back("openInstalled"); },
            [this] { calls.push_back("finish"); }};
  }
};

TEST(OnboardingViewModelTest, ActionsReachTheApplicationExceptInDemoMode) {
  for (const bool demo : {false, true}) {
    SCOPED_TRACE(demo);
    Recorder recorder;
    OnboardingCoordinator coordinator;
    OnboardingViewModel model(&coordinator, recorder.actions());
    model.setDemo(demo);
    model.setSnapshot(snapshot(Extension::needsApproval));
    model.pressDefault();
    model.retry();
    model.enableRetry();
    model.openInstalled();
    model.finish();
    const std::vector<std::string> live{"activate", "recheck", "enable", "openInstalled", "finish"};
    EXPECT_EQ(recorder.calls, demo ? std::vector<std::string>{"finish"} : live);
    EXPECT_EQ(coordinator.requestedFilterEnable(), !demo);
    coordinator.setPresented(true);
    model.skipForNow();
    EXPECT_FALSE(coordinator.isPresented());
    EXPECT_TRUE(coordinator.skippedThisSession());
  }
}

TEST(OnboardingViewModelTest, TheFailModeIsSentOnlyOnContinueAndForgottenWhenTheStepIsLeft) {
  Recorder recorder;
  OnboardingCoordinator coordinator;
  OnboardingViewModel model(&coordinator, recorder.actions());
  model.setSnapshot(snapshot(Extension::active, true, true, std::nullopt, true));
  EXPECT_FALSE(model.continueEnabled());
  model.pressDefault();  // Return before a choice
  EXPECT_TRUE(recorder.calls.empty());
  model.selectFailMode("keepOpen");
  model.selectFailMode("block");
  model.selectFailMode("everything");  // not a fail mode: ignored
  EXPECT_EQ(model.failModeSelection(), "block");
  EXPECT_TRUE(recorder.calls.empty()) << "nothing reaches the filter before Continue";
  model.pressDefault();
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"failMode block"});

  model.setSnapshot(snapshot(Extension::active, true, true));
  EXPECT_EQ(model.failModeSelection(), "");
  model.setSnapshot(snapshot(Extension::active, true, true, std::nullopt, true));
  EXPECT_FALSE(model.continueEnabled()) << "coming back starts with nothing chosen";

  model.setDemo(true);
  EXPECT_TRUE(model.continueEnabled());
  model.confirmFailMode();
  EXPECT_EQ(recorder.calls.size(), 1u) << "demo mode sends nothing";
}

TEST(OnboardingViewModelTest, TheModeIsStoredOnEachClickAndReturnFinishesOnTheLastStep) {
  Recorder recorder;
  OnboardingCoordinator coordinator;
  OnboardingViewModel model(&coordinator, recorder.actions());
  model.setStoredMode("");
  EXPECT_EQ(model.mode(), "simple");
  model.setSnapshot(snapshot(Extension::active, true, true));
  QSignalSpy modes(&model, &OnboardingViewModel::modeChanged);
  model.selectMode("geek");
  EXPECT_EQ(model.mode(), "geek");
  EXPECT_EQ(modes.count(), 1);
  model.pressDefault();
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"mode geek", "finish"}));
  EXPECT_FALSE(model.skipVisible());
}

TEST(OnboardingViewModelTest, EachStateKindAndVariantHasItsNamedValue) {
  using M = OnboardingViewModel;
  EXPECT_EQ(M::markFor(RailState::done), M::RailDone);
  EXPECT_EQ(M::markFor(RailState::current), M::RailCurrent);
  EXPECT_EQ(M::markFor(RailState::upcoming), M::RailUpcoming);

  EXPECT_EQ(M::indicatorFor(StatusIndicator::spinner), M::SpinnerIndicator);
  EXPECT_EQ(M::indicatorFor(StatusIndicator::allow), M::AllowIndicator);
  EXPECT_EQ(M::indicatorFor(StatusIndicator::deny), M::DenyIndicator);
  EXPECT_EQ(M::indicatorFor(StatusIndicator::ask), M::AskIndicator);

  struct Variant {
    StepVariant variant;
    M::StepView view;
  };
  const Variant variants[] = {
      {StepVariant::install, M::InstallView}, {StepVariant::elsewhere, M::InstallView},
      {StepVariant::start, M::ApproveView},   {StepVariant::restart, M::ApproveView},
      {StepVariant::allow, M::AllowView},     {StepVariant::failMode, M::FailModeView},
      {StepVariant::done, M::DoneView},
  };
  for (const Variant& v : variants) EXPECT_EQ(M::viewFor(v.variant), v.view) << static_cast<int>(v.variant);

  struct Kind {
    ButtonKind kind;
    M::ButtonStyle style;
    bool wide;
  };
  const Kind kinds[] = {
      {ButtonKind::primary, M::PrimaryButton, true},
      {ButtonKind::wide, M::WideButton, true},
      {ButtonKind::normal, M::NormalButton, false},
      {ButtonKind::link, M::LinkButton, false},
  };
  for (const Kind& k : kinds) {
    EXPECT_EQ(M::styleFor(k.kind), k.style) << static_cast<int>(k.kind);
    EXPECT_EQ(M::isWide(k.kind), k.wide) << static_cast<int>(k.kind);
  }
}

TEST(OnboardingViewModelTest, TheStatusMarkTheRailAndTheStepFollowTheSnapshot) {
  Recorder recorder;
  OnboardingCoordinator coordinator;
  OnboardingViewModel model(&coordinator, recorder.actions());
  struct Case {
    const char* name;
    OnboardingSnapshot snapshot;
    OnboardingViewModel::Indicator indicator;
    int verdict;
  };
  const Case cases[] = {
      {"protected", snapshot(Extension::active, true, true), OnboardingViewModel::AllowIndicator, VerdictStyle::Allow},
      {"checking", snapshot(Extension::unknown), OnboardingViewModel::SpinnerIndicator, VerdictStyle::Ask},
      {"not installed", snapshot(Extension::notInstalled), OnboardingViewModel::AskIndicator, VerdictStyle::Ask},
      {"service error", snapshot(SystemUnitState::error("systemd did not start it.")),
       OnboardingViewModel::DenyIndicator, VerdictStyle::Deny},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.setSnapshot(c.snapshot);
    EXPECT_EQ(model.indicator(), c.indicator);
    EXPECT_EQ(model.statusVerdict(), c.verdict);
    const QVariantMap content = model.content();
    const StepContent expected = stepContent(c.snapshot, false, false);
    EXPECT_EQ(content.value("view").toInt(), OnboardingViewModel::viewFor(expected.variant));
    EXPECT_EQ(content.value("drawsDialog").toBool(), expected.variant == StepVariant::start);
    const QVariantList rail = model.railRows();
    const std::vector<RailRowContent> rows = railRows(c.snapshot);
    ASSERT_EQ(rail.size(), static_cast<qsizetype>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rail[static_cast<qsizetype>(i)].toMap().value("railState").toInt(),
                OnboardingViewModel::markFor(rows[i].state))
          << i;
    }
  }
  model.setSnapshot(snapshot(Extension::needsApproval));
  EXPECT_TRUE(model.content().value("drawsDialog").toBool()) << "starting the service asks for a password";
  for (const QVariant& button : model.content().value("buttons").toList()) {
    const QVariantMap b = button.toMap();
    const bool wide = b.value("kind") == "primary" || b.value("kind") == "wide";
    EXPECT_EQ(b.value("wide").toBool(), wide) << b.value("title").toString().toStdString();
  }
}

TEST(OnboardingViewModelTest, GeekModeIsTheModeChosen) {
  Recorder recorder;
  OnboardingCoordinator coordinator;
  OnboardingViewModel model(&coordinator, recorder.actions());
  EXPECT_FALSE(model.geekMode());
  model.selectMode("geek");
  EXPECT_TRUE(model.geekMode());
  model.selectMode("simple");
  EXPECT_FALSE(model.geekMode());
  model.setStoredMode("anything else");
  EXPECT_FALSE(model.geekMode());
}

TEST(OnboardingRail, TheStepNumberReadsOnItsMarker) {
  struct Case {
    RailState state;
    bool problem;
    Tone number;
  } const cases[] = {{RailState::current, false, Tone::DarkInk},
                     {RailState::current, true, Tone::White},
                     {RailState::upcoming, false, Tone::Secondary}};
  for (const Case& c : cases) {
    RailRowContent row;
    row.state = c.state;
    row.problem = c.problem;
    EXPECT_EQ(railNumberTone(row), c.number) << static_cast<int>(c.state) << c.problem;
  }
}

TEST(OnboardingRail, EachRowsMarkerAndTitleTakeTheToneOfItsState) {
  struct Case {
    RailState state;
    bool problem;
    Tone marker;
    Tone title;
  };
  const Case cases[] = {{RailState::done, false, Tone::Accent, Tone::Primary},
                        {RailState::current, false, Tone::AmberMark, Tone::Primary},
                        {RailState::current, true, Tone::Red, Tone::Primary},
                        {RailState::upcoming, false, Tone::Clear, Tone::Secondary}};
  for (const Case& c : cases) {
    RailRowContent row;
    row.state = c.state;
    row.problem = c.problem;
    EXPECT_EQ(railMarkerTone(row), c.marker) << static_cast<int>(c.state) << c.problem;
    EXPECT_EQ(railTitleTone(row), c.title) << static_cast<int>(c.state);
  }
}

}  // namespace
}  // namespace corvane
