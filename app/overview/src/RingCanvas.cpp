#include "corvane/app/overview/RingCanvas.hpp"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace corvane {

namespace ringcanvas {

using Case = ProtectionStatus::Case;

Tone ringTint(Case status, bool pending) {
  if (pending) return Tone::Amber;
  switch (status) {
    case Case::notInstalled:
    case Case::off:
    case Case::connecting: return Tone::Secondary;
    case Case::needsApproval:
    case Case::restartRequired:
    case Case::travel: return Tone::Amber;
    case Case::protected_: return Tone::Accent;
    case Case::locked:
    case Case::problem: return Tone::Red;
  }
  return Tone::Secondary;
}

MapPoint curvePoint(MapPoint a, MapPoint control, MapPoint b, double s) {
  const double u = 1 - s;
  return {u * u * a.x + 2 * u * s * control.x + s * s * b.x, u * u * a.y + 2 * u * s * control.y + s * s * b.y};
}

double edgeOpacity(const MapGraph::Edge& edge, double birth, double now, const MapWeights& weights) {
  const double recency = std::max(0.0, 1 - (now - edge.lastSeen) / 900);
  return birth * (weights.allowBase + weights.allowRecency * std::min(recency, 1.0));
}

double travellerPeriod(int count) { return std::max(10 / (std::log2(count + 1.0) + 1), 3.5); }

FlowDot liveFlowDot(const MapScene::LiveFlow& flow, double now) {
  const double p = flow.duration > 0 ? std::clamp((now - flow.start) / flow.duration, 0.0, 1.0) : 1.0;
  const double reach = flow.verdict == Verdict::allow ? 1 : 0.55;
  const double eased = 1 - std::pow(1 - std::min(p / 0.7, 1.0), 3);
  return {eased * reach, p < 0.7 ? 1.0 : std::max(0.0, 1 - (p - 0.7) / 0.3)};
}

double breathPeriod(int ratePerMinute) { return std::max(4.0, 5.2 - 0.05 * ratePerMinute); }

double hostDiameter(const MapGraph::HostNode& host) {
  const double d = std::min(std::log2(host.count + 1.0) + 4.5, 9.0);
  return host.dominantVerdict() == Verdict::allow ? d : d + 1.5;
}

LineStroke lineStroke(double width, double opacity) {
  if (width > 1 && width <= 1.3) return {1, std::min(1.0, opacity * width)};
  return {width, opacity};
}

}  // namespace ringcanvas

namespace {

using namespace ringcanvas;

QColor faded(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0) * color.alphaF()));
  return color;
}

QPointF qt(MapPoint point) { return {point.x, point.y}; }

double birthOf(const RingFrame& frame, const std::string& id) { return frame.scene.birthProgress(id, frame.now); }

QColor toneColor(const RingColors& colors, Tone tone) {
  switch (tone) {
    case Tone::Accent: return colors.accent;
    case Tone::Amber: return colors.amber;
    case Tone::Red: return colors.red;
    default: return colors.secondary;
  }
}

QPainterPath bowed(MapPoint a, MapPoint b, MapPoint center) {
  QPainterPath path(qt(a));
  path.quadTo(qt(curveControlPoint(a, b, center)), qt(b));
  return path;
}

QPen strokePen(QColor color, double width, Qt::PenCapStyle cap = Qt::RoundCap) {
  const LineStroke stroke = lineStroke(width, color.alphaF());
  color.setAlphaF(static_cast<float>(stroke.opacity));
  width = stroke.width;
  QPen pen(color, width, Qt::SolidLine, cap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  // The map is drawn untransformed, so a cosmetic pen looks the same and takes the raster
  // engine's fast line path instead of the general stroker (hundreds of curves a frame).
  pen.setCosmetic(true);
  return pen;
}

void dashed(QPen& pen, double on, double off) {
  // Qt's dash lengths are in pen widths.
  const double width = std::max(pen.widthF(), 0.01);
  pen.setDashPattern({on / width, off / width});
}

void circle(QPainter& painter, MapPoint center, double radius) { painter.drawEllipse(qt(center), radius, radius); }

void ellipse(QPainter& painter, MapPoint center, MapSize radius) {
  painter.drawEllipse(qt(center), radius.width, radius.height);
}

// The rings, spokes and links: what the dots travel over.
void paintBack(QPainter& painter, const RingFrame& frame) {
  const MapScene& scene = frame.scene;
  const MapWeights& weights = frame.weights;
  const RingColors& colors = frame.colors;
  const MapPoint center = scene.layout.center;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);

  // Guide rings.
  if (scene.layout.hostRadius.width > 0 && scene.layout.hostRadius.height > 0) {
    painter.setPen(strokePen(faded(colors.secondary, 0.22), 1));
    ellipse(painter, center, scene.layout.hostRadius);
    QPen ring = strokePen(faded(colors.secondary, 0.1), 1, Qt::FlatCap);
    dashed(ring, 2, 4);
    painter.setPen(ring);
    ellipse(painter, center, scene.layout.appRadius);
  }
  // Spokes.
  for (const MapGraph::AppNode& app : scene.graph.apps) {
    const auto at = scene.position(app.id);
    if (!at) continue;
    painter.setPen(strokePen(faded(colors.accent, birthOf(frame, app.id) * weights.spokeAlpha), weights.allowWidth));
    painter.drawLine(qt(center), qt(*at));
  }
  // Links: ordinary ones first, alerts on top.
  for (bool alerts : {false, true}) {
    for (const MapGraph::Edge& edge : scene.graph.edges) {
      if (edge.isAlert() != alerts) continue;
      const auto from = scene.position(edge.appId), to = scene.position(edge.hostId);
      if (!from || !to) continue;
      const double birth = birthOf(frame, edge.hostId);
      QPen pen;
      if (!alerts) {
        pen = strokePen(faded(colors.accent, edgeOpacity(edge, birth, frame.now, weights)), weights.allowWidth);
      } else {
        const bool denied = edge.count - edge.denied < edge.denied;
        pen = strokePen(faded(denied ? colors.red : colors.amber, birth * 0.85), weights.alertWidth - 0.3);
        dashed(pen, denied ? 4 : 1.5, denied ? 3 : 4);
      }
      painter.setPen(pen);
      painter.drawPath(bowed(*from, *to, center));
    }
  }
}

// The dots, the held connections' links and the breathing centre: what changes every frame.
void paintMoving(QPainter& painter, const RingFrame& frame) {
  const MapScene& scene = frame.scene;
  const MapWeights& weights = frame.weights;
  const RingColors& colors = frame.colors;
  const MapPoint center = scene.layout.center;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Travelling dots over the first 60 links.
  if (frame.moving) {
    const std::size_t limit = std::min<std::size_t>(scene.graph.edges.size(), 60);
    for (std::size_t at = 0; at < limit; ++at) {
      const MapGraph::Edge& edge = scene.graph.edges[at];
      if (edge.isAlert()) continue;
      const auto from = scene.position(edge.appId), to = scene.position(edge.hostId);
      if (!from || !to) continue;
      double phase = frame.now / travellerPeriod(edge.count) + MapWeights::jitter(edge.id);
      phase -= std::floor(phase);
      const MapPoint dot = curvePoint(*from, curveControlPoint(*from, *to, center), *to, phase);
      painter.setBrush(faded(colors.accent, std::sin(std::numbers::pi * phase) * weights.dotAlpha));
      circle(painter, dot, weights.dotRadius);
    }
    for (const MapScene::LiveFlow& flow : scene.flows) {
      if (flow.start > frame.now) continue;
      const auto from = scene.position(flow.appId), to = scene.position(flow.hostId);
      if (!from || !to) continue;
      const FlowDot dot = liveFlowDot(flow, frame.now);
      const QColor color =
          flow.verdict == Verdict::allow ? colors.accent : (flow.verdict == Verdict::deny ? colors.red : colors.amber);
      painter.setBrush(faded(color, dot.opacity));
      circle(painter, curvePoint(*from, curveControlPoint(*from, *to, center), *to, dot.along), 2.6);
    }
  }
  painter.setBrush(Qt::NoBrush);
  // Held connections.
  const double pulse = frame.moving ? 0.7 + 0.3 * std::sin(std::numbers::pi * frame.now) : 1;
  for (const MapScene::PendingLink& link : scene.pendingLinks) {
    const auto from = scene.position(link.appId), to = scene.position(link.hostId);
    if (!from || !to) continue;
    QPen pen = strokePen(faded(colors.amber, pulse * 0.9), weights.alertWidth);
    dashed(pen, 5, 6);
    painter.setPen(pen);
    painter.drawPath(bowed(*from, *to, center));
    painter.setPen(strokePen(faded(colors.amber, pulse * 0.6), 1.2));
    circle(painter, *from, 17);
  }
  // The breathing centre, and a shock wave just after a denial.
  const QColor tint = toneColor(colors, ringTint(frame.status, !scene.pendingLinks.empty()));
  const double a =
      frame.moving ? 0.5 + 0.5 * std::sin(2 * std::numbers::pi * frame.now / breathPeriod(scene.ratePerMinute)) : 0.5;
  painter.setPen(strokePen(faded(tint, 0.32 * (0.6 + 0.4 * a)), 1));
  circle(painter, center, 26 + 3 * a);
  painter.setPen(strokePen(faded(tint, 0.2 * (0.6 + 0.4 * a)), 1));
  circle(painter, center, 37 + 6 * a);
  if (frame.moving && frame.now - scene.lastDeny < 1.2 && frame.now >= scene.lastDeny) {
    const double k = (frame.now - scene.lastDeny) / 1.2;
    painter.setPen(strokePen(faded(colors.red, (1 - k) * 0.45), 1.2));
    circle(painter, center, 26 + 34 * (1 - std::pow(1 - k, 3)));
  }
}

// The nodes: servers, then programs over them, then this computer in the middle.
void paintFront(QPainter& painter, const RingFrame& frame) {
  const MapScene& scene = frame.scene;
  const RingColors& colors = frame.colors;
  const MapPoint center = scene.layout.center;
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor tint = toneColor(colors, ringTint(frame.status, !scene.pendingLinks.empty()));
  const double settledTime = frame.moving ? frame.now : 0;
  for (const MapGraph::HostNode& host : scene.graph.hosts) {
    const auto at = scene.position(host.id);
    if (!at) continue;
    const double opacity = frame.moving ? scene.birthProgress(host.id, settledTime) : 1;
    const Verdict verdict = host.dominantVerdict();
    const QColor color =
        verdict == Verdict::allow ? colors.accent : (verdict == Verdict::deny ? colors.red : colors.amber);
    const double d = hostDiameter(host);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(colors.surface, opacity));
    circle(painter, *at, (d + 3) / 2);
    if (host.collapsedDomains >= 1) {
      QPen pen = strokePen(faded(color, opacity), 1.2, Qt::FlatCap);
      dashed(pen, 2, 2);
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      circle(painter, *at, d / 2 - 0.6);
    } else {
      painter.setBrush(faded(color, opacity));
      circle(painter, *at, d / 2);
    }
  }
  QFont font = painter.font();
  font.setPixelSize(11);
  font.setWeight(QFont::Medium);
  painter.setFont(font);
  for (const MapGraph::AppNode& app : scene.graph.apps) {
    const auto at = scene.position(app.id);
    if (!at) continue;
    const double opacity = frame.moving ? scene.birthProgress(app.id, settledTime) : 1;
    const QRectF box(at->x - 13, at->y - 13, 26, 26);
    painter.setPen(strokePen(faded(colors.secondary, 0.35 * opacity), 1));
    painter.setBrush(faded(colors.surface, opacity));
    painter.drawRoundedRect(box, 6, 6);
    const QString name = QString::fromStdString(app.name);
    painter.setPen(faded(colors.text, opacity));
    painter.drawText(box, Qt::AlignCenter, name.left(1).toUpper());
  }
  const QRectF middle(center.x - 18, center.y - 18, 36, 36);
  painter.setBrush(colors.surface);
  painter.setPen(strokePen(faded(tint, 0.55), 1));
  painter.drawRect(middle.adjusted(0.5, 0.5, -0.5, -0.5));
  // A small screen: this computer.
  painter.setPen(strokePen(tint, 1.4));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(center.x - 8, center.y - 7, 16, 11), 1.5, 1.5);
  painter.drawLine(QPointF(center.x - 4, center.y + 7), QPointF(center.x + 4, center.y + 7));
}

// Draws a layer into `image`, made (or kept, when it fits) the size of the painter's device in its
// pixel ratio: a redraw every few seconds reuses the layer's memory.
void drawLayer(QImage& image, const QPainter& painter, const RingFrame& frame,
               void (*paint)(QPainter&, const RingFrame&)) {
  const QPaintDevice* device = painter.device();
  const qreal ratio = device ? device->devicePixelRatioF() : 1;
  // A device's size is in its pixels.
  const QSize pixels = device ? QSize(device->width(), device->height()) : QSize(1, 1);
  if (image.size() != pixels || image.format() != QImage::Format_ARGB32_Premultiplied) {
    image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  }
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter layer(&image);
  layer.setFont(painter.font());
  layer.setTransform(painter.transform());
  paint(layer, frame);
}

void paintFrameHere(QPainter& painter, const RingFrame& frame, RingLayers* layers) {
  if (!layers || frame.scene.isMoving(frame.now) || painter.device() == nullptr) {
    paintBack(painter, frame);
    paintMoving(painter, frame);
    paintFront(painter, frame);
    return;
  }
  const double second = std::floor(frame.now / RingLayers::seconds) * RingLayers::seconds;
  const QSize size(painter.device()->width(), painter.device()->height());
  const bool current = layers->revision == frame.scene.revision && layers->second == second &&
                       layers->status == frame.status && layers->weights == frame.weights &&
                       layers->colors == frame.colors && !layers->back.isNull() && layers->back.size() == size;
  if (!current) {
    // The layers are of this frame's instant, every node settled and born by now; the map's
    // links fade over 15 minutes, so keeping them a few seconds (a fraction of a percent of their
    // opacity) is unseen.
    const RingFrame& still = frame;
    drawLayer(layers->back, painter, still, paintBack);
    drawLayer(layers->front, painter, still, paintFront);
    layers->revision = frame.scene.revision;
    layers->second = second;
    layers->status = frame.status;
    layers->weights = frame.weights;
    layers->colors = frame.colors;
    ++layers->drawn;
  }
  const QTransform transform = painter.transform();
  painter.resetTransform();
  painter.drawImage(QPointF(0, 0), layers->back);
  painter.setTransform(transform);
  paintMoving(painter, frame);
  painter.resetTransform();
  painter.drawImage(QPointF(0, 0), layers->front);
  painter.setTransform(transform);
}

}  // namespace

void paintRingFrame(QPainter& painter, const RingFrame& frame, RingLayers* layers) {
  // Qt's raster engine hands every fill of 96 spans or more (a curve, a ring) to the global
  // thread pool in pieces and waits for them, unless it paints on one of the pool's own threads:
  // hundreds of such handovers cost a frame more than the drawing itself. So a frame is drawn on
  // one pool thread while this one waits (nothing else touches what it draws meanwhile); with no
  // thread free at once it is drawn here.
  QThreadPool* pool = QThreadPool::globalInstance();
  const QPaintDevice* device = painter.device();
  if (device == nullptr || pool->contains(QThread::currentThread())) {
    paintFrameHere(painter, frame, layers);
    return;
  }
  const auto onPoolThread = [pool](const std::function<void()>& draw) {
    QSemaphore done;
    const bool started = pool->tryStart([&] {
      draw();
      done.release();
    });
    if (started) {
      done.acquire();
    } else {
      draw();
    }
  };
  if (device->devType() == QInternal::Image) {
    onPoolThread([&] { paintFrameHere(painter, frame, layers); });
    return;
  }
  // Any other device (the software scene graph paints into a pixmap, which belongs to this
  // thread): the frame is drawn into an image of the device's size there, then copied here.
  QImage buffer(QSize(device->width(), device->height()), QImage::Format_ARGB32_Premultiplied);
  buffer.setDevicePixelRatio(device->devicePixelRatioF());
  buffer.fill(Qt::transparent);
  const QTransform transform = painter.transform();
  const QFont font = painter.font();
  onPoolThread([&] {
    QPainter into(&buffer);
    into.setFont(font);
    into.setTransform(transform);
    paintFrameHere(into, frame, layers);
  });
  painter.save();
  painter.resetTransform();
  painter.drawImage(QPointF(0, 0), buffer);
  painter.restore();
}

}  // namespace corvane
