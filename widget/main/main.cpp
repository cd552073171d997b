// corvane-widget: the traffic widget, a small window on the desktop showing the rates and the
// busiest programs from the application's snapshot file. Its composition root: one per user (a
// second start brings the first forward and ends), the reading of traffic.json kept current, the
// views on Qt's software scene graph (no GPU needed), the appearance from the desktop's portal.

#include <QApplication>
#include <QCommandLineParser>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdio>
#include <memory>

#include "WidgetWindow.hpp"
#include "corvane/app/kit/Appearance.hpp"
#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/kit/SingleInstance.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/platform/linux/XdgAutostartLoginItem.hpp"
#include "corvane/shared/traffic/WidgetSnapshotFile.hpp"
#include "corvane/widget/TrafficReloader.hpp"
#include "corvane/widget/TrafficWidgetModel.hpp"
#include "corvane/widget/WidgetTexts.hpp"

namespace {

void say(const std::string& line) { std::fprintf(stderr, "corvane-widget: %s\n", line.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QQuickWindow::setDefaultAlphaBuffer(true);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("corvane-widget"));
  QApplication::setApplicationDisplayName(WidgetTexts::displayName());
  QGuiApplication::setDesktopFileName(QStringLiteral("quillot.corvane.widget"));

  QCommandLineParser parser;
  parser.setApplicationDescription(WidgetTexts::description());
  parser.addHelpOption();
  parser.process(application);

  // One widget per user: its lock also tells the application that the widget is placed.
  std::unique_ptr<SingleInstance> instance;
  if (const auto lock = widgetLockFile()) {
    instance = std::make_unique<SingleInstance>(lock->parent_path(), QStringLiteral("widget"));
    switch (instance->start()) {
      case SingleInstance::Role::primary: break;
      case SingleInstance::Role::secondary:
        if (instance->askToReopen()) {
          say("already running; it comes forward.");
          return 0;
        }
        say("another widget holds the lock in " + lock->parent_path().string() + " but does not answer.");
        return 1;
      case SingleInstance::Role::alone: say("running without the one-instance check: " + instance->problem()); break;
    }
  } else {
    say("running without the one-instance check: there is no private folder for its lock.");
  }

  const ClockPtr clock = std::make_shared<SystemClock>();
  const auto defaults = std::make_shared<UserDefaults>(clock);
  PortalAppearanceSource portal;
  Appearance::Inputs inputs;
  inputs.portal = &portal;
  inputs.defaults = defaults;
  Appearance appearance(inputs);
  QQmlEngine engine;
  kit::prepareEngine(engine, &appearance);

  TrafficWidgetModel model(&appearance);
  const std::optional<std::filesystem::path> file = widgetFileURL();
  if (!file) say("there is no folder for traffic.json: the widget stays off.");
  TrafficProvider provider(clock, [file] { return file ? readWidgetSnapshot(*file) : TrafficSnapshot::empty(); });
  model.setEntry(provider.placeholder());
  TrafficReloader reloader(std::move(provider), file, clock,
                           [&model](const TrafficEntry& entry) { model.setEntry(entry); });

  auto loginItem = std::make_shared<XdgAutostartLoginItem>(QCoreApplication::applicationFilePath().toStdString(),
                                                           std::nullopt, XdgAutostartLoginItem::Entry::trafficWidget());
  WidgetWindow window(engine, model, defaults, loginItem);
  if (!window.show()) {
    say("the view did not load: " + window.problem().toStdString());
    return 1;
  }
  reloader.start();
  if (instance && instance->role() == SingleInstance::Role::primary) {
    QObject::connect(instance.get(), &SingleInstance::reopenRequested, &window, [&window] { window.raise(); });
    if (!instance->listen()) say("a second start cannot reach this one: " + instance->problem());
  }
  return QApplication::exec();
}
