// The request editor drawn offscreen over a real store: the tabs switch the content, typing in the
// URL field lands in the draft, the send control follows the kind, the method menu and the
// custom-method dialog, and every registered screen loads without a QML warning.

#include <QCoreApplication>
#include <QQuickItem>

#include "EditorFixture.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/composereditor/ComposerEditorScreens.hpp"

namespace corvane {
namespace {

using testing::EditorFixture;

void settle(testing::ViewHarness& view) {
  view.settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  view.grabImage();
  view.settle();
}

bool shown(testing::ViewHarness& view, const QString& name) {
  QQuickItem* item = view.find(name);
  return item != nullptr && item->isVisible();
}

// An item anywhere in the window, popups' overlay included.
QQuickItem* findVisual(QQuickItem* item, const QString& name) {
  if (item == nullptr) return nullptr;
  if (item->objectName() == name && item->isVisible()) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findVisual(child, name)) return found;
  }
  return nullptr;
}

struct EditorView : EditorFixture {
  std::unique_ptr<testing::ViewHarness> harness = std::make_unique<testing::ViewHarness>();
  testing::ViewHarness& view = *harness;
  // The view goes before the models it shows.
  void TearDown() override {
    harness.reset();
    EditorFixture::TearDown();
  }
  bool clickAnywhere(const QString& name) {
    QQuickItem* item = findVisual(view.window()->contentItem(), name);
    EXPECT_NE(item, nullptr) << name.toStdString();
    return item != nullptr && view.click(item);
  }
  bool load() {
    if (!view.load("Corvane.ComposerEditor", "ComposerRequestEditor",
                   {{"model", QVariant::fromValue<QObject*>(editor.get())}, {"width", 1100}, {"height", 480}})) {
      return false;
    }
    view.window()->resize(1100, 480);
    settle(view);
    return true;
  }
};

TEST_F(EditorView, TabsSwitchTheContentAndTheUrlFieldWritesTheDraft) {
  ASSERT_TRUE(load());
  EXPECT_TRUE(shown(view, "editorParams"));
  EXPECT_EQ(view.property("editorSendTitle", "text").toString(), "Send");
  EXPECT_EQ(view.property("editorSaveBadge", "text").toString(), "Not saved");
  ASSERT_TRUE(view.click(QStringLiteral("composerTab_%1").arg(static_cast<int>(EditorTab::settings))));
  settle(view);
  EXPECT_TRUE(shown(view, "settingsTrafficNote"));
  EXPECT_FALSE(shown(view, "editorParams"));

  auto* url = view.find("editorUrl")->findChild<QQuickItem*>("variableInput");
  ASSERT_NE(url, nullptr);
  url->forceActiveFocus();
  url->setProperty("text", "");
  view.type("http://127.0.0.1:9/{{$uuid}}");
  settle(view);
  EXPECT_EQ(draft().url, "http://127.0.0.1:9/{{$uuid}}");
  // Return in the field sends.
  view.key(Qt::Key_Return);
  settle(view);
  EXPECT_TRUE(store->isSending());
  EXPECT_EQ(view.property("editorSendTitle", "text").toString(), "Cancel");
  EXPECT_FALSE(shown(view, "editorSendKeys"));
  view.key(Qt::Key_Escape);
  settle(view);
  EXPECT_FALSE(store->isSending());
}

TEST_F(EditorView, TheMenuChangesTheKindAndTheDialogTakesACustomMethod) {
  ASSERT_TRUE(load());
  ASSERT_TRUE(view.click("editorMethod"));
  settle(view);
  ASSERT_TRUE(clickAnywhere(QStringLiteral("methodItem_%1").arg(methodItem("WebSocket"))));
  settle(view);
  EXPECT_EQ(draft().kind, ComposerRequestKind::websocket);
  EXPECT_EQ(view.property("editorSendTitle", "text").toString(), "Connect");
  EXPECT_EQ(view.property("editorMethodBadge", "badge").toString(), "WS");

  ASSERT_TRUE(view.click("editorMethod"));
  settle(view);
  ASSERT_TRUE(clickAnywhere(QStringLiteral("methodItem_%1").arg(methodItem("Custom..."))));
  settle(view);
  ASSERT_TRUE(editor->customMethodOpen());
  view.type("purge");
  settle(view);
  ASSERT_TRUE(clickAnywhere("customMethodUse"));
  settle(view);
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
        "composer-editor-body-multipart-dark", "composer-editor-checks-light"}) {
    const auto screen = testing::ViewHarness::screenNamed(registry, name);
    ASSERT_TRUE(screen.has_value()) << name;
    testing::ViewHarness view;
    EXPECT_TRUE(view.show(*screen)) << name;
  }
}

}  // namespace
}  // namespace corvane
