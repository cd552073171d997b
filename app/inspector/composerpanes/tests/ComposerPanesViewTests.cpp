// The Composer's panes offscreen over a demo Composer: the sidebar's rows and clicks, the variables
// panel, the response area's states and tabs, and the WebSocket log's field.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>

#include "ComposerPanesTestSupport.hpp"
#include "QtTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/composerpanes/ComposerDemo.hpp"
#include "corvane/app/inspector/composerpanes/ComposerResponseAreaModel.hpp"
#include "corvane/app/inspector/composerpanes/ComposerSidebarModel.hpp"
#include "corvane/app/inspector/composerpanes/ComposerVariablesPanelModel.hpp"

namespace corvane {
namespace {

const QString uri = QStringLiteral("Corvane.Inspector.Composerpanes");

// Every visible text under `item`, in tree order.
void texts(QQuickItem* item, QStringList& out) {
  if (!item->isVisible()) return;
  const QVariant text = item->property("text");
  if (text.isValid() && !text.toString().isEmpty()) out.append(text.toString());
  for (QQuickItem* child : item->childItems()) texts(child, out);
}

void resize(testing::ViewHarness& view, int width, int height) {
  view.window()->resize(width, height);
  view.root()->setProperty("width", width);
  view.root()->setProperty("height", height);
}

QStringList shownTexts(const testing::ViewHarness& view) {
  QStringList out;
  texts(qobject_cast<QQuickItem*>(view.root()), out);
  return out;
}

class ComposerPanesViewTest : public ::testing::Test {
 protected:
  testing::ComposerParts parts;
  ComposerStore& store = parts.store;
  void SetUp() override { fillComposerDemo(store, parts.clock->now()); }
};

TEST_F(ComposerPanesViewTest, SidebarShowsTheTreeAndOpensARequestOnClick) {
  ComposerSidebarModel model(&store);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(uri, QStringLiteral("ComposerSidebar"), testing::ViewHarness::withModel(&model)));
  resize(view, 280, 900);
  view.settleFrame();
  const QStringList shown = shownTexts(view);
  for (const char* expected : {"New request", "Import", "Collections", "Users API", "Admin", "Remove user", "DEL",
                               "History", "Clear", "api.example.dev/v1/users"}) {
    EXPECT_TRUE(shown.contains(QString::fromUtf8(expected)) ||
                std::any_of(shown.begin(), shown.end(), [&](const QString& t) { return t.contains(expected); }))
        << expected;
  }
  const ComposerRequest create = store.collections().front().requests[1];
  ASSERT_TRUE(view.click(QStringLiteral("sidebarRow_request:") + QString::fromStdString(create.id.text())));
  EXPECT_EQ(store.draft().name, "Create user");
  model.flush();
  view.settleFrame();
  ASSERT_TRUE(view.click(QStringLiteral("sidebarNewRequest")));
  EXPECT_EQ(store.draft().name, "New request");
  EXPECT_FALSE(store.draftSourceID());
}

TEST_F(ComposerPanesViewTest, VariablesPanelShowsSourcesAndMasksTheToken) {
  store.openRequest(store.collections().front().requests[0].id);
  store.setSecret("very-secret-token", store.draft().auth.secretRef);
  ComposerVariablesPanelModel model(&store);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(uri, QStringLiteral("ComposerVariablesPanel"), testing::ViewHarness::withModel(&model)));
  resize(view, 290, 700);
  view.settleFrame();
  const QStringList shown = shownTexts(view);
  EXPECT_TRUE(shown.contains("baseUrl"));
  EXPECT_TRUE(shown.contains("environment staging"));
  EXPECT_TRUE(shown.contains("token"));
  EXPECT_TRUE(shown.contains(QString::fromUtf8("\u2022\u2022\u2022\u2022\u2022\u2022")));
  for (const QString& text : shown) EXPECT_FALSE(text.contains("very-secret")) << text.toStdString();
  EXPECT_TRUE(shown.contains("Saved from responses"));
  ASSERT_TRUE(view.click(QStringLiteral("savedRemove_0")));
  EXPECT_EQ(store.saved().size(), 1U);
}

TEST_F(ComposerPanesViewTest, ResponseAreaFollowsTheStoreThroughItsStates) {
  ComposerResponseAreaModel model(&store);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(uri, QStringLiteral("ComposerResponseArea"), testing::ViewHarness::withModel(&model)));
  resize(view, 960, 440);
  view.settleFrame();
  EXPECT_TRUE(view.find(QStringLiteral("responseEmpty"))->isVisible());
  EXPECT_FALSE(view.find(QStringLiteral("responseResult"))->isVisible());

  store.openHistoryEntry(store.history().front());
  model.pane()->flush();
  view.settleFrame();
  EXPECT_TRUE(view.find(QStringLiteral("responseResult"))->isVisible());
  EXPECT_TRUE(view.find(QStringLiteral("responseHistory"))->isVisible());
  EXPECT_EQ(view.property(QStringLiteral("responseStatus"), "text").toString(), "200 OK");
  EXPECT_TRUE(view.find(QStringLiteral("responseRaw"))->isVisible());
  ASSERT_TRUE(view.click(QStringLiteral("composerTab_4")));
  EXPECT_FALSE(view.find(QStringLiteral("responseRaw"))->isVisible());
  EXPECT_TRUE(view.find(QStringLiteral("responseRequestSent"))->isVisible());
  EXPECT_TRUE(view.property(QStringLiteral("codeBlockText"), "text").toString().startsWith("GET https://"));

  store.setDraft(testing::namedRequest("held"), std::nullopt);
  store.send();
  view.settleFrame();
  EXPECT_TRUE(view.find(QStringLiteral("responseSending"))->isVisible());
  ASSERT_TRUE(view.click(QStringLiteral("responseCancel")));
  ASSERT_TRUE(testing::processEventsUntil([&] { return !store.isSending(); }));
  view.settleFrame();
  EXPECT_TRUE(view.find(QStringLiteral("responseFailure"))->isVisible());
  EXPECT_EQ(view.property(QStringLiteral("responseFailureText"), "text").toString(), "Cancelled");

  store.newRequest(ComposerRequestKind::websocket);
  view.settleFrame();
  EXPECT_TRUE(view.find(QStringLiteral("composerWebSocketLog"))->isVisible());
  EXPECT_FALSE(view.find(QStringLiteral("composerResponsePane"))->isVisible());
  EXPECT_EQ(view.property(QStringLiteral("webSocketState"), "text").toString(), "Not connected");
  EXPECT_FALSE(view.find(QStringLiteral("webSocketSend"))->isEnabled());
}

}  // namespace
}  // namespace corvane
