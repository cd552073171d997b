#pragma once
// The view test harness, shared by every view test of the application. Offscreen (the test main
// runs a QApplication on the offscreen platform with Qt Quick's software renderer), it loads one
// QML view with its model, finds its items by `objectName`, clicks them and types into them, and
// grabs a picture of it to a PNG file. Any QML warning or error while it lives fails the test
// (reported when the harness goes), unless the test took it with takeWarnings().
//
//   ViewHarness view;
//   ASSERT_TRUE(view.load("Corvane.Prompts", "PromptView", {{"model", QVariant::fromValue(&model)}}));
//   view.click("allowButton");
//   view.type("example.com");
//   EXPECT_EQ(view.find<QQuickItem>("title")->property("text").toString(), "Allow?");
//   view.grab("prompt.png");   // relative names go under $CORVANE_VIEW_PICTURES or the temp folder

#include <gtest/gtest.h>

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "corvane/app/kit/Appearance.hpp"
#include "corvane/app/kit/QmlView.hpp"
#include "corvane/app/kit/QmlWarnings.hpp"
#include "corvane/app/kit/Screenshots.hpp"

namespace corvane::testing {

class ViewHarness {
 public:
  // The engine is readied as the application's are (KitEngine::prepare) with an Appearance that
  // follows only `appearance` (light by default; setAppearance changes it).
  explicit ViewHarness(AppearanceValues appearance = {});
  ~ViewHarness();
  ViewHarness(const ViewHarness&) = delete;
  ViewHarness& operator=(const ViewHarness&) = delete;

  // Loads the type `typeName` of the QML module `uri`, or a QML file (a path or a URL), with its
  // initial properties (required ones among them), and shows it in its window. On failure the
  // test fails (non-fatally) with QML's reasons, and false is returned.
  bool load(const QString& uri, const QString& typeName, const QVariantMap& properties = {});
  bool loadFile(const QString& path, const QVariantMap& properties = {});
  // A QML document given as text (small probes in tests).
  bool loadData(const QByteArray& qml, const QVariantMap& properties = {});
  // Stages a screen of the screenshot command in its appearance, as that command does, so a test
  // reads what its picture shows; its `after` runs when the harness goes.
  bool show(const Screen& screen);
  // The registered screen named `name`; none when the registry has no such screen.
  static std::optional<Screen> screenNamed(const ScreenRegistry& registry, const QString& name);
  // In the light and then the dark appearance: registers that appearance's screens with
  // `registerScreens`, stages the one named `prefix` + "light" or "dark" in a harness of its own,
  // runs `check` on it and saves its picture as <name>.png (a test failure when there is no such
  // screen, or it does not show).
  static void eachAppearance(const std::function<void(ScreenRegistry&, bool dark)>& registerScreens,
                             const QString& prefix, const std::function<void(ViewHarness&)>& check);

  QQmlEngine& engine() { return *engine_; }
  Appearance& appearance() { return *appearance_; }
  void setAppearance(AppearanceValues values);
  QObject* root() const { return view_->root(); }
  QQuickWindow* window() const { return view_->window(); }

  // The object named `objectName` in the view (the root included); none when there is none.
  QObject* findObject(const QString& objectName) const;
  template <class T = QQuickItem>
  T* find(const QString& objectName) const {
    return qobject_cast<T*>(findObject(objectName));
  }
  // A property of the named object; an invalid QVariant (and a test failure) when it is missing.
  QVariant property(const QString& objectName, const char* name) const;
  // The named item is there and visible.
  bool shown(const QString& objectName) const;
  // The first visible item of that name anywhere in the window, popups' overlay among them.
  QQuickItem* findVisible(const QString& objectName) const;
  // How many items of the window bear the name (`visibleOnly`: under no hidden item).
  int countNamed(const QString& objectName, bool visibleOnly = false) const;
  // The initial properties of a view of `model`.
  static QVariantMap withModel(QObject* model) { return {{QStringLiteral("model"), QVariant::fromValue(model)}}; }

  // Presses and releases the left mouse button at the centre of the named item; false (and a test
  // failure) when there is no such visible item.
  bool click(const QString& objectName);
  bool click(QQuickItem* item);
  // Types `text` as key presses into the item that has the keyboard focus.
  void type(const QString& text);
  // One key, with modifiers.
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Runs pending events, so bindings and queued updates settle.
  void settle(int milliseconds = 0);
  // Settles, deletes the delegates a Repeater let go of (so a find never meets one), draws a frame
  // and settles again, so rows are made and placed (polished) before a find or a click aims at them.
  void settleFrame();
  // The root item and its window at this size, settled.
  void resize(int width, int height);

  // The window's picture; `path` relative: under $CORVANE_VIEW_PICTURES, else the temporary
  // folder. Gives the file written, or an empty text (and a test failure) when it was not.
  QImage grabImage();
  QString grab(const QString& path);

  // The QML warnings and errors collected so far.
  QStringList warnings() const { return warnings_->all(); }
  // The same, then forgotten: the test expected them, so they no longer fail it.
  QStringList takeWarnings() { return warnings_->take(); }

 private:
  bool finishLoad(bool made);

  std::unique_ptr<QmlWarnings> warnings_;
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<Appearance> appearance_;
  AppearanceValues values_;
  std::unique_ptr<QmlView> view_;
  std::function<void()> afterScreen_;
};

}  // namespace corvane::testing
