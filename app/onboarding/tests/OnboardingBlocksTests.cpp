#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>

#include "ViewHarness.hpp"
#include "corvane/app/onboarding/OnboardingStep.hpp"
#include "corvane/app/onboarding/OnboardingTexts.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

TEST(OnboardingStepTest, RawValuesCaptionsAndOrder) {
  struct Case {
    int raw;
    std::optional<OnboardingStep> step;
    const char* caption;
  };
  const Case cases[] = {
      {-1, std::nullopt, ""},
      {0, OnboardingStep::install, "Step 1 of 4"},
      {1, OnboardingStep::approve, "Step 2 of 4"},
      {2, OnboardingStep::allow, "Step 3 of 4"},
      {3, OnboardingStep::failMode, "Step 4 of 4"},
      {4, OnboardingStep::done, "Step 5 of 4"},
      {5, std::nullopt, ""},
  };
  OnboardingTexts texts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(onboardingStepFrom(c.raw), c.step);
    EXPECT_EQ(texts.stepCaption(c.raw).toStdString(), c.caption);
  }
  for (std::size_t i = 0; i < allOnboardingSteps.size(); ++i) {
    EXPECT_EQ(rawValue(allOnboardingSteps[i]), static_cast<int>(i));
    if (i > 0) {
      EXPECT_LT(allOnboardingSteps[i - 1], allOnboardingSteps[i]);
    }
  }
}

TEST(OnboardingBlocksViewTest, StepHeaderShowsItsPlaceTitleAndLead) {
  ViewHarness view;
  ASSERT_TRUE(view.loadData(R"(
import QtQuick
import Corvane.Onboarding
Item {
    width: 900
    height: 300
    StepHeader {
        objectName: "header"
        width: parent.width
        step: 3
        title: "Choose what happens if Corvane stops"
        lead: "Corvane asks you about apps it has not seen before. If the Corvane app is not running, nobody can answer, so choose what the filter does until Corvane is back."
    }
}
)"));
  const auto* caption = view.find<QQuickItem>("stepCaption");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->findChild<QObject*>("capLabelText")->property("text").toString(), "STEP 4 OF 4");
  EXPECT_EQ(view.property("stepTitle", "text").toString(), "Choose what happens if Corvane stops");
  // The lead keeps a readable measure however wide the stage is, and wraps inside it.
  auto* lead = view.find<QQuickItem>("stepLead");
  ASSERT_NE(lead, nullptr);
  EXPECT_LE(lead->width(), 520);
  EXPECT_GT(lead->property("lineCount").toInt(), 1);
}

TEST(OnboardingBlocksViewTest, FigureFramesInItsEdgeOrTheHairline) {
  ViewHarness view;
  ASSERT_TRUE(view.loadData(R"(
import QtQuick
import Corvane.Kit
import Corvane.Onboarding
Column {
    width: 600
    height: 400
    property color hairline: Colors.brandHairline
    property color amber: Colors.brandAmber
    Figure {
        objectName: "plain"
        width: parent.width
        caption: "One click"
        NumberedLine { objectName: "first"; number: 1; text: "Install the package." }
        NumberedLine { number: 2; text: "Open Corvane again from the applications menu; the guide continues where it stopped." }
    }
    Figure {
        objectName: "edged"
        width: parent.width
        caption: "Where to click"
        edge: Colors.brandAmber
        WaitingLine { objectName: "waiting"; text: "Checking whether the filter is already installed" }
    }
}
)"));
  const QColor hairline = view.root()->property("hairline").value<QColor>();
  const QColor amber = view.root()->property("amber").value<QColor>();
  ASSERT_NE(hairline, amber);
  EXPECT_EQ(view.property("plain", "frameColor").value<QColor>(), hairline);
  EXPECT_EQ(view.property("edged", "frameColor").value<QColor>(), amber);

  auto* plain = view.find<QQuickItem>("plain");
  auto* first = view.find<QQuickItem>("first");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(first, nullptr);
  // The content sits inside the frame, under the caption, and the figure grows with it.
  EXPECT_GE(first->mapToItem(plain, QPointF(0, 0)).y(), 14 + 9);
  EXPECT_GE(plain->height(), first->mapToItem(plain, QPointF(0, first->height())).y() + 14);
  EXPECT_EQ(first->findChild<QObject*>("lineNumber")->property("text").toString(), "1");
  EXPECT_TRUE(view.find<QQuickItem>("waiting")->findChild<QObject*>("waitingSpinner")->property("running").toBool());
  view.grab("onboarding-blocks-figures.png");
}

TEST(OnboardingBlocksViewTest, ProblemFigureShowsTheAdviceItIsGivenAndNoneWithout) {
  for (const char* advice : {"Install the Corvane package again.", ""}) {
    SCOPED_TRACE(advice);
    ViewHarness view;
    ASSERT_TRUE(
        view.loadData(R"(
import QtQuick
import Corvane.Onboarding
Item {
    width: 600
    height: 300
    required property string message
    required property string advice
    ProblemFigure { objectName: "problem"; width: parent.width; message: parent.message; advice: parent.advice }
}
)",
                      {{"message", QStringLiteral("The filter's service quillot.corvane.filter is not installed.")},
                       {"advice", QString::fromUtf8(advice)}}));
    EXPECT_EQ(view.property("problemMessage", "text").toString(),
              "The filter's service quillot.corvane.filter is not installed.");
    EXPECT_EQ(view.property("problemTitle", "text").toString(), "The system reported a problem");
    EXPECT_EQ(view.property("problemAdvice", "visible").toBool(), *advice != 0);
    EXPECT_EQ(view.property("problemAdvice", "text").toString(), QString::fromUtf8(advice));
  }
}

}  // namespace
}  // namespace corvane
