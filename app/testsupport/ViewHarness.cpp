#include "ViewHarness.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QUrl>
#include <cstdlib>

#include "corvane/app/kit/KitEngine.hpp"

namespace corvane::testing {

ViewHarness::ViewHarness(AppearanceValues appearance) : values_(appearance) {
  warnings_ = std::make_unique<QmlWarnings>();
  engine_ = std::make_unique<QQmlEngine>();
  warnings_->watch(*engine_);
  Appearance::Inputs inputs;
  inputs.environment = [] { return std::optional<std::string>(); };
  appearance_ = std::make_unique<Appearance>(inputs);
  appearance_->force(values_);
  kit::prepareEngine(*engine_, appearance_.get());
  view_ = std::make_unique<QmlView>(*engine_);
}

ViewHarness::~ViewHarness() {
  view_->clear();
  QCoreApplication::processEvents();
  if (afterScreen_) {
    afterScreen_();
    QCoreApplication::processEvents();
  }
  view_.reset();
  engine_.reset();
  for (const QString& warning : warnings_->take()) {
    ADD_FAILURE() << "QML warning: " << warning.toStdString();
  }
  warnings_.reset();
}

void ViewHarness::setAppearance(AppearanceValues values) {
  values_ = values;
  appearance_->force(values);
  settle();
}

bool ViewHarness::finishLoad(bool made) {
  if (!made) {
    ADD_FAILURE() << "The view did not load: " << view_->errorText().toStdString();
    return false;
  }
  if (!view_->show()) {
    ADD_FAILURE() << "The view's window was never exposed.";
    return false;
  }
  window()->requestActivate();
  settle();
  return true;
}

bool ViewHarness::load(const QString& uri, const QString& typeName, const QVariantMap& properties) {
  return finishLoad(view_->loadType(uri, typeName, properties));
}

bool ViewHarness::loadFile(const QString& path, const QVariantMap& properties) {
  const QUrl url = path.startsWith(QLatin1String("qrc:")) || path.contains(QLatin1String("://"))
                       ? QUrl(path)
                       : QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  return finishLoad(view_->loadUrl(url, properties));
}

bool ViewHarness::loadData(const QByteArray& qml, const QVariantMap& properties) {
  return finishLoad(view_->loadData(qml, QUrl(QStringLiteral("file:///corvane-test/Probe.qml")), properties));
}

bool ViewHarness::show(const Screen& screen) {
  setAppearance(screen.appearance);
  ScreenStage stage{*engine_, *appearance_, *view_};
  afterScreen_ = screen.after;
  QQuickWindow* shown = screen.show(stage);
  if (shown == nullptr) {
    ADD_FAILURE() << "The screen " << screen.name.toStdString()
                  << " did not show: " << view_->errorText().toStdString();
    return false;
  }
  settle();
  return true;
}

std::optional<Screen> ViewHarness::screenNamed(const ScreenRegistry& registry, const QString& name) {
  for (const Screen& screen : registry.screens()) {
    if (screen.name == name) return screen;
  }
  return std::nullopt;
}

void ViewHarness::eachAppearance(const std::function<void(ScreenRegistry&, bool dark)>& registerScreens,
                                 const QString& prefix, const std::function<void(ViewHarness&)>& check) {
  for (const bool dark : {false, true}) {
    ScreenRegistry registry;
    registerScreens(registry, dark);
    const QString name = prefix + (dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const std::optional<Screen> screen = screenNamed(registry, name);
    if (!screen) {
      ADD_FAILURE() << "No screen is named " << name.toStdString();
      continue;
    }
    ViewHarness view(screen->appearance);
    if (!view.show(*screen)) continue;
    view.settle();
    SCOPED_TRACE(name.toStdString());
    check(view);
    EXPECT_FALSE(view.grab(name + QStringLiteral(".png")).isEmpty());
  }
}

namespace {

// Items made by a Repeater or a view's delegates are visual children only, with no QObject parent.
QObject* findVisualChild(QQuickItem* item, const QString& objectName) {
  for (QQuickItem* child : item->childItems()) {
    if (child->objectName() == objectName) return child;
    if (QObject* found = child->findChild<QObject*>(objectName)) return found;
    if (QObject* found = findVisualChild(child, objectName)) return found;
  }
  return nullptr;
}

}  // namespace

QObject* ViewHarness::findObject(const QString& objectName) const {
  QObject* top = root();
  if (!top) return nullptr;
  if (top->objectName() == objectName) return top;
  if (QObject* found = top->findChild<QObject*>(objectName)) return found;
  if (auto* item = qobject_cast<QQuickItem*>(top)) {
    if (QObject* found = findVisualChild(item, objectName)) return found;
  }
  // Items parented to a window's content item are not QObject children of the root window.
  if (auto* window = qobject_cast<QQuickWindow*>(top)) {
    if (window->contentItem()->objectName() == objectName) return window->contentItem();
    for (QQuickItem* item : window->contentItem()->childItems()) {
      if (item->objectName() == objectName) return item;
      if (QObject* found = item->findChild<QObject*>(objectName)) return found;
    }
  }
  return nullptr;
}

QVariant ViewHarness::property(const QString& objectName, const char* name) const {
  QObject* object = findObject(objectName);
  if (!object) {
    ADD_FAILURE() << "The view has no object named \"" << objectName.toStdString() << "\".";
    return {};
  }
  return object->property(name);
}

bool ViewHarness::click(const QString& objectName) {
  QQuickItem* item = find<QQuickItem>(objectName);
  if (!item) {
    ADD_FAILURE() << "The view has no item named \"" << objectName.toStdString() << "\" to click.";
    return false;
  }
  return click(item);
}

bool ViewHarness::click(QQuickItem* item) {
  if (!item || !window()) return false;
  if (!item->isVisible() || item->width() <= 0 || item->height() <= 0) {
    ADD_FAILURE() << "The item \"" << item->objectName().toStdString() << "\" is not visible, so it cannot be clicked.";
    return false;
  }
  const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, centre);
  QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, centre);
  settle();
  return true;
}

void ViewHarness::type(const QString& text) {
  if (!window()) return;
  for (const QChar character : text) {
    // Qt's key codes of Latin letters and digits are their upper-case codes; others go as text.
    const QChar upper = character.toUpper();
    const Qt::Key code =
        upper.unicode() >= 0x20 && upper.unicode() < 0x7f ? static_cast<Qt::Key>(upper.unicode()) : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, window(), code, QString(character), Qt::NoModifier);
  }
  settle();
}

void ViewHarness::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  if (!window()) return;
  QTest::keyClick(window(), key, modifiers);
  settle();
}

void ViewHarness::settleFrame() {
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  grabImage();
  settle();
}

void ViewHarness::resize(int width, int height) {
  if (auto* item = qobject_cast<QQuickItem*>(root())) {
    item->setWidth(width);
    item->setHeight(height);
  }
  if (window()) window()->resize(width, height);
  settleFrame();
}

namespace {

QQuickItem* firstVisible(QQuickItem* item, const QString& name) {
  if (item == nullptr || !item->isVisible()) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = firstVisible(child, name)) return found;
  }
  return nullptr;
}

int itemsNamed(QQuickItem* item, const QString& name, bool visibleOnly) {
  if (visibleOnly && !item->isVisible()) return 0;
  int count = item->objectName() == name ? 1 : 0;
  for (QQuickItem* child : item->childItems()) count += itemsNamed(child, name, visibleOnly);
  return count;
}

}  // namespace

bool ViewHarness::shown(const QString& objectName) const {
  const QQuickItem* item = find(objectName);
  return item != nullptr && item->isVisible();
}

QQuickItem* ViewHarness::findVisible(const QString& objectName) const {
  return window() ? firstVisible(window()->contentItem(), objectName) : nullptr;
}

int ViewHarness::countNamed(const QString& objectName, bool visibleOnly) const {
  return window() ? itemsNamed(window()->contentItem(), objectName, visibleOnly) : 0;
}

void ViewHarness::settle(int milliseconds) {
  QCoreApplication::processEvents();
  if (milliseconds > 0) QTest::qWait(milliseconds);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

QImage ViewHarness::grabImage() {
  if (!window()) return {};
  settle();
  return window()->grabWindow();
}

QString ViewHarness::grab(const QString& path) {
  QString file = path;
  if (QFileInfo(path).isRelative()) {
    const char* folder = std::getenv("CORVANE_VIEW_PICTURES");
    const QString base = folder && *folder ? QString::fromLocal8Bit(folder) : QDir::tempPath();
    QDir().mkpath(base);
    file = QDir(base).filePath(path);
  }
  const QImage picture = grabImage();
  if (picture.isNull() || !picture.save(file)) {
    ADD_FAILURE() << "The picture of the view could not be written to " << file.toStdString() << ".";
    return {};
  }
  return file;
}

}  // namespace corvane::testing
