#include "corvane/app/map/MapSectionModel.hpp"

#include <QMetaObject>
#include <algorithm>
#include <unordered_set>

#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/app/geo/GeoIPCredit.hpp"
#include "corvane/app/geo/GeoLookup.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/Threads.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString upper(std::string_view text) { return qs(text).toUpper(); }

const Logger& mapLog() {
  static const Logger logger("quillot.corvane", "map");
  return logger;
}

QVariantList options(auto values, auto caption) {
  QVariantList list;
  for (const auto value : values)
    list.push_back(QVariantMap{{"value", qs(rawValue(value))}, {"title", qs(caption(value))}});
  return list;
}

QVariantMap itemMap(const MapItemInfo& item) {
  QVariantList rows;
  for (const MapItemInfo::Row& row : item.rows) {
    rows.push_back(QVariantMap{{"label", qs(row.label)},
                               {"value", qs(row.value)},
                               {"approximate", row.tag == MapItemInfo::Tag::approximate},
                               {"geo", row.tag == MapItemInfo::Tag::geo}});
  }
  return {{"id", qs(item.id)},
          {"title", qs(item.title)},
          {"subtitle", qs(item.subtitle)},
          {"tone", QVariant::fromValue(MapInk::verdictTone(item.verdict))},
          {"quiet", item.quiet},
          {"rows", rows},
          {"search", item.search ? qs(*item.search) : QString()}};
}

std::string verdictWord(const MapItemInfo& item) {
  if (item.quiet) return "no traffic";
  switch (item.verdict) {
    case Verdict::allow: return "Allowed";
    case Verdict::deny: return "Denied";
    case Verdict::ask: return "Asked";
  }
  return "Allowed";
}

QVariantMap identityMap(const AppIdentity& app) {
  QVariantMap map{{"path", qs(app.path)}};
  if (app.signingIdentifier) map.insert("signingIdentifier", qs(*app.signingIdentifier));
  if (app.teamIdentifier) map.insert("teamIdentifier", qs(*app.teamIdentifier));
  return map;
}

}  // namespace

std::expected<WorldAssets, std::string> loadWorldAssets(const MapWorldSource& source) {
  auto world = readWorldFile(source.worldFile);
  if (!world) return std::unexpected(world.error());
  WorldAssets assets;
  auto file = std::make_shared<const WorldFile>(std::move(*world));
  if (auto country = homeCountry(source.home)) assets.home = homePlace(country->code, *file, country->source);
  assets.world = std::move(file);
  return assets;
}

std::filesystem::path defaultWorldFile() {
  const std::filesystem::path installed = CORVANE_INSTALLED_WORLD_FILE;
  std::error_code ignored;
  if (std::filesystem::exists(installed, ignored)) return installed;
  const std::filesystem::path built = CORVANE_BUILT_WORLD_FILE;
  return std::filesystem::exists(built, ignored) ? built : installed;
}

QVariantMap MapSectionModel::verdictTones() {
  return {{"allow", QVariant::fromValue(MapInk::verdictTone(Verdict::allow))},
          {"ask", QVariant::fromValue(MapInk::verdictTone(Verdict::ask))},
          {"deny", QVariant::fromValue(MapInk::verdictTone(Verdict::deny))}};
}

QVariantMap MapSectionModel::texts() {
  return {{"view", QStringLiteral("VIEW")},
          {"viewLabel", QStringLiteral("View")},
          {"style", QStringLiteral("STYLE")},
          {"styleLabel", QStringLiteral("Style")},
          {"zoomLabel", QStringLiteral("Zoom")},
          {"animation", QStringLiteral("Animation:")},
          {"animationHelp",
           QStringLiteral("The map animates at 30 fps, which keeps a core busy. 30s stops the motion after half a "
                          "minute to save power; Eco keeps it moving at a low frame rate; the infinity sign runs "
                          "full frame rate.")},
          {"verdict", QStringLiteral("VERDICT")},
          {"allowed", QStringLiteral("Allowed")},
          {"asked", QStringLiteral("Asked")},
          {"denied", QStringLiteral("Denied")},
          {"nothingYet", QStringLiteral("Nothing yet")},
          {"selected", QStringLiteral("SELECTED")},
          {"hint", QStringLiteral("Hover or click a point on the map, or a row above.")},
          {"showConnections", QStringLiteral("Show connections")},
          {"approximateTag", QStringLiteral("approx")},
          {"geoTag", QStringLiteral("geo")},
          {"decisionsTitle", QStringLiteral("Decide per app")},
          {"decisionsDetail", QStringLiteral("allow all, ask, or deny all")},
          {"decisionsFootnote", QStringLiteral("Applies to every connection from the app. Specific rules and the "
                                               "default verdict still decide when an app is left on Ask.")}};
}

MapSectionModel::MapSectionModel(MapEnvironment* environment, QObject* parent)
    : QObject(parent),
      environment_(environment),
      items_(new KeyedMapRows(
          {"key", "title", "listDetail", "trailing", "tone", "quiet", "selected", "hovered", "accessibleName"}, this)),
      decisions_(new KeyedMapRows({"key", "name", "line", "path", "identity", "first"}, this)),
      lanStage_(new LANStageModel(this)),
      makers_(environment->makers()) {
  if (!makers_) makers_ = std::make_shared<const OUIDatabase>();
  // The diagram's pointer sets the section's hover and selection, as the world stage's does.
  connect(lanStage_, &LANStageModel::hoverRequested, this, &MapSectionModel::setHover);
  connect(lanStage_, &LANStageModel::selectRequested, this, &MapSectionModel::select);
  restore();
  refreshTimer_.setInterval(1000);
  connect(&refreshTimer_, &QTimer::timeout, this, [this] { refresh(false); });
  idleTimer_.setSingleShot(true);
  idleTimer_.setInterval(static_cast<int>(mapsection::idleSeconds * 1000));
  connect(&idleTimer_, &QTimer::timeout, this, &MapSectionModel::idleExpired);
  connect(environment_, &MapEnvironment::geoChanged, this, [this] { refresh(true); });
  // The strip follows the log at once; the map at most once a second.
  connect(&environment_->connectionLog(), &ConnectionLog::eventsChanged, this, [this] {
    const bool shown = showDecisions();
    if (active_) rebuildDecisions();
    if (shown != decisionsShown_) {
      decisionsShown_ = shown;
      Q_EMIT changed();
    }
  });
  decisionsShown_ = showDecisions();
  geo_ = environment_->geoState();
  rebuildLegend();
}

MapSectionModel::~MapSectionModel() {
  if (loader_.joinable()) loader_.join();
}

void MapSectionModel::restore() {
  const UserDefaultsPtr defaults = environment_->defaults();
  if (!defaults) return;
  const auto read = [&](const char* key) { return defaults->stringValue(key).value_or(""); };
  // A stored view this version does not know reads as the flat map.
  if (auto kind = mapViewKind(read(viewKey))) kind_ = *kind;
  if (auto look = mapLook(read(styleKey))) style_ = *look;
  if (auto look = mapLook(read(miniStyleKey))) miniStyle_ = *look;
  if (auto mode = mapAnimationMode(read(animationKey))) mode_ = *mode;
}

void MapSectionModel::store(const char* key, std::string_view raw) {
  if (const UserDefaultsPtr defaults = environment_->defaults()) (void)defaults->setString(key, raw);
}

QString MapSectionModel::viewKind() const { return qs(rawValue(kind_)); }
QString MapSectionModel::look() const { return qs(rawValue(currentLook())); }
QString MapSectionModel::zoomPreset() const { return qs(rawValue(zoom_)); }
QString MapSectionModel::animationMode() const { return qs(rawValue(mode_)); }

QVariantList MapSectionModel::viewOptions() const {
  return options(std::array{MapViewKind::flat, MapViewKind::globe, MapViewKind::mini, MapViewKind::lan},
                 [](MapViewKind kind) { return caption(kind); });
}

QVariantList MapSectionModel::lookOptions() const {
  const bool mini = kind_ == MapViewKind::mini;
  return options(allMapLooks, [mini](MapLook look) { return caption(look, mini); });
}

QVariantList MapSectionModel::zoomOptions() const {
  return options(allMapZoomPresets, [](MapZoomPreset preset) { return caption(preset); });
}

QVariantList MapSectionModel::animationOptions() const {
  QVariantList list;
  for (const MapAnimationMode mode : {MapAnimationMode::automatic, MapAnimationMode::eco, MapAnimationMode::full}) {
    // The map's own fixed palette: the current mode lit, the others dim.
    const bool current = mode == mode_;
    QColor fill = current ? MapInk::text() : MapInk::background(), border = MapInk::text();
    fill.setAlphaF(current ? 0.16f : 0.7f);
    border.setAlphaF(current ? 0.3f : 0.12f);
    list.push_back(QVariantMap{{"value", qs(rawValue(mode))},
                               {"title", qs(caption(mode))},
                               {"current", current},
                               {"ink", current ? MapInk::text() : MapInk::textTertiary()},
                               {"fill", fill},
                               {"border", border}});
  }
  return list;
}

bool MapSectionModel::animate() const {
  return active_ && mapsection::shouldAnimate(windowVisible_, reduceMotion_, mode_, motionActive_);
}

double MapSectionModel::frameInterval() const { return mapsection::frameInterval(mode_, kind_ == MapViewKind::mini); }

QString MapSectionModel::stageCaption() const { return upper(caption(kind_)); }

QColor MapSectionModel::stageFill() const {
  switch (kind_) {
    case MapViewKind::flat:
    case MapViewKind::globe: return MapInk::background();
    case MapViewKind::mini: return miniearth::background(miniStyle_);
    case MapViewKind::lan: break;
  }
  return MapInk::surface();
}
QString MapSectionModel::stageSubtitle() const { return upper(mapsection::subtitle(kind_)); }

QString MapSectionModel::emptyText() const {
  return isWorld(kind_) ? QStringLiteral("Apps and the servers they reach appear here as soon as they connect.")
                        : QStringLiteral("No devices found on this network yet.");
}

QString MapSectionModel::sourceLine() const {
  return qs(mapsection::sourceLine(kind_, geo_, assets_.home ? std::optional(assets_.home->source) : std::nullopt));
}
QString MapSectionModel::listTitle() const { return qs(mapsection::listTitle(kind_)); }

QString MapSectionModel::footnote() const {
  return qs(mapsection::footnote(kind_, world_, lanData_.omitted).value_or(""));
}

QString MapSectionModel::attributionText() const { return qs(geoIPProviderTitle); }
QString MapSectionModel::attributionURL() const { return qs(geoIPProviderURL); }

std::optional<MapItemInfo> MapSectionModel::tooltipItem(const std::string& id) const {
  auto found = std::ranges::find(legend_, id, &MapItemInfo::id);
  if (found == legend_.end()) return std::nullopt;
  return *found;
}

std::optional<MapItemInfo> MapSectionModel::detailItem() const {
  // The selection when there is one, even one no longer listed (then the hint), else the hover.
  const std::optional<std::string>& key = selection_ ? selection_ : hover_;
  return key ? tooltipItem(*key) : std::nullopt;
}

std::optional<MapItemInfo> MapSectionModel::hoveredItem() const {
  return hover_ && hoverPoint_ ? tooltipItem(*hover_) : std::nullopt;
}

QVariantMap MapSectionModel::detail() const {
  const auto item = detailItem();
  return item ? itemMap(*item) : QVariantMap{};
}

QVariantMap MapSectionModel::tooltip() const {
  auto item = hoveredItem();
  if (!item) return {};
  if (item->rows.size() > 6) item->rows.resize(6);
  return itemMap(*item);
}

Tone MapSectionModel::detailTone() const {
  const auto item = detailItem();
  return MapInk::verdictTone(item ? item->verdict : Verdict::allow);
}
bool MapSectionModel::detailQuiet() const {
  const auto item = detailItem();
  return item && item->quiet;
}
Tone MapSectionModel::tooltipTone() const {
  const auto item = hoveredItem();
  return MapInk::verdictTone(item ? item->verdict : Verdict::allow);
}
bool MapSectionModel::tooltipQuiet() const {
  const auto item = hoveredItem();
  return item && item->quiet;
}

QPointF MapSectionModel::tooltipOrigin(QPointF at, double stageWidth, double stageHeight, double width,
                                       double height) const {
  const auto origin = mapsection::tooltipOrigin(at.x(), at.y(), stageWidth, stageHeight, width, height);
  return {origin.x, origin.y};
}

void MapSectionModel::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active_) {
    // Shown: the first refresh at once, then once a second; the idle clock starts afresh.
    motionActive_ = true;
    if (lanShown() && environment_) environment_->lan().viewAppeared();
    refresh(false);
    rebuildDecisions();
    refreshTimer_.start();
    if (mode_ == MapAnimationMode::automatic) idleTimer_.start();
    loadAssets();
  } else {
    refreshTimer_.stop();
    idleTimer_.stop();
  }
  pushToStage();
  Q_EMIT changed();
}

void MapSectionModel::setWindowVisible(bool visible) {
  if (visible == windowVisible_) return;
  windowVisible_ = visible;
  pushToStage();
  Q_EMIT changed();
}

void MapSectionModel::setReduceMotion(bool reduce) {
  if (reduce == reduceMotion_) return;
  reduceMotion_ = reduce;
  pushToStage();
  Q_EMIT changed();
}

void MapSectionModel::noteInteraction() {
  motionActive_ = true;
  if (mode_ == MapAnimationMode::automatic && active_) {
    idleTimer_.start();
  } else {
    idleTimer_.stop();
  }
}

void MapSectionModel::idleExpired() {
  if (mode_ != MapAnimationMode::automatic || !motionActive_) return;
  motionActive_ = false;
  pushToStage();
  Q_EMIT changed();
}

void MapSectionModel::setViewKind(const QString& raw) {
  const auto kind = mapViewKind(raw.toStdString());
  if (!kind || *kind == kind_) return;
  if (mapsection::clearsSelection(kind_, *kind)) {
    selection_.reset();
    hover_.reset();
    hoverPoint_.reset();
  }
  kind_ = *kind;
  store(viewKey, rawValue(kind_));
  if (lanShown() && active_ && environment_) environment_->lan().viewAppeared();
  noteInteraction();
  rebuildLegend();
  pushToStage();
  Q_EMIT changed();
}

void MapSectionModel::setLook(const QString& raw) {
  const auto look = mapLook(raw.toStdString());
  if (!look || *look == currentLook()) return;
  if (kind_ == MapViewKind::mini) {
    miniStyle_ = *look;
    store(miniStyleKey, rawValue(*look));
  } else {
    style_ = *look;
    store(styleKey, rawValue(*look));
  }
  noteInteraction();
  pushToStage();
  Q_EMIT changed();
}

void MapSectionModel::setZoomPreset(const QString& raw) {
  const auto preset = mapZoomPreset(raw.toStdString());
  if (!preset) return;
  zoom_ = *preset;
  if (stage_) {
    const auto target = mapsection::zoomTarget(zoom_);
    stage_->zoomTo(target.zoom, target.centre.lon, target.centre.lat);
  }
  noteInteraction();
  pushToStage();
  Q_EMIT changed();
}

void MapSectionModel::setAnimationMode(const QString& raw) {
  const auto mode = mapAnimationMode(raw.toStdString());
  if (!mode || *mode == mode_) return;
  mode_ = *mode;
  store(animationKey, rawValue(mode_));
  noteInteraction();
  pushToStage();
  Q_EMIT changed();
}

void MapSectionModel::select(const QString& id) {
  std::optional<std::string> next = mapItemId(id);
  if (next == selection_) return;
  selection_ = std::move(next);
  noteInteraction();
  rebuildLegend();
  pushToStage();
  Q_EMIT changed();
}

void MapSectionModel::toggleRow(const QString& id) { select(selection_ && qs(*selection_) == id ? QString() : id); }

void MapSectionModel::enterRow(const QString& id) {
  if (hover_ && qs(*hover_) == id) return;
  hover_ = id.toStdString();
  // The pointer is over the legend, not the stage: no tooltip.
  hoverPoint_.reset();
  noteInteraction();
  rebuildLegend();
  pushToStage();
  Q_EMIT changed();
}

void MapSectionModel::leaveRow(const QString& id) {
  if (!hover_ || qs(*hover_) != id) return;
  hover_.reset();
  hoverPoint_.reset();
  noteInteraction();
  rebuildLegend();
  pushToStage();
  Q_EMIT changed();
}

void MapSectionModel::setHover(const QString& id, QPointF point) {
  std::optional<std::string> next = mapItemId(id);
  std::optional<QPointF> at = next ? std::optional(point) : std::nullopt;
  if (next == hover_ && at == hoverPoint_) return;
  const bool changedItem = next != hover_;
  hover_ = std::move(next);
  hoverPoint_ = at;
  if (changedItem) {
    noteInteraction();
    rebuildLegend();
  }
  Q_EMIT changed();
}

void MapSectionModel::showConnections() {
  const QVariantMap shown = detail();
  const QString search = shown.value("search").toString();
  if (!search.isEmpty()) environment_->showConnections(search.toStdString());
}

void MapSectionModel::attachStage(WorldStage* stage) {
  stage_ = stage;
  if (!stage_) return;
  const auto target = mapsection::zoomTarget(zoom_);
  stage_->zoomTo(target.zoom, target.centre.lon, target.centre.lat);
  stage_->setAssets(assets_);
  pushToStage();
}

void MapSectionModel::attachMiniEarth(MiniEarthStage* stage) {
  miniEarth_ = stage;
  if (!miniEarth_) return;
  miniEarth_->setAssets(assets_);
  pushToStage();
}

void MapSectionModel::pushToStage() {
  lanStage_->setData(lanData_);
  lanStage_->setLocalAddress(localAddress());
  lanStage_->setLook(style_);
  lanStage_->setAnimate(lanShown() && animate());
  lanStage_->setFocus(selection_, hover_);
  if (miniEarth_) {
    miniEarth_->setData(world_);
    miniEarth_->setLook(qs(rawValue(miniStyle_)));
    miniEarth_->setFrameInterval(frameInterval());
    miniEarth_->setReduceMotion(reduceMotion_);
    miniEarth_->setAnimate(animate() && kind_ == MapViewKind::mini);
    miniEarth_->setSelection(selection());
    miniEarth_->showHover(hover());
  }
  if (!stage_) return;
  stage_->setData(world_);
  stage_->setGlobe(globe());
  stage_->setLook(look());
  stage_->setFrameInterval(frameInterval());
  // Hidden behind the diagram or the Mini Earth, the world stage stands still.
  stage_->setAnimate(animate() && !lanShown() && kind_ != MapViewKind::mini);
  stage_->setSelection(selection());
  stage_->showHover(hover());
}

void MapSectionModel::refresh(bool force) {
  if (!environment_) return;
  const std::vector<FlowEvent>& events = environment_->connectionLog().events();
  const std::set<std::string> pending = mapsection::pendingKeys(environment_->prompts().pending());
  LANMonitor& lan = environment_->lan();
  const std::optional<Date> scan = lan.lastScan();
  const std::string token = mapsection::changeToken(events, pending, lan.devices().size(),
                                                    scan ? std::optional(scan->unixTime()) : std::nullopt);
  if (!force && token == dataToken_) return;
  dataToken_ = token;
  geo_ = environment_->geoState();
  // Countries are placed at their centres from the world file: until it is read, by region.
  WorldMapData::Lookup lookup = [](const std::string&) -> std::optional<GeoPoint> { return std::nullopt; };
  if (geo_.placesByDatabase() && assets_.world) {
    if (auto database = environment_->geoDatabase()) lookup = countryCentreLookup(*database, *assets_.world);
  }
  const std::unordered_set<std::string> keys(pending.begin(), pending.end());
  WorldMapData next = WorldMapData::build(events, lookup, destinationLimit, keys, environment_->programEntries());
  LANMapData nextLAN = LANMapData::build(lan.devices(), events, lanNodeLimit, *makers_);
  const bool same = next == world_ && nextLAN == lanData_;
  world_ = std::move(next);
  lanData_ = std::move(nextLAN);
  rebuildLegend();
  pushToStage();
  if (!same || force) Q_EMIT changed();
}

std::optional<std::string> MapSectionModel::localAddress() const {
  if (!environment_) return std::nullopt;
  const std::vector<LANDevice>& devices = environment_->lan().devices();
  const std::optional<std::string> preferred = devices.empty() ? std::nullopt : devices.front().interface;
  return mapsection::localAddress(preferred, environment_->interfaces());
}

void MapSectionModel::rebuildLegend() {
  std::vector<MapItemInfo> items;
  if (isWorld(kind_)) {
    const std::string country = assets_.home ? assets_.home->name : std::string("Unknown");
    items.push_back(MapItemInfo::home(country, static_cast<int>(world_.destinations.size()), localAddress(),
                                      assets_.home ? std::optional(assets_.home->source) : std::nullopt));
    for (const MapDestination& destination : world_.destinations)
      items.push_back(MapItemInfo::destination(destination));
  } else {
    for (const LANMapNode& node : lanData_.nodes) items.push_back(MapItemInfo::device(node));
  }
  legend_ = items;
  std::vector<QVariantMap> rows;
  rows.reserve(items.size());
  for (const MapItemInfo& item : items) {
    rows.push_back({{"key", qs(item.id)},
                    {"title", qs(item.title)},
                    {"listDetail", qs(item.listDetail)},
                    {"trailing", qs(item.trailing)},
                    {"tone", QVariant::fromValue(MapInk::verdictTone(item.verdict))},
                    {"quiet", item.quiet},
                    {"selected", selection_ == item.id},
                    {"hovered", hover_ == item.id},
                    {"accessibleName", qs(item.title + ", " + item.listDetail + ", " + verdictWord(item))}});
  }
  items_->setRows(std::move(rows));
}

void MapSectionModel::rebuildDecisions() {
  const std::vector<AppSummary> summaries = AppSummary::build(environment_->connectionLog().events());
  std::vector<QVariantMap> rows;
  rows.reserve(summaries.size());
  for (const AppSummary& summary : summaries) {
    rows.push_back({{"key", qs(summary.id)},
                    {"name", qs(displayNameFromPath(summary.identity, environment_->programEntries()))},
                    {"line", qs(mapsection::decisionLine(summary.events.size(), summary.hosts.size(),
                                                         summary.count(Verdict::deny)))},
                    {"path", qs(summary.identity.path)},
                    {"identity", identityMap(summary.identity)},
                    {"first", rows.empty()}});
  }
  decisions_->setRows(std::move(rows));
}

void MapSectionModel::loadAssets() {
  if (loaded_ || loading_ || !environment_) return;
  loading_ = true;
  if (loader_.joinable()) loader_.join();
  loader_ = std::thread([this, source = environment_->worldSource()] {
    auto result = std::make_shared<std::expected<WorldAssets, std::string>>(
        std::unexpected(std::string("The world file could not be read.")));
    runTask("map.world", [&] { *result = loadWorldAssets(source); });
    // The model joins this thread before it goes, so it is there to receive.
    QMetaObject::invokeMethod(
        this,
        [this, result, path = source.worldFile] {
          loading_ = false;
          loaded_ = true;
          if (*result) {
            assets_ = std::move(**result);
            if (stage_) stage_->setAssets(assets_);
            if (miniEarth_) miniEarth_->setAssets(assets_);
            // The countries' centres are known now: destinations move from their regions.
            refresh(true);
          } else {
            // The placeholder stays: ocean and graticule, the destinations still placed.
            mapLog().error("The world map shows no land: " + path.string() + ": " + result->error());
          }
          Q_EMIT assetsLoaded();
        },
        Qt::QueuedConnection);
  });
  nameThread(loader_, "quillot.corvane.map.world");
}

}  // namespace corvane
