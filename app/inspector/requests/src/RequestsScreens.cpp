#include "corvane/app/inspector/requests/RequestsScreens.hpp"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "corvane/app/filtercontrol/DemoInspectorAuthority.hpp"
#include "corvane/app/filtercontrol/DemoInspectorFeed.hpp"
#include "corvane/app/filtercontrol/DemoInspectorTraffic.hpp"
#include "corvane/app/inspector/requests/FixedInspectorEnvironment.hpp"
#include "corvane/app/inspector/requests/RequestsWorkspaceModel.hpp"
#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {

namespace {

struct Setting {
  bool seeded = true;
  bool capturing = true;
  QString query;
  // The row selected, counted from the top; none selects nothing.
  std::optional<int> selectedRow;
};

struct Held {
  std::unique_ptr<DemoInspectorAuthority> authority;
  std::shared_ptr<DemoInspectorFeed> feed;
  std::unique_ptr<DemoInspectorTraffic> traffic;
  std::unique_ptr<FixedInspectorEnvironment> environment;
  std::unique_ptr<RequestsWorkspaceModel> model;

  void release() {
    if (model) model.release()->deleteLater();
    traffic.reset();
    if (environment) environment->inspectorStore().stopViewing();
    if (environment) environment.release()->deleteLater();
    feed.reset();
  }
};

// Runs the main thread until the store holds `rows` sessions and has published them.
void waitForRows(InspectorStore& store, std::size_t rows) {
  for (int turn = 0; turn < 200; ++turn) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (store.rows().size() >= rows && turn > 4) return;
  }
}

void ready(Held& held, const Setting& setting, const SchedulerPtr& mainThread, const ClockPtr& clock) {
  // As the program's demo shows the window: its root made and trusted, which the store checks in
  // the demo's own store as it checks the system's.
  held.authority = std::make_unique<DemoInspectorAuthority>(clock->now(), DemoInspectorAuthority::Trust::trusted);
  held.feed = std::make_shared<DemoInspectorFeed>(mainThread, held.authority->status());
  held.environment = std::make_unique<FixedInspectorEnvironment>(held.feed, mainThread, 5000, held.authority->trust());
  InspectorSettings settings = DemoInspectorTraffic::settings();
  settings.enabled = setting.capturing;
  held.environment->applyInspector(settings);
  held.environment->setChoices({"curl", "Firefox", "Visual Studio Code"});
  if (setting.seeded) {
    held.traffic =
        std::make_unique<DemoInspectorTraffic>(held.feed, mainThread, clock, DemoInspectorTraffic::Generator(20261229));
    held.traffic->seed();
  }
  InspectorStore& store = held.environment->inspectorStore();
  store.startViewing();
  waitForRows(store, setting.seeded ? static_cast<std::size_t>(DemoInspectorTraffic::seededCount) : 0);
  held.model = std::make_unique<RequestsWorkspaceModel>(RequestsWorkspaceParts{held.environment.get(), nullptr});
  if (!setting.query.isEmpty()) held.model->setFilterText(setting.query);
  if (setting.selectedRow) held.model->selectRow(*setting.selectedRow);
}

void addScreen(ScreenRegistry& registry, const QString& name, bool dark, Setting setting,
               const SchedulerPtr& mainThread, const ClockPtr& clock) {
  auto held = std::make_shared<Held>();
  registry.add(
      {name, AppearanceValues{.dark = dark, .reduceMotion = true},
       [held, dark, setting, mainThread, clock](ScreenStage& stage) -> QQuickWindow* {
         ready(*held, setting, mainThread, clock);
         if (!stage.view.loadType(QStringLiteral("Corvane.Inspector.Requests"), QStringLiteral("RequestsWorkspace"),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(held->model.get())}})) {
           return nullptr;
         }
         QQuickWindow* window = stage.view.window();
         window->setColor(brandColor(BrandColor::background, dark));
         constexpr int width = 1280;
         constexpr int height = 780;
         if (QQuickItem* root = stage.view.rootItem()) {
           root->setWidth(width);
           root->setHeight(height);
         }
         window->resize(width, height);
         stage.view.show();
         for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
         return window;
       },
       [held] { held->release(); }});
}

}  // namespace

void registerRequestsScreens(ScreenRegistry& registry, SchedulerPtr mainThread, ClockPtr clock) {
  for (const bool dark : {false, true}) {
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    const auto name = [&](const char* state) {
      return QStringLiteral("inspector-window-requests%1-%2").arg(QLatin1String(state), tone);
    };
    addScreen(registry, name(""), dark, {.selectedRow = 3}, mainThread, clock);
    addScreen(registry, name("-query"), dark, {.query = QStringLiteral("status:>=400 OR type:ws OR type:tls")},
              mainThread, clock);
    addScreen(registry, name("-no-matches"), dark, {.query = QStringLiteral("host:nothing.invalid")}, mainThread,
              clock);
    addScreen(registry, name("-empty-waiting"), dark, {.seeded = false}, mainThread, clock);
    addScreen(registry, name("-empty-off"), dark, {.seeded = false, .capturing = false}, mainThread, clock);
  }
}

}  // namespace corvane
