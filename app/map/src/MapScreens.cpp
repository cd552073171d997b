#include "corvane/app/map/MapScreens.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <memory>

#include "corvane/app/map/LANScreens.hpp"
#include "corvane/app/map/MapSectionModel.hpp"
#include "corvane/app/map/MapSectionScreen.hpp"

namespace corvane {
namespace {

enum class Places { database, approximate, empty };

// The application's environment with the GeoIP state of the screen's choosing, and an empty log
// for the empty state; the choices go nowhere.
class StagedEnvironment : public MapEnvironment {
 public:
  StagedEnvironment(MapEnvironment* real, Places places) : real_(real), places_(places) {
    if (places_ != Places::database) return;
    if (auto opened = GeoIPDatabase::open({})) database_ = std::move(*opened);
  }

  ConnectionLog& connectionLog() override { return places_ == Places::empty ? empty_ : real_->connectionLog(); }
  PromptCenter& prompts() override { return real_->prompts(); }
  LANMonitor& lan() override { return real_->lan(); }
  std::vector<InterfaceStat> interfaces() const override { return real_->interfaces(); }
  mapsection::GeoState geoState() const override {
    if (!database_) return {};
    return {.active = true,
            .installation = GeoInstallation{.tier = GeoTier::countries, .version = "2019-12-24"},
            .databaseLoaded = true};
  }
  std::optional<GeoIPDatabase> geoDatabase() const override { return database_; }
  RootModelLink* link() override { return real_->link(); }
  const DesktopEntryIndex* programEntries() const override { return real_->programEntries(); }
  void showConnections(const std::string&) override {}
  UserDefaultsPtr defaults() const override { return nullptr; }
  MapWorldSource worldSource() const override {
    // Placed by its time zone or locale where they name a country; a machine on UTC in the C
    // locale is placed where demo mode puts it, so the pictures show arcs from somewhere.
    MapWorldSource source = real_->worldSource();
    source.home.demoCountry = "DE";
    return source;
  }

 private:
  MapEnvironment* real_;
  Places places_;
  ConnectionLog empty_;
  std::optional<GeoIPDatabase> database_;
};

struct Shot {
  QString name;
  Places places = Places::database;
  QString view = QStringLiteral("flat");
  QString look = QStringLiteral("instrument");
  QString zoom = QStringLiteral("world");
  bool tooltip = false;
};

// Runs the event loop until `done` or two seconds pass.
void settle(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 2000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

}  // namespace

void addMapSectionScreen(ScreenRegistry& registry, MapSectionScreen screen, bool dark) {
  struct Staged {
    std::unique_ptr<MapEnvironment> environment;
    std::unique_ptr<MapSectionModel> model;
  };
  const auto staged = std::make_shared<Staged>();
  const QString name = screen.name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
  const bool needs3D = screen.needs3D;
  registry.add({name, AppearanceValues{.dark = dark, .reduceMotion = true},
                [screen = std::move(screen), staged](ScreenStage& stage) -> QQuickWindow* {
                  const QSize size(1200, 820);
                  staged->environment = screen.environment();
                  staged->model = std::make_unique<MapSectionModel>(staged->environment.get());
                  MapSectionModel& model = *staged->model;
                  if (screen.choose) screen.choose(model);
                  if (!stage.view.loadType(QStringLiteral("Corvane.Map"), QStringLiteral("MapSectionView"),
                                           {{QStringLiteral("model"), QVariant::fromValue(&model)}})) {
                    return nullptr;
                  }
                  if (auto* root = qobject_cast<QQuickItem*>(stage.view.root())) root->setSize(size);
                  if (QQuickWindow* window = stage.view.window()) window->resize(size);
                  QCoreApplication::processEvents();
                  if (screen.ready) screen.ready(model, stage);
                  QCoreApplication::processEvents();
                  return stage.view.window();
                },
                [staged] {
                  // After the view: its bindings read the model until it is gone.
                  if (staged->model) staged->model.release()->deleteLater();
                  if (staged->environment) staged->environment.release()->deleteLater();
                },
                needs3D});
}

void registerMapScreens(ScreenRegistry& registry, const MapScreenStage& stage, bool dark) {
  registerLANScreens(registry, stage.environment, dark);
  std::vector<Shot> shots;
  for (const char* look : {"instrument", "dots", "neon"}) {
    shots.push_back({.name = QStringLiteral("map-flat-%1").arg(QLatin1String(look)), .look = QLatin1String(look)});
    shots.push_back({.name = QStringLiteral("map-globe-%1").arg(QLatin1String(look)),
                     .view = QStringLiteral("globe"),
                     .look = QLatin1String(look)});
    shots.push_back({.name = QStringLiteral("map-mini-%1").arg(QLatin1String(look)),
                     .view = QStringLiteral("mini"),
                     .look = QLatin1String(look)});
  }
  shots.push_back({.name = QStringLiteral("map-flat-europe"), .zoom = QStringLiteral("europe")});
  shots.push_back({.name = QStringLiteral("map-flat-tooltip"), .tooltip = true});
  shots.push_back({.name = QStringLiteral("map-approximate"), .places = Places::approximate});
  shots.push_back({.name = QStringLiteral("map-empty"), .places = Places::empty});
  for (const Shot& shot : shots) {
    addMapSectionScreen(
        registry,
        {.name = shot.name,
         .environment = [stage, shot]() -> std::unique_ptr<MapEnvironment> {
           if (stage.fill) stage.fill();
           return std::make_unique<StagedEnvironment>(stage.environment, shot.places);
         },
         .choose =
             [shot](MapSectionModel& model) {
               model.setViewKind(shot.view);
               model.setLook(shot.look);
             },
         .ready =
             [shot](MapSectionModel& model, ScreenStage& screen) {
               const bool empty = shot.places == Places::empty;
               settle([&model, empty] {
                 return !model.loadingAssets() && (empty || !model.world().destinations.empty());
               });
               model.setZoomPreset(shot.zoom);
               // The Mini Earth builds its relief off the main thread first.
               if (auto* mini = screen.view.root()->findChild<MiniEarthStage*>(QStringLiteral("mapMiniEarth"))) {
                 settle([mini] { return mini->ready() || mini->failed(); });
               }
               if (shot.tooltip && model.world().destinations.size() > 1) {
                 // The busiest destination, hovered where the stage draws it.
                 const MapDestination& destination = model.world().destinations.front();
                 if (auto* stageItem = screen.view.root()->findChild<WorldStage*>(QStringLiteral("mapWorldStage"))) {
                   if (auto at = stageItem->camera().project(destination.place.coord)) {
                     model.setHover(QString::fromStdString(destination.id), QPointF(at->x, at->y));
                   }
                 }
               }
             },
         .needs3D = shot.view == QLatin1String("mini")},
        dark);
  }
}

}  // namespace corvane
