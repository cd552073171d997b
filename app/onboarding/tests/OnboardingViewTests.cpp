// The guide's window offscreen in each step: what it shows, what its buttons do, and a picture of
// each state in light and dark.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <algorithm>
#include <cmath>

#include "ViewHarness.hpp"
#include "corvane/app/onboarding/OnboardingViewModel.hpp"
#include "corvane/platform/SystemUnitServices.hpp"

namespace corvane {
namespace {

using Extension = SystemUnitState::Case;
using testing::ViewHarness;

OnboardingSnapshot snapshot(SystemUnitState state, bool enabled = false, bool connected = false,
                            std::optional<std::string> error = std::nullopt, bool needsFailMode = false) {
  return {std::move(state), enabled, connected, std::move(error), needsFailMode};
}

struct Guide {
  std::vector<std::string> calls;
  OnboardingCoordinator coordinator;
  OnboardingViewModel model{
      &coordinator,
      {[this] { calls.push_back("activate"); }, [this] { calls.push_back("recheck"); },
       [this] { calls.push_back("enable"); }, [this](const std::string& m) { calls.push_back("failMode " + m); },
       [this](const std::string& m) { calls.push_back("mode " + m); }, [this] { calls.push_back("openInstalled"); },
       [this] { calls.push_back("finish"); }}};
  ViewHarness view;

  explicit Guide(const OnboardingSnapshot& s, bool dark = false) : view(AppearanceValues{.dark = dark}) {
    model.setSnapshot(s);
    EXPECT_TRUE(view.load("Corvane.Onboarding", "OnboardingView", {{"model", QVariant::fromValue(&model)}}));
    resize(1080, 700);
  }
  void resize(int width, int height) {
    view.window()->resize(width, height);
    view.root()->setProperty("width", width);
    view.root()->setProperty("height", height);
    view.settle();
  }
  QString text(const char* name) { return view.property(name, "text").toString(); }
  bool shown(const char* name) {
    auto* item = view.find<QQuickItem>(name);
    return item && item->isVisible();
  }
};

// WCAG's contrast ratio of `text` drawn over the opaque `background`.
double contrast(QColor text, QColor background) {
  const auto channel = [](double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  const auto luminance = [&](double r, double g, double b) {
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  };
  const double a = text.alphaF();
  const double over =
      luminance(text.redF() * a + background.redF() * (1 - a), text.greenF() * a + background.greenF() * (1 - a),
                text.blueF() * a + background.blueF() * (1 - a));
  const double under = luminance(background.redF(), background.greenF(), background.blueF());
  return (std::max(over, under) + 0.05) / (std::min(over, under) + 0.05);
}

// The texts of `item` and below, leaving out the skip link (the kit's link button, in the accent).
void collectTexts(QQuickItem* item, QList<QQuickItem*>& found) {
  if (!item || !item->isVisible() || item->objectName() == "skipButton") return;
  if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) found.push_back(item);
  for (QQuickItem* child : item->childItems()) collectTexts(child, found);
}

// Every text drawn straight on the rail (its caption, the steps' titles and details, the status
// and the brand lines) stays legible on it in both appearances, upcoming steps included.
TEST(OnboardingViewTest, TheRailsTextsStayLegibleOnTheRail) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Guide guide(snapshot(Extension::needsApproval), dark);
    auto* rail = guide.view.find<QQuickItem>("onboardingRail");
    ASSERT_NE(rail, nullptr);
    const QColor background = rail->property("color").value<QColor>();
    QList<QQuickItem*> texts;
    collectTexts(rail, texts);
    int checked = 0;
    for (QQuickItem* text : texts) {
      // The step numbers sit on their own markers.
      if (text->parentItem() && text->parentItem()->objectName() == "railMarker") continue;
      ++checked;
      EXPECT_GE(contrast(text->property("color").value<QColor>(), background), 4.5)
          << text->property("text").toString().toStdString();
    }
    EXPECT_GE(checked, 12) << "the caption, five titles, their details, the status and the brand";
  }
}

TEST(OnboardingViewTest, EachStepShowsItsViewAndThePictureIsTaken) {
  struct Case {
    const char* name;
    OnboardingSnapshot snapshot;
    const char* stepView;
    const char* title;
    const char* status;
  };
  const Case cases[] = {
      {"install", snapshot(Extension::notInstalled), "installStep", "Install the filter", "Filter not installed"},
      {"checking", snapshot(Extension::unknown), "installStep", "Install the filter", "Checking the current state"},
      {"failed",
       snapshot(SystemUnitState::error("systemd did not start the filter's service "
                                       "quillot.corvane.filter.service: Unit is masked.")),
       "installStep", "Install the filter", "The system reported a problem"},
      {"failed-cancelled",
       snapshot(SystemUnitState::error("The password dialog was closed, so the filter's service was not started.",
                                       UnitRequestError::passwordDeclined)),
       "installStep", "Install the filter", "The system reported a problem"},
      {"approve", snapshot(Extension::needsApproval), "approveStep", "Start Corvane's filter",
       "Filter installed, not started"},
      {"restart", snapshot(Extension::willActivateAfterReboot), "approveStep", "Restart to start the filter",
       "Restart needed to start the filter"},
      {"allow", snapshot(Extension::active), "allowStep", "Allow Corvane to filter",
       "Filter running, turning filtering on"},
      {"allow-failed",
       snapshot(Extension::active, false, false, "The password dialog was closed, so protection was not switched."),
       "allowStep", "Allow Corvane to filter", "The system reported a problem"},
      {"failmode", snapshot(Extension::active, true, true, std::nullopt, true), "failModeStep",
       "Choose what happens if Corvane stops", "Filter running, waiting for your choice"},
      {"done", snapshot(Extension::active, true, true), "doneStep", nullptr, "Protected"},
  };
  for (const Case& c : cases) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
      Guide guide(c.snapshot, dark);
      EXPECT_TRUE(guide.shown(c.stepView));
      EXPECT_EQ(guide.view.find<QQuickItem>("stepLoader")->parentItem()->opacity(), 1.0)
          << "the first step is there at once";
      if (c.title) {
        EXPECT_EQ(guide.text("stepTitle"), c.title);
      }
      EXPECT_EQ(guide.text("statusLine"), c.status);
      EXPECT_EQ(guide.shown("skipButton"), !c.snapshot.isComplete());
      // Advice only for a failure whose code has some.
      EXPECT_EQ(guide.shown("problemAdvice"), std::string_view(c.name) == "failed-cancelled");
      guide.view.grab(QStringLiteral("onboarding-%1-%2.png").arg(c.name, dark ? "dark" : "light"));
    }
  }
}

TEST(OnboardingViewTest, ButtonsCallTheirActions) {
  {
    Guide guide(snapshot(Extension::needsApproval));
    ASSERT_TRUE(guide.view.click("button-act"));
    ASSERT_TRUE(guide.view.click("button-retry"));
    EXPECT_EQ(guide.calls, (std::vector<std::string>{"activate", "recheck"}));
    EXPECT_TRUE(guide.shown("settingsMiniature"));
  }
  {
    Guide guide(snapshot(Extension::active, false, false, "Switching protection did not work."));
    EXPECT_TRUE(guide.shown("stepProblem"));
    EXPECT_FALSE(guide.shown("alertDrawing"));
    ASSERT_TRUE(guide.view.click("button-enableRetry"));
    EXPECT_EQ(guide.calls, std::vector<std::string>{"enable"});
    EXPECT_TRUE(guide.coordinator.requestedFilterEnable());
    guide.coordinator.setPresented(true);
    ASSERT_TRUE(guide.view.click("skipButton"));
    EXPECT_FALSE(guide.coordinator.isPresented());
  }
}

TEST(OnboardingViewTest, FailModeCardsThenContinueThenTheDoneStep) {
  Guide guide(snapshot(Extension::active, true, true, std::nullopt, true));
  EXPECT_FALSE(guide.view.property("continueButton", "enabled").toBool());
  guide.view.key(Qt::Key_Return);
  EXPECT_TRUE(guide.calls.empty());
  ASSERT_TRUE(guide.view.click("failModeCard-keepOpen"));
  ASSERT_TRUE(guide.view.click("failModeCard-block"));
  EXPECT_TRUE(guide.calls.empty());
  EXPECT_TRUE(guide.view.property("continueButton", "enabled").toBool());
  ASSERT_TRUE(guide.view.click("continueButton"));
  EXPECT_EQ(guide.calls, std::vector<std::string>{"failMode block"});

  guide.model.setSnapshot(snapshot(Extension::active, true, true));
  guide.view.settle();
  EXPECT_TRUE(guide.shown("doneStep"));
  EXPECT_TRUE(guide.view.property("modeCard-simple", "selected").toBool());
  ASSERT_TRUE(guide.view.click("modeCard-geek"));
  EXPECT_TRUE(guide.view.property("modeCard-geek", "selected").toBool());
  ASSERT_TRUE(guide.view.click("openCorvaneButton"));
  EXPECT_EQ(guide.calls, (std::vector<std::string>{"failMode block", "mode geek", "finish"}));
}

TEST(OnboardingViewTest, ANarrowWindowWrapsTheDrawingInsteadOfCuttingIt) {
  Guide guide(snapshot(Extension::active));
  guide.resize(780, 500);
  auto* drawing = guide.view.find<QQuickItem>("alertDrawing");
  ASSERT_NE(drawing, nullptr);
  EXPECT_LE(drawing->width(), 330);
  auto* message = drawing->findChild<QQuickItem*>("dialogMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_GT(message->property("lineCount").toInt(), 1);
  EXPECT_FALSE(message->property("truncated").toBool());
  // The waiting line and the button wrap inside the stage rather than running past its edge.
  auto* stage = guide.view.find<QQuickItem>("onboardingStage");
  auto* button = guide.view.find<QQuickItem>("button-retry");
  ASSERT_NE(stage, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_LE(button->mapToItem(stage, QPointF(button->width(), 0)).x(), stage->width());
  guide.view.grab("onboarding-allow-narrow.png");
}

}  // namespace
}  // namespace corvane
