// The screens the screenshot command shows of the Rules tab, staged as it stages them: the tab a
// user opens reads no refusal, and the refused list is a screen of its own that says it; the pause
// editor's countdown is read whole at the window's designed width.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <algorithm>
#include <string>

#include "ViewHarness.hpp"
#include "corvane/app/inspector/rules/InspectorPauseScreens.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

struct Case {
  const char* screen;
  bool refused;
};

class InspectorPauseScreens : public ::testing::TestWithParam<Case> {};

TEST_P(InspectorPauseScreens, OnlyTheRefusedScreenSaysTheFilterRefused) {
  ScreenRegistry registry;
  registerInspectorPauseScreens(registry, nullptr);
  const std::optional<Screen> screen = ViewHarness::screenNamed(registry, GetParam().screen);
  ASSERT_TRUE(screen.has_value()) << GetParam().screen;
  ViewHarness view;
  ASSERT_TRUE(view.show(*screen));
  QQuickItem* error = view.find<QQuickItem>("applyError");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->isVisible(), GetParam().refused) << error->property("text").toString().toStdString();
  if (GetParam().refused) {
    EXPECT_EQ(error->property("text").toString(), "The rules were not applied. The filter refused the change.");
  }
  EXPECT_NE(view.find<QQuickItem>("ruleTitle0"), nullptr) << "the list of rules is shown";
}

INSTANTIATE_TEST_SUITE_P(Screens, InspectorPauseScreens,
                         ::testing::Values(Case{"inspector-rules-light", false}, Case{"inspector-rules-dark", false},
                                           Case{"inspector-rules-refused-light", true},
                                           Case{"inspector-rules-refused-dark", true}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.screen;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(InspectorPauseEditorScreens, TheCountdownIsReadWholeBesideTheTitle) {
  for (const char* name : {"inspector-pause-request-light", "inspector-pause-response-dark"}) {
    ScreenRegistry registry;
    registerInspectorPauseScreens(registry, nullptr);
    const std::optional<Screen> screen = ViewHarness::screenNamed(registry, name);
    ASSERT_TRUE(screen.has_value()) << name;
    ViewHarness view;
    ASSERT_TRUE(view.show(*screen));
    QQuickItem* countdown = view.find<QQuickItem>("countdownText");
    ASSERT_NE(countdown, nullptr) << name;
    const QString text = countdown->property("text").toString();
    EXPECT_TRUE(text.contains(QStringLiteral("Times out in"))) << text.toStdString();
    EXPECT_FALSE(countdown->property("truncated").toBool()) << name << ": " << text.toStdString();
    EXPECT_GT(countdown->width(), 0);
    EXPECT_FALSE(view.find<QQuickItem>("pauseTitle")->property("truncated").toBool()) << name;
  }
}

}  // namespace
}  // namespace corvane
