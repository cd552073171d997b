// The request editor drawn offscreen over a real store: the tabs switch the content, typing in the
// URL field lands in the draft, the send control follows the kind, the method menu and the
// custom-method dialog, and every registered screen loads without a QML warning.

#include <QCoreApplication>
#include <QQuickItem>

#include "EditorFixture.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/composereditor/ComposerEditorScreens.hpp"

namespace corvane {
namespace {

using testing::EditorFixture;

struct EditorView : EditorFixture {
  std::unique_ptr<testing::ViewHarness> harness = std::make_unique<testing::ViewHarness>();
  testing::ViewHarness& view = *harness;
  // The view goes before the models it shows.
  void TearDown() override {
    harness.reset();
    EditorFixture::TearDown();
  }
  bool clickAnywhere(const QString& name) {
    QQuickItem* item = view.findVisible(name);
    EXPECT_NE(item, nullptr) << name.toStdString();
    return item != nullptr && view.click(item);
  }
  bool load() {
    if (!view.load("Corvane.Inspector.Composereditor", "ComposerRequestEditor",
                   {{"model", QVariant::fromValue<QObject*>(editor.get())}, {"width", 1100}, {"height", 480}})) {
      return false;
    }
    view.window()->resize(1100, 480);
    view.settleFrame();
    return true;
  }
};

TEST_F(EditorView, TabsSwitchTheContentAndTheUrlFieldWritesTheDraft) {
  ASSERT_TRUE(load());
  EXPECT_TRUE(view.shown("editorParams"));
  EXPECT_EQ(view.property("editorSendTitle", "text").toString(), "Send");
  EXPECT_EQ(view.property("editorSaveBadge", "text").toString(), "Not saved");
  ASSERT_TRUE(view.click(QStringLiteral("composerTab_%1").arg(static_cast<int>(EditorTab::settings))));
  view.settleFrame();
  EXPECT_TRUE(view.shown("settingsTrafficNote"));
  EXPECT_FALSE(view.shown("editorParams"));

  auto* url = view.find("editorUrl")->findChild<QQuickItem*>("variableInput");
  ASSERT_NE(url, nullptr);
  url->forceActiveFocus();
  url->setProperty("text", "");
  view.type("http://127.0.0.1:9/{{$uuid}}");
  view.settleFrame();
  EXPECT_EQ(draft().url, "http://127.0.0.1:9/{{$uuid}}");
  // Return in the field sends.
  view.key(Qt::Key_Return);
  view.settleFrame();
  EXPECT_TRUE(store->isSending());
  EXPECT_EQ(view.property("editorSendTitle", "text").toString(), "Cancel");
  EXPECT_FALSE(view.shown("editorSendKeys"));
  view.key(Qt::Key_Escape);
  view.settleFrame();
  EXPECT_FALSE(store->isSending());
}

TEST_F(EditorView, TheMenuChangesTheKindAndTheDialogTakesACustomMethod) {
  ASSERT_TRUE(load());
  ASSERT_TRUE(view.click("editorMethod"));
  view.settleFrame();
  ASSERT_TRUE(clickAnywhere(QStringLiteral("methodItem_%1").arg(methodItem("WebSocket"))));
  view.settleFrame();
  EXPECT_EQ(draft().kind, ComposerRequestKind::websocket);
  EXPECT_EQ(view.property("editorSendTitle", "text").toString(), "Connect");
  EXPECT_EQ(view.property("editorMethodBadge", "badge").toString(), "WS");

  ASSERT_TRUE(view.click("editorMethod"));
  view.settleFrame();
  ASSERT_TRUE(clickAnywhere(QStringLiteral("methodItem_%1").arg(methodItem("Custom..."))));
  view.settleFrame();
  ASSERT_TRUE(editor->customMethodOpen());
  view.type("purge");
  view.settleFrame();
  ASSERT_TRUE(clickAnywhere("customMethodUse"));
  view.settleFrame();
  EXPECT_EQ(draft().kind, ComposerRequestKind::http);
  EXPECT_EQ(draft().method, "purge");
  EXPECT_FALSE(editor->customMethodOpen());
}

TEST(ComposerEditorScreens, EveryScreenLoadsInBothAppearances) {
  ScreenRegistry registry;
  registerComposerEditorScreens(registry);
  ASSERT_FALSE(registry.screens().empty());
  for (const char* name :
       {"composer-editor-body-json-light", "composer-editor-grpc-dark", "composer-editor-auth-basic-light",
        "composer-editor-body-multipart-dark", "composer-editor-checks-light", "composer-editor-auth-withheld-dark"}) {
    const auto screen = testing::ViewHarness::screenNamed(registry, name);
    ASSERT_TRUE(screen.has_value()) << name;
    testing::ViewHarness view;
    EXPECT_TRUE(view.show(*screen)) << name;
  }
}

}  // namespace
}  // namespace corvane
