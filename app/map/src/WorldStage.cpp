#include "corvane/app/map/WorldStage.hpp"

#include "corvane/app/map/MapItemInfo.hpp"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace corvane {
namespace {

// A press that moves further than this is a drag, not a click.
constexpr double dragSlop = 4;
constexpr double degreesPerRadian = 180 / std::numbers::pi;

}  // namespace

WorldStage::WorldStage(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setAcceptHoverEvents(true);
  setAcceptedMouseButtons(Qt::LeftButton);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] {
    const double seconds = sinceTick_.isValid() ? sinceTick_.restart() / 1000.0 : frameInterval_;
    advance(std::min(seconds, 0.25));
  });
  connect(this, &QQuickItem::visibleChanged, this, &WorldStage::refresh);
  motion_.settle();
}

void WorldStage::setGlobe(bool globe) {
  if (globe == globe_) return;
  globe_ = globe;
  setHover(std::nullopt, {});
  Q_EMIT stageChanged();
  update();
}

QString WorldStage::look() const {
  return QString::fromUtf8(rawValue(look_).data(), qsizetype(rawValue(look_).size()));
}

void WorldStage::setLook(const QString& look) {
  const auto parsed = mapLook(look.toStdString());
  if (!parsed || *parsed == look_) return;
  look_ = *parsed;
  Q_EMIT stageChanged();
  update();
}

void WorldStage::setAnimate(bool animate) {
  if (animate == animate_) return;
  animate_ = animate;
  Q_EMIT stageChanged();
  refresh();
}

void WorldStage::setFrameInterval(double seconds) {
  if (!(seconds > 0) || seconds == frameInterval_) return;
  frameInterval_ = seconds;
  timer_.setInterval(int(std::lround(seconds * 1000)));
  Q_EMIT stageChanged();
}

void WorldStage::setSelection(const QString& id) {
  std::optional<std::string> next = mapItemId(id);
  if (next == selection_) return;
  selection_ = std::move(next);
  Q_EMIT selectionChanged();
  update();
}

void WorldStage::setAssets(WorldAssets assets) {
  assets_ = std::move(assets);
  update();
}

void WorldStage::setData(WorldMapData data) {
  if (data == data_) return;
  data_ = std::move(data);
  if (hover_ && !data_.destination(*hover_)) setHover(std::nullopt, {});
  update();
}

void WorldStage::zoomTo(double zoom, double lon, double lat) {
  motion_.zoomTarget = zoom;
  motion_.centerTarget = {lon, lat};
  refresh();
}

void WorldStage::advance(double seconds) {
  motion_.step(seconds, animate_ && globe_);
  if (!animate_ && motion_.settled()) timer_.stop();
  update();
}

void WorldStage::refresh() {
  // Without animation the camera jumps and nothing ticks: a still map draws only on change.
  if (!animate_) motion_.settle();
  const bool run = isVisible() && (animate_ || !motion_.settled());
  if (run && !timer_.isActive()) {
    timer_.setInterval(int(std::lround(frameInterval_ * 1000)));
    sinceTick_.start();
    timer_.start();
  } else if (!run) {
    timer_.stop();
  }
  update();
}

std::optional<std::string> WorldStage::hitAt(QPointF at) const {
  return WorldMapRenderer::hitTest(WorldFrame{.assets = assets_, .data = data_, .camera = camera()}, {at.x(), at.y()});
}

void WorldStage::setHover(std::optional<std::string> id, QPointF at) {
  if (id == hover_ && (!id || at == hoverPoint_)) return;
  const bool changed = id != hover_;
  hover_ = std::move(id);
  hoverPoint_ = hover_ ? at : QPointF();
  Q_EMIT hoverChanged();
  if (changed) update();
}

void WorldStage::showHover(const QString& id) {
  std::optional<std::string> next = mapItemId(id);
  if (next == hover_) return;
  hover_ = std::move(next);
  hoverPoint_ = QPointF();
  update();
}

void WorldStage::hoverMoveEvent(QHoverEvent* event) { setHover(hitAt(event->position()), event->position()); }

void WorldStage::hoverLeaveEvent(QHoverEvent*) { setHover(std::nullopt, {}); }

void WorldStage::mousePressEvent(QMouseEvent* event) {
  pressedAt_ = event->position();
  lastDrag_ = event->position();
  dragged_ = false;
  event->accept();
}

void WorldStage::mouseMoveEvent(QMouseEvent* event) {
  if (!pressedAt_) return;
  const QPointF at = event->position();
  if (!dragged_ && std::hypot(at.x() - pressedAt_->x(), at.y() - pressedAt_->y()) < dragSlop) return;
  dragged_ = true;
  const double scale = std::max(camera().scale(), 1.0);
  motion_.pan(-(at.x() - lastDrag_.x()) / scale * degreesPerRadian,
              (at.y() - lastDrag_.y()) / scale * degreesPerRadian);
  lastDrag_ = at;
  update();
}

void WorldStage::mouseReleaseEvent(QMouseEvent* event) {
  if (pressedAt_ && !dragged_) {
    const auto hit = hitAt(event->position());
    setSelection(hit ? QString::fromStdString(*hit) : QString());
  }
  pressedAt_.reset();
  dragged_ = false;
}

void WorldStage::paint(QPainter* painter) {
  renderer_.paint(*painter, WorldFrame{.assets = assets_,
                                       .data = data_,
                                       .camera = camera(),
                                       .look = look_,
                                       .moving = animate_,
                                       .time = motion_.time(),
                                       .selection = selection_,
                                       .hover = hover_});
  ++paintedFrames_;
}

}  // namespace corvane
