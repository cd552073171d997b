#include "corvane/app/map/MiniEarthStage.hpp"

#include "corvane/app/map/MapItemInfo.hpp"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cmath>
#include <numbers>
#include <random>

namespace corvane {
namespace {

constexpr float pi = 3.1415925F;
constexpr float degreesPerRadian = float(180 / std::numbers::pi);

void put(QByteArray& bytes, std::initializer_list<float> values) {
  for (float v : values) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
}

QVector3D vec(Vec3f v) { return {v[0], v[1], v[2]}; }

QQuaternion quaternion(Vec4f q) { return QQuaternion(q[3], q[0], q[1], q[2]); }

// Position, then the mark's kind (0 allow, 1 ask, 2 deny, 3 this computer) and its opacity: the
// shader takes the colour of the kind from the stage.
void markVertex(QByteArray& bytes, QVector3D p, float kind, float alpha) {
  put(bytes, {p.x(), p.y(), p.z(), kind, alpha});
}

}  // namespace

MiniEarthStage::MiniEarthStage(QQuickItem* parent)
    : QQuickItem(parent), labelLayer_(new MapLabelLayer(this)), kit_(miniEarthGeometryKit()) {
  setAcceptHoverEvents(true);
  setAcceptedMouseButtons(Qt::LeftButton);
  // Over the 3D view the QML puts in, shown once there is a globe to label.
  labelLayer_->setZ(1);
  labelLayer_->setVisible(false);
  for (auto** g :
       {&planet_, &wire_, &coreTrails_, &haloTrails_, &pillars_, &caps_, &ring_, &baseRings_, &ticks_, &stars_}) {
    if (kit_) *g = kit_->make(this);
  }
  clock_.start();
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(int(std::lround(frameInterval_ * 1000)));
  connect(&timer_, &QTimer::timeout, this, [this] { advance(now()); });
  connect(this, &QQuickItem::visibleChanged, this, &MiniEarthStage::refresh);

  // The fixed pieces: the base's three rings and its ticks, and the stars.
  QByteArray rings;
  std::vector<std::uint32_t> ringPairs;
  std::uint32_t base = 0;
  for (float r : {1.02F, 1.32F, 1.38F}) {
    for (int i = 0; i <= 96; ++i) {
      const float theta = float(i) / 96 * 2 * pi;
      put(rings, {r * std::cos(theta), 0, r * std::sin(theta)});
    }
    for (std::uint32_t j = 0; j < 96; ++j) ringPairs.insert(ringPairs.end(), {base + j, base + j + 1});
    base += 97;
  }
  fill(baseRings_, MiniEarthPrimitive::lines, rings, ringPairs, false, false, false);
  QByteArray ticks;
  for (int i = 0; i < 72; ++i) {
    const float theta = float(i) / 72 * 2 * pi, outer = i % 6 == 0 ? 1.5F : 1.43F;
    put(ticks,
        {1.38F * std::cos(theta), 0, 1.38F * std::sin(theta), outer * std::cos(theta), 0, outer * std::sin(theta)});
  }
  fill(ticks_, MiniEarthPrimitive::lines, ticks, {}, false, false, false);
  // Stars on the far half of a sphere of radius 40, different at every launch.
  std::mt19937 random{std::random_device{}()};
  std::uniform_real_distribution<float> spread(-1, 1), depth(0, 1);
  QByteArray stars;
  for (int i = 0; i < 420; ++i) {
    QVector3D s(spread(random), spread(random), -depth(random));
    if (s.lengthSquared() < 1e-6F) s = {0, 0, -1};
    s = s.normalized() * 40;
    put(stars, {s.x(), s.y(), s.z()});
  }
  fill(stars_, MiniEarthPrimitive::points, stars, {}, false, false, false);
  // The ring around home: a flat band from radius 0.03 to 0.036, lying in its own XZ plane.
  QByteArray band;
  std::vector<std::uint32_t> bandIndices;
  for (std::uint32_t k = 0; k <= 48; ++k) {
    const float theta = float(k) / 48 * 2 * pi;
    put(band,
        {0.03F * std::cos(theta), 0, 0.03F * std::sin(theta), 0.036F * std::cos(theta), 0, 0.036F * std::sin(theta)});
    if (k < 48) bandIndices.insert(bandIndices.end(), {2 * k, 2 * k + 1, 2 * k + 2, 2 * k + 1, 2 * k + 3, 2 * k + 2});
  }
  fill(ring_, MiniEarthPrimitive::triangles, band, bandIndices, false, false, false);
}

MiniEarthStage::~MiniEarthStage() {
  // The mesh's thread posts back to this item: it must be done before the item goes.
  if (builder_.joinable()) builder_.join();
}

QString MiniEarthStage::look() const {
  const auto raw = rawValue(scene_.look());
  return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

void MiniEarthStage::setLook(const QString& look) {
  const auto parsed = mapLook(look.toStdString());
  if (!parsed || (*parsed == scene_.look() && !scene_.planetUniforms().empty())) return;
  scene_.apply(*parsed);
  Q_EMIT lookChanged();
  Q_EMIT frameChanged();
}

void MiniEarthStage::setAnimate(bool animate) {
  if (animate == animate_) return;
  animate_ = animate;
  scene_.setAnimating(animate_, reduceMotion_, now());
  Q_EMIT animateChanged();
  refresh();
}

void MiniEarthStage::setReduceMotion(bool reduce) {
  if (reduce == reduceMotion_) return;
  reduceMotion_ = reduce;
  scene_.setAnimating(animate_, reduceMotion_, now());
  Q_EMIT animateChanged();
  refresh();
}

void MiniEarthStage::setFrameInterval(double seconds) {
  if (!(seconds > 0) || seconds == frameInterval_) return;
  frameInterval_ = seconds;
  timer_.setInterval(int(std::lround(seconds * 1000)));
  Q_EMIT animateChanged();
}

void MiniEarthStage::setSelection(const QString& id) {
  std::optional<std::string> next = mapItemId(id);
  if (next == selection_) return;
  selection_ = std::move(next);
  if (assets_.home) scene_.turn(selection_, data_, assets_.home->coord);
  refreshFocus();
  Q_EMIT selectionChanged();
  // Without the timer a turn arrives at once.
  if (!timer_.isActive()) advance(now());
}

QString MiniEarthStage::message() const {
  return scene_.failed() || !graphicsAvailable()
             ? QStringLiteral("The Mini Earth needs 3D graphics, which this desktop did not provide.")
             : QString();
}

QString MiniEarthStage::accessibleValue() const {
  // Every destination of the data, also those beyond the forty the globe draws.
  const auto count = data_.destinations.size();
  return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("destination")
                                                           : QStringLiteral("destinations"));
}

QQuaternion MiniEarthStage::pitchRotation() const {
  return QQuaternion::fromAxisAndAngle(1, 0, 0, scene_.pitch() * degreesPerRadian);
}

QQuaternion MiniEarthStage::yawRotation() const {
  return QQuaternion::fromAxisAndAngle(0, 1, 0, scene_.yaw() * degreesPerRadian);
}

QQuaternion MiniEarthStage::tickRotation() const {
  return QQuaternion::fromAxisAndAngle(0, 1, 0, scene_.tickAngle() * degreesPerRadian);
}

QVector3D MiniEarthStage::cameraPosition() const { return vec(scene_.camera().position); }

QQuaternion MiniEarthStage::cameraRotation() const {
  // The camera looks down -Z; tilt it down onto the target.
  const auto& c = scene_.camera();
  const QVector3D toward = vec(c.target) - vec(c.position);
  return QQuaternion::fromDirection(-toward.normalized(), {0, 1, 0});
}

QVariantList MiniEarthStage::palette() const {
  QVariantList out;
  for (const auto& c : scene_.planetUniforms()) out.push_back(QVector4D(c[0], c[1], c[2], c[3]));
  while (out.size() < 8) out.push_back(QVector4D(0, 0, 0, 1));
  return out;
}

QVector4D MiniEarthStage::glowColour() const {
  const auto c = miniearth::linear(miniearth::palette(scene_.look())[8]);
  return {c[0], c[1], c[2], 1};
}

QVariantList MiniEarthStage::verdictColours() const {
  QVariantList out;
  for (const QColor& c : {MapInk::blue(), MapInk::amber(), MapInk::red(), QColor::fromRgbF(0.9F, 0.91F, 0.92F)})
    out.push_back(QVector4D(float(c.redF()), float(c.greenF()), float(c.blueF()), 1));
  return out;
}

QColor MiniEarthStage::coreColour() const { return miniearth::palette(scene_.look())[0]; }
QColor MiniEarthStage::baseColour() const { return miniearth::palette(scene_.look())[4]; }
QColor MiniEarthStage::background() const { return miniearth::background(scene_.look()); }

QVector3D MiniEarthStage::ringPosition() const { return vec(scene_.ringPosition().value_or(Vec3f{0, 1, 0})); }

QQuaternion MiniEarthStage::ringRotation() const {
  const Vec3f p = scene_.ringPosition().value_or(Vec3f{0, 1, 0});
  const QVector3D d = vec(p).normalized();
  return quaternion(miniearth::upRotation({d.x(), d.y(), d.z()}));
}

void MiniEarthStage::setAssets(WorldAssets assets) {
  assets_ = std::move(assets);
  prepare();
  setData(data_);
}

void MiniEarthStage::setData(WorldMapData data) {
  data_ = std::move(data);
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < std::min(data_.destinations.size(), miniearth::maxDestinations); ++i)
    ids.push_back(data_.destinations[i].id);
  const std::optional<GeoCoord> home =
      assets_.home ? std::optional(assets_.home->coord) : std::optional<GeoCoord>(std::nullopt);
  // The layer is rebuilt when the destinations or home change, not on every refresh of their counts.
  if (ids != shownIds_ || home != shownHome_) {
    shownIds_ = std::move(ids);
    shownHome_ = home;
    scene_.update(data_, home.value_or(GeoCoord{}));
    rebuildLayer();
  }
  refreshLabels();
  Q_EMIT layerChanged();
}

void MiniEarthStage::fill(QObject* geometry, MiniEarthPrimitive primitive, const QByteArray& vertices,
                          const std::vector<std::uint32_t>& indices, bool uv0, bool uv1, bool colour) const {
  if (kit_ && geometry) kit_->fill(geometry, primitive, vertices, indices, uv0, uv1, colour);
}

bool MiniEarthStage::graphicsAvailable() const {
  // Without the 3D library there are no geometries to draw.
  if (!kit_) return false;
  // The window's own renderer, once there is one: the software scene graph draws no 3D.
  if (QQuickWindow* w = window()) return QSGRendererInterface::isApiRhiBased(w->rendererInterface()->graphicsApi());
  return QSGRendererInterface::isApiRhiBased(QQuickWindow::graphicsApi());
}

bool MiniEarthStage::softwareRasteriser() {
  // Asked once, on the main thread, of a context of the driver's own.
  static const bool software = [] {
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL) return false;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) return false;
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray renderer = name ? QByteArray(name).toLower() : QByteArray();
    context.doneCurrent();
    return renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("swrast");
  }();
  return software;
}

void MiniEarthStage::prepare() {
  if (preparing_ || scene_.mesh() || !assets_.world || assets_.world->mask.empty()) return;
  preparing_ = true;
  std::vector<float> mask = assets_.world->mask;
  builder_ = std::thread([this, mask = std::move(mask)] {
    auto mesh = std::make_shared<const MiniEarthMesh>(MiniEarthMesh::build(mask, MiniEarthMesh::subdivisions));
    QMetaObject::invokeMethod(
        this,
        [this, mesh] {
          if (builder_.joinable()) builder_.join();
          install(mesh, graphicsAvailable());
        },
        Qt::QueuedConnection);
  });
}

void MiniEarthStage::install(std::shared_ptr<const MiniEarthMesh> mesh, bool graphics) {
  preparing_ = false;
  if (scene_.installed() || scene_.failed() || !mesh) return;
  scene_.install(mesh, graphics);
  if (scene_.installed()) {
    // The shared vertices: position, then (relief, land) and (lake, ice); the triangles index them.
    QByteArray vertices;
    vertices.reserve(qsizetype(mesh->shared.size() * 7 * 4));
    for (const std::uint32_t i : mesh->shared) {
      const auto& p = mesh->positions[i];
      const auto& a = mesh->attributes[i];
      put(vertices, {p[0], p[1], p[2], a[0], a[1], a[2], a[3]});
    }
    fill(planet_, MiniEarthPrimitive::triangles, vertices, mesh->indices, true, true, false);
    std::vector<std::uint32_t> edges;
    edges.reserve(mesh->indices.size() * 2);
    for (std::size_t t = 0; t + 2 < mesh->indices.size(); t += 3) {
      const std::uint32_t a = mesh->indices[t], b = mesh->indices[t + 1], c = mesh->indices[t + 2];
      edges.insert(edges.end(), {a, b, b, c, c, a});
    }
    fill(wire_, MiniEarthPrimitive::lines, vertices, edges, true, true, false);
    rebuildLayer();
    scene_.setAnimating(animate_, reduceMotion_, now());
  }
  Q_EMIT stateChanged();
  Q_EMIT lookChanged();
  Q_EMIT layerChanged();
  Q_EMIT frameChanged();
  refreshLabels();
  // Asked to animate before the mesh was there: it turns from now on.
  refresh();
  Q_EMIT installed();
}

void MiniEarthStage::rebuildLayer() {
  if (scene_.layerVersion() == layerBuilt_) return;
  layerBuilt_ = scene_.layerVersion();
  // The arcs: a thin core and a wide halo each, every vertex carrying along/around, the trail's
  // phase and kind, and its colour with the emphasis.
  QByteArray core, halo;
  std::vector<std::uint32_t> coreIndices, haloIndices;
  for (const auto& trail : scene_.trails()) {
    for (auto [bytes, indices, radius, emphasis] :
         {std::tuple{&core, &coreIndices, miniearth::coreRadius, trail.emphasis},
          std::tuple{&halo, &haloIndices, miniearth::haloRadius, trail.emphasis * 0.22F}}) {
      const auto tube = miniearth::tube(trail.arc, miniearth::tubeSides, radius);
      const auto first = std::uint32_t(bytes->size() / (7 * 4));
      for (std::size_t i = 0; i < tube.positions.size(); ++i) {
        const auto& p = tube.positions[i];
        put(*bytes, {p[0], p[1], p[2], tube.coords[i][0], emphasis, trail.phase, trail.mode});
      }
      for (auto index : tube.indices) indices->push_back(first + index);
    }
  }
  fill(coreTrails_, MiniEarthPrimitive::triangles, core, coreIndices, true, true, false);
  fill(haloTrails_, MiniEarthPrimitive::triangles, halo, haloIndices, true, true, false);

  // The marks: a pillar from the surface and a pyramid cap on its tip, a focused cap larger.
  QByteArray pillars, caps;
  std::vector<std::uint32_t> pillarIndices, capIndices;
  for (const auto& mark : scene_.marks()) {
    const QQuaternion q = quaternion(miniearth::upRotation(mark.normal));
    const QVector3D n = vec(mark.normal);
    const QVector3D foot = n * mark.base;
    const float w = 0.0055F;
    const float kind = mark.id == MiniEarthScene::homeId ? 3.0F : mark.kind;
    auto first = std::uint32_t(pillars.size() / (5 * 4));
    for (float y : {0.0F, mark.height})
      for (auto [x, z] : {std::pair{-w, -w}, std::pair{w, -w}, std::pair{w, w}, std::pair{-w, w}})
        markVertex(pillars, foot + q.rotatedVector({x, y, z}), kind, 0.85F);
    for (std::uint32_t s = 0; s < 4; ++s) {
      const std::uint32_t a = first + s, b = first + (s + 1) % 4;
      pillarIndices.insert(pillarIndices.end(), {a, b, a + 4, b, b + 4, a + 4});
    }
    const float k = scene_.capScale(mark.id), half = 0.015F * k, tall = 0.028F * k;
    const QVector3D tip = vec(mark.tip);
    first = std::uint32_t(caps.size() / (5 * 4));
    for (auto [x, z] : {std::pair{-half, -half}, std::pair{half, -half}, std::pair{half, half}, std::pair{-half, half}})
      markVertex(caps, tip + q.rotatedVector({x, 0, z}), kind, 0.7F);
    markVertex(caps, tip + q.rotatedVector({0, tall, 0}), kind, 1);
    for (std::uint32_t s = 0; s < 4; ++s)
      capIndices.insert(capIndices.end(), {first + s, first + (s + 1) % 4, first + 4});
    capIndices.insert(capIndices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
  }
  fill(pillars_, MiniEarthPrimitive::triangles, pillars, pillarIndices, true, false, false);
  fill(caps_, MiniEarthPrimitive::triangles, caps, capIndices, true, false, false);
}

void MiniEarthStage::refreshFocus() {
  scene_.setFocus(hover_ ? hover_ : selection_);
  if (scene_.installed()) rebuildLayer();
  refreshLabels();
}

void MiniEarthStage::refreshLabels() {
  const std::string homeName = assets_.home ? assets_.home->name : std::string();
  labelLayer_->setVisible(scene_.installed());
  labelLayer_->setLabels(scene_.labels(selection_, data_, homeName), miniearth::labelLimit);
}

void MiniEarthStage::advance(double seconds) {
  scene_.advance(!animate_ || reduceMotion_, seconds);
  Q_EMIT frameChanged();
  refreshLabels();
  // A turn still on its way keeps the timer going for its last frames.
  if (!animate_ && !scene_.target() && timer_.isActive()) timer_.stop();
}

void MiniEarthStage::refresh() {
  const bool run = animate_ && isVisible() && scene_.installed();
  if (run && !timer_.isActive()) timer_.start();
  if (!run) {
    timer_.stop();
    advance(now());
  }
}

void MiniEarthStage::setHover(std::optional<std::string> id, QPointF at) {
  const QPointF point = id ? at : QPointF();
  if (id == hover_ && point == hoverPoint_) return;
  const bool changed = id != hover_;
  hover_ = std::move(id);
  hoverPoint_ = point;
  if (changed) refreshFocus();
  Q_EMIT hoverChanged();
}

void MiniEarthStage::showHover(const QString& id) {
  std::optional<std::string> next = mapItemId(id);
  if (next == hover_) return;
  hover_ = std::move(next);
  hoverPoint_ = QPointF();
  refreshFocus();
  // A still globe draws the focused cap and the dimmed trails now.
  if (!timer_.isActive()) advance(now());
}

void MiniEarthStage::hoverMoveEvent(QHoverEvent* event) {
  if (pressedAt_) return;
  const QPointF at = event->position();
  setHover(scene_.markAt(at.x(), at.y()), at);
}

void MiniEarthStage::hoverLeaveEvent(QHoverEvent*) { setHover(std::nullopt, {}); }

void MiniEarthStage::mousePressEvent(QMouseEvent* event) {
  pressedAt_ = lastAt_ = event->position();
  moved_ = 0;
  event->accept();
}

void MiniEarthStage::mouseMoveEvent(QMouseEvent* event) {
  if (!lastAt_) return;
  const QPointF at = event->position(), step = at - *lastAt_;
  moved_ += std::abs(step.x()) + std::abs(step.y());
  lastAt_ = at;
  if (moved_ <= miniearth::clickSlop) return;
  scene_.drag(step.x(), step.y(), now());
  setHover(std::nullopt, {});
  if (!timer_.isActive()) advance(now());
}

void MiniEarthStage::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressedAt_) return;
  if (moved_ <= miniearth::clickSlop) {
    const QPointF at = event->position();
    const auto id = scene_.markAt(at.x(), at.y());
    // A click on the selected mark or on empty space clears the selection.
    setSelection(id && id != selection_ ? QString::fromStdString(*id) : QString());
  }
  scene_.release(now());
  pressedAt_.reset();
  lastAt_.reset();
}

void MiniEarthStage::geometryChange(const QRectF& next, const QRectF& previous) {
  QQuickItem::geometryChange(next, previous);
  labelLayer_->setSize(next.size());
  scene_.fitCamera(next.width(), next.height());
  Q_EMIT frameChanged();
  refreshLabels();
}

void MiniEarthStage::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemSceneChange) {
    Q_EMIT stateChanged();
    refresh();
  }
}

}  // namespace corvane
