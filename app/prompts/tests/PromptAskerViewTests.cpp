// Prompts of other users' programs: the queue puts the viewer's own before another user's backlog
// (never displacing the one in front), and the prompt view says whose program asks when it is not
// the viewer's own.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "PromptTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/prompts/PromptPanelModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

constexpr std::uint32_t viewer = 1000;

PromptRequest askedBy(std::optional<std::uint32_t> uid, std::optional<std::string> name = std::nullopt) {
  PromptRequest request = testing::promptRequest();
  request.uid = uid;
  request.userName = std::move(name);
  return request;
}

struct PromptAskerTest : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1012});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  PromptCenter prompts{scheduler, clock};
  ConnectionLog log;
  PromptPanelModel panel{{&prompts, &log, clock, [] { return 300.0; }, [] { return true; }}};
  testing::ViewHarness view;

  PromptAskerTest() { prompts.setViewer(viewer); }

  bool show() {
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
  QQuickItem* find(const QString& name) const { return view.find(name); }
  bool shown(const QString& name) const {
    QQuickItem* item = find(name);
    return item && item->isVisible();
  }
};

TEST_F(PromptAskerTest, TheViewersOwnPromptGoesBeforeAnotherUsersBacklogButNotBeforeTheFront) {
  const PromptRequest first = askedBy(2001), second = askedBy(2001), root = askedBy(0), own = askedBy(viewer);
  for (const PromptRequest& request : {first, second, root, own}) prompts.enqueue(request);
  std::vector<Uuid> order;
  for (const PromptRequest& request : prompts.pending()) order.push_back(request.id);
  EXPECT_EQ(order, (std::vector<Uuid>{first.id, own.id, root.id, second.id}));
}

TEST_F(PromptAskerTest, APromptOfAnotherUsersProgramSaysWhoseItIs) {
  prompts.enqueue(askedBy(2001, "alex"));
  ASSERT_TRUE(show());
  ASSERT_NE(panel.prompt(), nullptr);
  EXPECT_TRUE(panel.prompt()->showsAsker());
  EXPECT_TRUE(shown("askerLine"));
  QQuickItem* text = find("askerText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->property("text").toString(), "Another user's program: alex (uid 2001)");
  view.grab("prompt-other-user.png");
}

TEST_F(PromptAskerTest, APromptOfTheViewersOwnProgramSaysNothingOfUsers) {
  for (const std::optional<std::uint32_t> uid :
       {std::optional<std::uint32_t>(viewer), std::optional<std::uint32_t>()}) {
    PromptCenter own{scheduler, clock};
    own.setViewer(viewer);
    own.enqueue(askedBy(uid, "sam"));
    PromptPanelModel model{{&own, &log, clock, [] { return 300.0; }, [] { return true; }}};
    model.flush();
    ASSERT_NE(model.prompt(), nullptr);
    EXPECT_FALSE(model.prompt()->showsAsker());
    EXPECT_EQ(model.prompt()->askerText(), "");
  }
}

}  // namespace
}  // namespace corvane
