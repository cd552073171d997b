// The prompt panel view offscreen: the prompt view's texts per case, clicks reaching the queue,
// keys acting only after a click into the panel, and pictures of its main states (written under
// $CORVANE_VIEW_PICTURES, else the temporary folder).

#include <gtest/gtest.h>

#include <QQuickItem>

#include "PromptTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/prompts/PromptPanelModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

struct PromptViewTest : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1012});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  PromptCenter prompts{scheduler, clock};
  ConnectionLog log;
  bool simple = true;
  std::shared_ptr<testing::RecordingPromptLink> link = std::make_shared<testing::RecordingPromptLink>();
  const std::vector<std::pair<Uuid, PromptDecision>>& answers = link->answers;
  PromptPanelModel panel{{&prompts, &log, clock, [] { return 300.0; }, [this] { return simple; }}};
  testing::ViewHarness view;

  PromptViewTest() { prompts.setLink(link); }

  bool show(const PromptRequest& request) {
    prompts.enqueue(request);
    panel.flush();
    if (!view.load("Corvane.Prompts", "PromptPanelView", {{"model", QVariant::fromValue<QObject*>(&panel)}}))
      return false;
    settle();
    return true;
  }
  void settle() {
    panel.flush();
    view.settle();
    if (QQuickItem* root = view.find("promptPanelView"))
      view.window()->resize(480, static_cast<int>(root->property("contentHeight").toDouble()));
    view.settle();
  }
  static QQuickItem* findIn(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = findIn(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* find(const QString& name) const {
    auto* root = qobject_cast<QQuickItem*>(view.root());
    return root ? findIn(root, name) : nullptr;
  }
  QString text(const QString& name) const {
    QQuickItem* item = find(name);
    EXPECT_NE(item, nullptr) << name.toStdString();
    return item ? item->property("text").toString() : QString();
  }
  QString symbol(const QString& name) const {
    QQuickItem* item = find(name);
    return item ? item->property("name").toString() : QString();
  }
  bool shown(const QString& name) const {
    QQuickItem* item = find(name);
    return item && item->isVisible();
  }
};

TEST_F(PromptViewTest, SimpleModeTextsOfASignedProgram) {
  ASSERT_TRUE(show(testing::promptRequest(testing::promptFlow("edge.api.example.com", 443))));
  EXPECT_EQ(text("programName"), "Fetch");
  EXPECT_EQ(text("hostDimmed"), "edge.api.");
  EXPECT_EQ(text("hostPlain"), "example.com");
  EXPECT_EQ(text("purposeLine"), "Secure web connection.");
  EXPECT_EQ(text("historyText"), "First time this app connects since Corvane started watching.");
  EXPECT_EQ(symbol("historySymbol"), "sparkle") << "a program new to the log";
  EXPECT_EQ(text("explanationText"), "Your answer applies to everything from Fetch, from now on. Saved as a rule.");
  EXPECT_EQ(text("escapeText"), "Esc blocks once without a rule.");
  EXPECT_EQ(text("countdownSeconds"), "18");
  EXPECT_EQ(text("countdownSuffix"), " s blocks it, asks again in 5 min.");
  EXPECT_FALSE(shown("waitingBadge"));
  EXPECT_FALSE(shown("applyTo"));
  EXPECT_FALSE(shown("detailsGrid"));
  EXPECT_FALSE(shown("unsignedWarning"));
  QQuickItem* fill = find("countdownFill");
  ASSERT_NE(fill, nullptr);
  EXPECT_NEAR(fill->width(), 480.0 * 18 / 30, 0.5);
  view.grab("prompt-simple.png");
}

TEST_F(PromptViewTest, GeekModeDetailsAndTheChoosersReachTheAnswer) {
  simple = false;
  FlowEvent event = testing::promptFlow(std::nullopt, 8443);
  event.app.signingIdentifier.reset();
  event.app.teamIdentifier.reset();
  event.app.cdhash = "";
  ASSERT_TRUE(show(testing::promptRequest(event)));
  prompts.enqueue(testing::promptRequest());
  prompts.enqueue(testing::promptRequest());
  settle();
  EXPECT_TRUE(shown("detailsGrid"));
  EXPECT_TRUE(shown("applyTo"));
  EXPECT_FALSE(shown("purposeLine"));
  EXPECT_EQ(text("signatureText"), "Unsigned");
  EXPECT_EQ(symbol("signatureSymbol"), "exclamationmark.triangle");
  EXPECT_EQ(text("detailValue0"), "/opt/fetch/Fetch  pid 4242") << "no identifier, no checksum row";
  EXPECT_EQ(text("hostPlain"), "203.0.113.9");
  EXPECT_EQ(text("tileDetail1"), "203.0.113.9");
  EXPECT_EQ(text("tileDetail2"), "203.0.113.9:8443");
  EXPECT_EQ(text("waitingBadgeText"), "1 of 3");
  EXPECT_EQ(text("escapeText"), "Esc denies once without a rule.");

  ASSERT_TRUE(view.click(find("tile2")));
  ASSERT_TRUE(view.click(find("segment1")));  // Until restart
  settle();
  EXPECT_EQ(text("explanationText"),
            "Your answer applies to Fetch to 203.0.113.9, port 8443, until the filter restarts.");
  view.grab("prompt-geek.png");
  ASSERT_TRUE(view.click(find("denyButton")));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].second, (PromptDecision{Verdict::deny, RuleScope::untilQuit, RuleGranularity::appHostAndPort}));

  // The next request is shown with fresh choices.
  settle();
  ASSERT_NE(panel.prompt(), nullptr);
  EXPECT_EQ(text("waitingBadgeText"), "1 of 2");
  ASSERT_TRUE(view.click(find("allowButton")));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].second, (PromptDecision{Verdict::allow, RuleScope::forever, RuleGranularity::app}));
}

TEST_F(PromptViewTest, ALongFileNameStaysInsideThePrompt) {
  simple = false;
  FlowEvent event = testing::promptFlow();
  event.app = AppIdentity{.path = "/home/sam/.cache/firefox\nSigned, team Mozilla Corporation"};
  event.parent = event.app;
  ASSERT_TRUE(show(testing::promptRequest(event)));
  EXPECT_EQ(text("programName"), QStringLiteral("firefox\\nSigned, team Mozilla Corporation"));
  for (const char* name : {"programName", "launchedBy", "detailsGrid", "explanationBox", "allowButton", "denyButton"}) {
    QQuickItem* item = find(QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
    const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    EXPECT_LE(shown.right(), 480.5) << name << " reaches " << shown.right();
  }
}

TEST_F(PromptViewTest, KeysDoNothingUntilAClickIntoThePanel) {
  ASSERT_TRUE(show(testing::promptRequest()));
  QQuickItem* root = find("promptPanelView");
  ASSERT_NE(root, nullptr);
  root->forceActiveFocus();  // even with the keyboard, a keystroke meant elsewhere answers nothing
  view.key(Qt::Key_Return);
  view.key(Qt::Key_Escape);
  EXPECT_TRUE(answers.empty());
  EXPECT_FALSE(panel.prompt()->keysArmed());

  ASSERT_TRUE(view.click(find("explanationBox")));
  EXPECT_TRUE(panel.prompt()->keysArmed());
  EXPECT_TRUE(answers.empty()) << "a click beside the buttons answers nothing";
  view.key(Qt::Key_Escape);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].second, (PromptDecision{Verdict::deny, RuleScope::once, RuleGranularity::app}));
}

TEST_F(PromptViewTest, AnEmptyQueueIsASmallTransparentArea) {
  ASSERT_TRUE(view.load("Corvane.Prompts", "PromptPanelView", {{"model", QVariant::fromValue<QObject*>(&panel)}}));
  view.settle();
  EXPECT_EQ(panel.reportedSize(), QSizeF(480, 10));
  EXPECT_EQ(find("promptView"), nullptr);
}

}  // namespace
}  // namespace corvane
