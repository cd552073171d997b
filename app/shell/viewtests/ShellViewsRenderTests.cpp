// The shell's QML views loaded offscreen with their models: no QML warning, the texts the models
// give, clicks reaching the models, and a picture of each in its main states (written under
// $CORVANE_VIEW_PICTURES, else the temporary folder).

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest/QTest>

#include "../tests/ShellTestFixture.hpp"
#include "corvane/app/shell/MainWindowModel.hpp"
#include "corvane/app/shell/MenuBarViewModel.hpp"

namespace corvane {
namespace {

QStringList warnings;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) warnings.push_back(message);
}

struct ShellViewRender : testing::ShellTest {
  ShellViewRender() : app(manualEnvironment(true)), model(app.model()) {
    warnings.clear();
    // The pictures show where the plate rests, not where it slides.
    app.interface().setMode(UIMode::simple);
    previous = qInstallMessageHandler(collect);
    scheduler->runPending();
    window = std::make_unique<MainWindowModel>(&model, &app.interface(), &onboarding, &palette);
    engine.addImportPath("qrc:/qt/qml");
  }
  ~ShellViewRender() override {
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
  }

  std::unique_ptr<QQuickView> show(const QString& type, const QVariantMap& properties, QSize size) {
    auto view = std::make_unique<QQuickView>(&engine, nullptr);
    view->setInitialProperties(properties);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(size);
    view->show();
    view->setSource(QUrl("qrc:/qt/qml/Corvane/Shell/" + type + ".qml"));
    EXPECT_NE(view->rootObject(), nullptr) << type.toStdString();
    shown = view.get();
    settle();
    return view;
  }
  // Runs the models' coalesced updates and lays the lists out again, so their delegates exist.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      scheduler->runPending();
      window->sidebar()->flush();
      QCoreApplication::processEvents();
      if (QQuickItem* list = shown && shown->rootObject() ? find(*shown, "sidebarList") : nullptr) {
        QMetaObject::invokeMethod(list, "forceLayout");
      }
    }
  }
  QString picture(QQuickView& view, const QString& name) {
    QString folder = qEnvironmentVariable("CORVANE_VIEW_PICTURES");
    if (folder.isEmpty()) folder = QDir::tempPath();
    QDir().mkpath(folder);
    const QString path = folder + "/" + name + ".png";
    EXPECT_TRUE(view.grabWindow().save(path)) << path.toStdString();
    return path;
  }
  // Delegates of repeaters and lists are visual children only, so the search walks the item tree.
  static QQuickItem* findIn(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = findIn(child, name)) return found;
    }
    return nullptr;
  }
  static QQuickItem* find(QQuickView& view, const char* name) {
    return findIn(qobject_cast<QQuickItem*>(view.rootObject()), name);
  }

  CorvaneApp app;
  AppModel& model;
  OnboardingCoordinator onboarding;
  ShellPalette palette;
  std::unique_ptr<MainWindowModel> window;
  QQmlEngine engine;
  QtMessageHandler previous = nullptr;
  QQuickView* shown = nullptr;

  void everySection(bool dark);
};

// Every section in both modes, in one appearance.
void ShellViewRender::everySection(bool dark) {
  model.modules().setActivations({{"inboundFirewall", "dataBudget", "sceneProfiles", "processGuard", "dnsControl",
                                   "inspector"}, {}});
  palette.setDark(dark);
  auto view = show("MainWindow", {{"model", QVariant::fromValue<QObject*>(window.get())}}, {1080, 700});
  ASSERT_NE(view->rootObject(), nullptr);
  for (UIMode mode : allModes()) {
    app.interface().setMode(mode);
    for (AppSection section : visibleSections(mode, model.modules().activations().enabled, true)) {
      model.setSelectedSection(section);
      settle();
      EXPECT_EQ(find(*view, "sectionTitle")->property("text").toString().toStdString(), title(section));
      EXPECT_EQ(find(*view, "sectionTitle")->property("color").value<QColor>().name(QColor::HexArgb),
                palette.primary().toLower());
      picture(*view, QString("main-%1-%2-%3")
                         .arg(QString::fromUtf8(rawValue(section).data()), QString::fromUtf8(rawValue(mode).data()),
                              dark ? "dark" : "light"));
    }
  }
}

TEST_F(ShellViewRender, TheMainWindowInEverySectionLight) { everySection(false); }

// Its own process under ctest: the software renderer keeps text drawn in one appearance.
TEST_F(ShellViewRender, TheMainWindowInEverySectionDark) { everySection(true); }

TEST_F(ShellViewRender, TheSidebarShowsTheStatusAndItsClicksReachTheModels) {
  auto view = show("MainWindow", {{"model", QVariant::fromValue<QObject*>(window.get())}}, {1080, 700});
  ASSERT_NE(view->rootObject(), nullptr);
  EXPECT_EQ(find(*view, "sidebarStatusTitle")->property("text").toString(), "Protected");
  EXPECT_EQ(find(*view, "sidebarStatusDetail")->property("text").toString(), "Filter connected");

  QQuickItem* geek = find(*view, "modeSegment_geek");
  ASSERT_NE(geek, nullptr);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, geek->mapToScene(QPointF(geek->width() / 2, geek->height() / 2)).toPoint());
  settle();
  EXPECT_EQ(app.interface().mode(), UIMode::geek);
  QQuickItem* network = find(*view, "sidebarRow_network");
  ASSERT_NE(network, nullptr) << "geek mode lists Network";
  QTest::mouseClick(view.get(), Qt::LeftButton, {},
                    network->mapToScene(QPointF(network->width() / 2, network->height() / 2)).toPoint());
  settle();
  EXPECT_EQ(model.selectedSection(), AppSection::network);
  EXPECT_EQ(find(*view, "sectionTitle")->property("text").toString(), "Network");
  picture(*view, "main-network-geek-clicked-light");

  QQuickItem* status = find(*view, "sidebarStatus");
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, status->mapToScene(QPointF(20, status->height() / 2)).toPoint());
  settle();
  EXPECT_TRUE(onboarding.isPresented());
  EXPECT_FALSE(find(*view, "splitView")->isVisible());
  picture(*view, "main-setup-guide-light");
}

TEST_F(ShellViewRender, TheTrayPanelShowsTheStatus) {
  MenuBarViewModel tray(&model);
  for (bool dark : {false, true}) {
    palette.setDark(dark);
    auto view = show("MenuBarView", {{"model", QVariant::fromValue<QObject*>(&tray)},
                                     {"colors", QVariant::fromValue<QObject*>(&palette)}}, {320, 64});
    ASSERT_NE(view->rootObject(), nullptr);
    EXPECT_EQ(find(*view, "menuBarStatusTitle")->property("text").toString(), "Protected");
    picture(*view, dark ? "menubar-panel-dark" : "menubar-panel-light");
  }
}

}  // namespace
}  // namespace corvane
