#include "corvane/app/map/WorldMapRenderer.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "corvane/app/kit/TypeScale.hpp"

namespace corvane {
namespace {

constexpr int arcSegments = 40;
constexpr double hitRadius = 8;

QPointF point(StagePoint p) { return {p.x, p.y}; }

QColor faded(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
  return color;
}

// A ring of the flat map, its longitudes made continuous so a ring over the date line does not
// cross the whole map; `shift` draws the copy a full turn east or west.
QPainterPath flatRing(const WorldCamera& camera, const std::vector<GeoCoord>& ring, double shift) {
  QPainterPath path;
  double previous = 0;
  for (std::size_t k = 0; k < ring.size(); ++k) {
    GeoCoord c = ring[k];
    c.lon += shift;
    if (k > 0) {
      while (c.lon - previous > 180) c.lon -= 360;
      while (c.lon - previous < -180) c.lon += 360;
    }
    previous = c.lon;
    const QPointF p = point(camera.place(c));
    if (k == 0)
      path.moveTo(p);
    else
      path.lineTo(p);
  }
  path.closeSubpath();
  return path;
}

// A ring of the globe: points on the far side are drawn on the rim, which keeps a country that
// turns away filled up to the horizon.
QPainterPath globeRing(const WorldCamera& camera, const std::vector<GeoCoord>& ring, bool& anyFront) {
  QPainterPath path;
  const double s = camera.scale();
  anyFront = false;
  for (std::size_t k = 0; k < ring.size(); ++k) {
    auto o = worldprojection::orthographic(ring[k], camera.centre);
    if (!o.front) {
      const double length = std::hypot(o.x, o.y);
      if (length > 0) o.x /= length, o.y /= length;
    } else {
      anyFront = true;
    }
    const QPointF p(camera.width / 2 + o.x * s, camera.height / 2 - o.y * s);
    if (k == 0)
      path.moveTo(p);
    else
      path.lineTo(p);
  }
  path.closeSubpath();
  return path;
}

// The outline of the whole earth: the flat map's edge, the globe's disc.
QPainterPath outline(const WorldCamera& camera) {
  QPainterPath path;
  if (camera.globe) {
    const double s = camera.scale();
    path.addEllipse(QPointF(camera.width / 2, camera.height / 2), s, s);
    return path;
  }
  WorldCamera frame = camera;
  for (int lat = -90; lat <= 90; lat += 5) {
    const QPointF p = point(frame.place({frame.centre.lon - 180 + 1e-9, static_cast<double>(lat)}));
    if (lat == -90)
      path.moveTo(p);
    else
      path.lineTo(p);
  }
  for (int lat = 90; lat >= -90; lat -= 5)
    path.lineTo(point(frame.place({frame.centre.lon + 180 - 1e-9, double(lat)})));
  path.closeSubpath();
  return path;
}

// Adds a point to a line that breaks where its points are hidden (none): the next shown point
// starts a new piece.
void extendBroken(QPainterPath& path, std::optional<StagePoint> p, bool& open) {
  if (!p) {
    open = false;
    return;
  }
  if (open)
    path.lineTo(point(*p));
  else
    path.moveTo(point(*p));
  open = true;
}

// Outlines a path: drawn with the pen, not stroked into an outline first, which costs several
// times as much on the raster engine.
void stroke(QPainter& painter, const QPainterPath& path, const QPen& pen) {
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

// A line of constant latitude or longitude, broken where it goes behind the globe.
void strokeLine(QPainter& painter, const WorldCamera& camera, GeoCoord from, GeoCoord to, int steps) {
  QPainterPath path;
  bool open = false;
  for (int k = 0; k <= steps; ++k) {
    const double s = static_cast<double>(k) / steps;
    const GeoCoord c{from.lon + (to.lon - from.lon) * s, from.lat + (to.lat - from.lat) * s};
    extendBroken(path, camera.project(c), open);
  }
  painter.drawPath(path);
}

// The globe's levels of detail: how far (in degrees) a simplified outline may stray from the
// original, coarsest first; the last keeps every point.
constexpr std::array<double, 4> detailTolerances{0.5, 0.25, 0.12, 0};

double distanceToSegment(GeoCoord p, GeoCoord a, GeoCoord b) {
  const double dx = b.lon - a.lon, dy = b.lat - a.lat, length = dx * dx + dy * dy;
  double t = length > 0 ? ((p.lon - a.lon) * dx + (p.lat - a.lat) * dy) / length : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.lon - (a.lon + t * dx), p.lat - (a.lat + t * dy));
}

// Douglas and Peucker's simplification, in degrees; a ring that would keep fewer than four
// points keeps them all (small islands are cheap).
std::vector<GeoCoord> simplified(const std::vector<GeoCoord>& ring, double tolerance) {
  if (tolerance <= 0 || ring.size() < 5) return ring;
  std::vector<bool> keep(ring.size(), false);
  keep.front() = keep.back() = true;
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, ring.size() - 1}};
  while (!spans.empty()) {
    const auto [first, last] = spans.back();
    spans.pop_back();
    double farthest = 0;
    std::size_t at = first;
    for (std::size_t k = first + 1; k < last; ++k) {
      const double d = distanceToSegment(ring[k], ring[first], ring[last]);
      if (d > farthest) farthest = d, at = k;
    }
    if (farthest > tolerance) {
      keep[at] = true;
      spans.push_back({first, at});
      spans.push_back({at, last});
    }
  }
  std::vector<GeoCoord> out;
  for (std::size_t k = 0; k < ring.size(); ++k)
    if (keep[k]) out.push_back(ring[k]);
  return out.size() < 4 ? ring : out;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A label's title: the application's font in the caption size, medium weight.
QFont labelTitleFont() {
  QFont font = QGuiApplication::font();
  font.setPixelSize(TypeScale::caption());
  font.setWeight(QFont::Medium);
  return font;
}

// A label's detail: the kit's monospaced family in the footnote size.
QFont labelDetailFont() {
  QFont font(TypeScale::monospace());
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(TypeScale::footnote());
  return font;
}

double nodeRadius(const MapDestination& destination) {
  return 2.5 + std::min(4.0, std::log2(1.0 + destination.total()) * 0.8);
}

}  // namespace

bool MapMotion::step(double seconds, bool turning) {
  const double dt = std::max(seconds, 0.0);
  time_ += dt;
  if (turning) spin_ = std::fmod(spin_ + 6 * dt, 360.0);
  // Exponential easing: 99 % of the way in half a second, whatever the frame rate.
  const double keep = std::exp(-dt * 9.2);
  zoom_ = zoomTarget + (zoom_ - zoomTarget) * keep;
  centre_.lon = centerTarget.lon + (centre_.lon - centerTarget.lon) * keep;
  centre_.lat = centerTarget.lat + (centre_.lat - centerTarget.lat) * keep;
  if (settled()) settle();
  return !settled();
}

void MapMotion::settle() {
  zoom_ = zoomTarget;
  centre_ = centerTarget;
}

bool MapMotion::settled() const {
  return std::abs(zoom_ - zoomTarget) < 1e-3 && std::abs(centre_.lon - centerTarget.lon) < 1e-2 &&
         std::abs(centre_.lat - centerTarget.lat) < 1e-2;
}

void MapMotion::pan(double dLon, double dLat) {
  centre_.lon = std::remainder(centre_.lon + dLon, 360.0);
  centre_.lat = std::clamp(centre_.lat + dLat, -80.0, 80.0);
  centerTarget = centre_;
}

WorldCamera MapMotion::camera(double width, double height, bool globe) const {
  WorldCamera camera{.width = width, .height = height, .globe = globe, .zoom = zoom_, .centre = centre_};
  if (globe) camera.centre.lon = std::remainder(centre_.lon - spin_, 360.0);
  return camera;
}

std::optional<StagePoint> WorldMapRenderer::arcPoint(const WorldCamera& camera, GeoCoord from, GeoCoord to, double bend,
                                                     double s) {
  GeoCoord on = from.interpolated(to, s);
  if (camera.globe) {
    // Bowed off the great circle to the same side as on the flat map, by the same share of its
    // length: arcs to one place (a country's centre, a region's) fan out instead of lying on
    // each other.
    const double angle = from.centralAngle(to);
    if (angle > 1e-9 && angle < std::numbers::pi - 1e-6) {
      const auto unit = [](GeoCoord c) {
        const double lon = c.lon * std::numbers::pi / 180, lat = c.lat * std::numbers::pi / 180;
        return std::array<double, 3>{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
      };
      const auto a = unit(from), b = unit(to), p = unit(on);
      std::array<double, 3> n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      const double length = std::hypot(n[0], n[1], n[2]);
      const double lift = std::sin(std::numbers::pi * s) * angle * (0.12 + 0.1 * bend);
      std::array<double, 3> q{};
      for (int k = 0; k < 3; ++k) q[k] = p[k] * std::cos(lift) + n[k] / length * std::sin(lift);
      on = {std::atan2(q[1], q[0]) * 180 / std::numbers::pi,
            std::asin(std::clamp(q[2], -1.0, 1.0)) * 180 / std::numbers::pi};
    }
    return camera.project(on);
  }
  StagePoint p = camera.place(on);
  const StagePoint a = camera.place(from), b = camera.place(to);
  const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
  if (length > 0) {
    // Bowed to the left of its way, most in the middle, by 2 to 22 % of its length as `bend` says.
    const double lift = std::sin(std::numbers::pi * s) * length * (0.12 + 0.1 * bend);
    p.x += -dy / length * lift;
    p.y += dx / length * lift;
  }
  return p;
}

std::optional<std::string> WorldMapRenderer::hitTest(const WorldFrame& frame, StagePoint at) {
  std::optional<std::string> best;
  double bestDistance = hitRadius;
  for (const MapDestination& destination : frame.data.destinations) {
    const auto p = frame.camera.project(destination.place.coord);
    if (!p) continue;
    const double distance = std::hypot(p->x - at.x, p->y - at.y);
    if (distance <= bestDistance) {
      bestDistance = distance;
      best = destination.id;
    }
  }
  return best;
}

const std::vector<WorldMapRenderer::CountryOutline>& WorldMapRenderer::outlines(const WorldFile& world) {
  if (outlinesOf_ == &world) return outlines_;
  outlines_.clear();
  outlines_.reserve(world.countries.size());
  for (const WorldCountry& country : world.countries) {
    CountryOutline outline{.country = &country, .rings = {}};
    for (const auto& ring : country.rings) {
      if (ring.size() < 3) continue;
      RingOutline r;
      // The cap's centre: the mean of the points on the sphere.
      double x = 0, y = 0, z = 0;
      for (const GeoCoord& c : ring) {
        const double lon = c.lon * std::numbers::pi / 180, lat = c.lat * std::numbers::pi / 180;
        x += std::cos(lat) * std::cos(lon), y += std::cos(lat) * std::sin(lon), z += std::sin(lat);
      }
      r.centre = {std::atan2(y, x) * 180 / std::numbers::pi, std::atan2(z, std::hypot(x, y)) * 180 / std::numbers::pi};
      for (const GeoCoord& c : ring) r.radius = std::max(r.radius, r.centre.centralAngle(c));
      for (std::size_t level = 0; level < detailTolerances.size(); ++level)
        r.levels[level] = simplified(ring, detailTolerances[level]);
      outline.rings.push_back(std::move(r));
    }
    outlines_.push_back(std::move(outline));
  }
  outlinesOf_ = &world;
  return outlines_;
}

void WorldMapRenderer::drawEarth(const WorldFrame& frame, qreal ratio) {
  const WorldCamera& camera = frame.camera;
  const MapInk::Terrain terrain = MapInk::terrain(frame.look);
  const QSize size(std::max(1, int(std::ceil(camera.width * ratio))),
                   std::max(1, int(std::ceil(camera.height * ratio))));
  // The last frame's image is painted over when it has the size, and let go of before a new one
  // is made otherwise, so the map never holds two of them at once.
  if (earth_.size() != size || earth_.format() != QImage::Format_ARGB32_Premultiplied) {
    earth_ = QImage();
    earth_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
  }
  earth_.setDevicePixelRatio(ratio);
  // Opaque, with the stage's background around the earth, so a frame starts with one plain copy.
  earth_.fill(MapInk::background());
  QPainter painter(&earth_);
  painter.setRenderHint(QPainter::Antialiasing);

  const QPainterPath edge = outline(camera);
  if (camera.globe && terrain.glow > 0) {
    QRadialGradient glow(QPointF(camera.width / 2, camera.height / 2), camera.scale() + terrain.glow * 2);
    glow.setColorAt(camera.scale() / (camera.scale() + terrain.glow * 2), faded(terrain.atmosphere, 0.35));
    glow.setColorAt(1, faded(terrain.atmosphere, 0));
    painter.fillRect(QRectF(0, 0, camera.width, camera.height), glow);
  }
  painter.fillPath(edge, terrain.ocean);
  painter.save();
  // The globe's rings and lines are projected onto its disc already, so only what draws wider
  // than a line (the coasts' glow) needs the disc's clip, which the raster engine makes dear for
  // every fill under it.
  if (!camera.globe) painter.setClipPath(edge);

  if (terrain.graticule) {
    painter.setPen(QPen(*terrain.graticule, 1));
    for (int lat = -60; lat <= 60; lat += 30) strokeLine(painter, camera, {-180, double(lat)}, {180, double(lat)}, 72);
    for (int lon = -180; lon < 180; lon += 30) strokeLine(painter, camera, {double(lon), -90}, {double(lon), 90}, 36);
  }

  const WorldFile* world = frame.assets.world.get();
  const std::string home = frame.assets.home ? frame.assets.home->code : std::string();
  if (world && terrain.dots) {
    const double radius = std::clamp(camera.scale() * 0.0035, 0.6, 2.2);
    painter.setPen(Qt::NoPen);
    const QColor dot = faded(MapInk::textTertiary(), 0.9);
    painter.setBrush(dot);
    for (const GeoCoord& c : world->dots) {
      const auto p = camera.project(c);
      if (p) painter.drawEllipse(point(*p), radius, radius);
    }
  } else if (world && camera.globe) {
    // The coarsest outline whose error stays within a pixel and a half (the globe is usually
    // turning), and only the rings on this side.
    const double degreesPerPixel = 180 / std::numbers::pi / std::max(camera.scale(), 1.0);
    std::size_t level = detailTolerances.size() - 1;
    for (std::size_t k = 0; k < detailTolerances.size(); ++k) {
      if (detailTolerances[k] <= degreesPerPixel * 1.5) {
        level = k;
        break;
      }
    }
    std::vector<QPainterPath> coasts;
    for (const CountryOutline& outline : outlines(*world)) {
      QPainterPath land;
      land.setFillRule(Qt::WindingFill);
      for (const RingOutline& ring : outline.rings) {
        if (ring.centre.centralAngle(camera.centre) > std::numbers::pi / 2 + ring.radius) continue;
        // An islet smaller than a pixel across draws nothing one could see.
        if (ring.radius * camera.scale() < 0.5) continue;
        bool front = false;
        QPainterPath path = globeRing(camera, ring.levels[level], front);
        if (!front) continue;
        land.addPath(path);
        if (terrain.coast) coasts.push_back(std::move(path));
      }
      if (land.isEmpty()) continue;
      const bool isHome = outline.country->code == home;
      const std::optional<QColor> fill = isHome && terrain.home ? terrain.home : terrain.land;
      if (fill) painter.fillPath(land, *fill);
      if (terrain.border) stroke(painter, land, QPen(*terrain.border, 1));
    }
    if (terrain.coast) {
      const QPen glow(faded(*terrain.coast, 0.12), terrain.glow / 3), coast(*terrain.coast, 1);
      if (terrain.glow > 0) painter.setClipPath(edge);
      for (const QPainterPath& path : coasts) {
        if (terrain.glow > 0) stroke(painter, path, glow);
        stroke(painter, path, coast);
      }
    }
  } else if (world) {
    const std::vector<double> shifts = camera.globe ? std::vector<double>{0} : std::vector<double>{-360, 0, 360};
    for (const WorldCountry& country : world->countries) {
      QPainterPath land;
      land.setFillRule(Qt::WindingFill);
      for (const auto& ring : country.rings) {
        if (ring.size() < 3) continue;
        if (camera.globe) {
          bool front = false;
          QPainterPath path = globeRing(camera, ring, front);
          if (front) land.addPath(path);
        } else {
          for (double shift : shifts) land.addPath(flatRing(camera, ring, shift));
        }
      }
      if (land.isEmpty()) continue;
      const bool isHome = country.code == home;
      const std::optional<QColor> fill = isHome && terrain.home ? terrain.home : terrain.land;
      if (fill) painter.fillPath(land, *fill);
      if (terrain.border) stroke(painter, land, QPen(*terrain.border, 1));
    }
    if (terrain.coast) {
      // The coasts over every country's border; the neon look lays a wide faint stroke under them.
      const QPen glow(faded(*terrain.coast, 0.12), terrain.glow / 3), coast(*terrain.coast, 1);
      for (const WorldCountry& country : world->countries)
        for (const auto& ring : country.rings) {
          if (ring.size() < 3) continue;
          bool front = true;
          const QPainterPath path = camera.globe ? globeRing(camera, ring, front) : flatRing(camera, ring, 0);
          if (!front) continue;
          if (terrain.glow > 0) stroke(painter, path, glow);
          stroke(painter, path, coast);
        }
    }
  }
  painter.restore();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(terrain.rim, 1));
  painter.drawPath(edge);
  if (world && terrain.dots && frame.assets.home) {
    const auto p = camera.project(frame.assets.home->coord);
    if (p && terrain.home) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(faded(*terrain.home, 0.5));
      painter.drawEllipse(point(*p), 5, 5);
    }
  }
  ++earthsDrawn_;
}

void WorldMapRenderer::paint(QPainter& painter, const WorldFrame& frame) {
  const WorldCamera& camera = frame.camera;
  if (camera.width < 1 || camera.height < 1) return;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  EarthKey key{.camera = camera,
               .look = frame.look,
               .world = frame.assets.world.get(),
               .home = frame.assets.home ? std::optional(frame.assets.home->code) : std::nullopt,
               .ratio = ratio};
  if (!earthKey_ || !(*earthKey_ == key)) {
    drawEarth(frame, ratio);
    earthKey_ = key;
  }
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPointF(0, 0), earth_);
  painter.restore();
  painter.setRenderHint(QPainter::Antialiasing);

  const std::optional<GeoCoord> home = frame.assets.home ? std::optional(frame.assets.home->coord) : std::nullopt;
  // Arcs: the quiet ones first, the selected and hovered last so they stay on top.
  std::vector<const MapDestination*> order;
  for (const MapDestination& d : frame.data.destinations) order.push_back(&d);
  std::stable_sort(order.begin(), order.end(), [&](const MapDestination* a, const MapDestination* b) {
    const auto rank = [&](const MapDestination* d) {
      return d->id == frame.selection ? 2 : d->id == frame.hover ? 1 : 0;
    };
    return rank(a) < rank(b);
  });
  if (home) {
    for (const MapDestination* d : order) {
      const bool marked = d->id == frame.selection || d->id == frame.hover;
      const QColor ink = MapInk::verdict(d->verdict());
      QPainterPath path;
      bool open = false;
      for (int k = 0; k <= arcSegments; ++k) {
        extendBroken(path, arcPoint(camera, *home, d->place.coord, d->bend, double(k) / arcSegments), open);
      }
      painter.setBrush(Qt::NoBrush);
      // Ordinary arcs one pixel wide: the raster engine draws those many times faster.
      painter.setPen(QPen(faded(ink, marked ? 0.95 : 0.65), marked ? 2 : 1));
      painter.drawPath(path);
      if (frame.moving) {
        // One dot per arc, busier arcs faster; each starts at its own phase.
        const double period = std::max(1.5, 4.0 - std::log2(1.0 + d->total()) * 0.4);
        const double phase = std::fmod(frame.time / period + d->bend * 0.5 + 1, 1.0);
        if (const auto p = arcPoint(camera, *home, d->place.coord, d->bend, phase)) {
          painter.setPen(Qt::NoPen);
          painter.setBrush(faded(ink, 0.9));
          painter.drawEllipse(point(*p), 2, 2);
        }
      }
    }
  }
  for (const MapDestination* d : order) {
    const auto p = camera.project(d->place.coord);
    if (!p) continue;
    const double r = nodeRadius(*d);
    const QColor ink = MapInk::verdict(d->verdict());
    painter.setPen(QPen(faded(MapInk::background(), 0.9), 1));
    painter.setBrush(d->place.approximate ? faded(ink, 0.55) : ink);
    painter.drawEllipse(point(*p), r, r);
    if (d->id == frame.selection || d->id == frame.hover) {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(d->id == frame.selection ? MapInk::text() : faded(MapInk::text(), 0.6), 1.5));
      painter.drawEllipse(point(*p), r + 4, r + 4);
    }
  }
  if (home) {
    if (const auto p = camera.project(*home)) {
      painter.setPen(QPen(MapInk::background(), 1.5));
      painter.setBrush(MapInk::text());
      painter.drawEllipse(point(*p), 4, 4);
    }
  }
  drawnLabels_ = drawLabels(painter, frameLabels(frame), worldLabelLimit, camera.width, camera.height);
}

std::vector<MapLabel> WorldMapRenderer::frameLabels(const WorldFrame& frame) {
  const WorldCamera& camera = frame.camera;
  std::vector<maplabels::MarkPoint> marks;
  const auto add = [&](const std::string& id, GeoCoord coord) {
    const auto p = camera.project(coord);
    if (p && p->x >= 0 && p->y >= 0 && p->x <= camera.width && p->y <= camera.height) marks.push_back({id, *p});
  };
  for (const MapDestination& d : frame.data.destinations) add(d.id, d.place.coord);
  if (frame.assets.home) add("home", frame.assets.home->coord);
  const std::optional<std::string>& focus = frame.hover ? frame.hover : frame.selection;
  return maplabels::worldLabels(marks, focus, frame.selection, frame.data,
                                frame.assets.home ? frame.assets.home->name : std::string());
}

std::vector<PlacedLabel> WorldMapRenderer::drawLabels(QPainter& painter, std::span<const MapLabel> labels,
                                                      std::size_t limit, double width, double height) {
  const QFont titleFont = labelTitleFont(), detailFont = labelDetailFont();
  const QFontMetricsF titleMetrics(titleFont), detailMetrics(detailFont);
  // A text wider than the view is cut to it, so its box still fits.
  const double widest = std::max(0.0, width - 2 * maplabels::margin - maplabels::padding);
  const auto textWidth = [&](const MapLabel& label) {
    return std::min(widest, std::max(titleMetrics.horizontalAdvance(qs(label.title)),
                                     detailMetrics.horizontalAdvance(qs(label.detail))));
  };
  std::vector<PlacedLabel> placed = maplabels::place(labels, textWidth, limit, width, height);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor quietBorder = faded(QColor(Qt::white), 0.12);
  for (const PlacedLabel& p : placed) {
    const QRectF box(p.box.x, p.box.y, p.box.width, p.box.height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(MapInk::background(), 0.86));
    painter.drawRect(box);
    const bool marked = p.label.forced && p.label.id != "home";
    painter.setPen(QPen(marked ? p.label.colour : quietBorder, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));

    // The title over the detail, the pair centred in the box's height.
    const double inner = box.width() - maplabels::padding, left = box.x() + maplabels::padding / 2;
    const bool detail = !p.label.detail.empty();
    const double titleHeight = titleMetrics.ascent() + titleMetrics.descent();
    const double detailHeight = detail ? detailMetrics.ascent() + detailMetrics.descent() : 0;
    const double top = box.y() + (box.height() - titleHeight - detailHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(MapInk::text());
    painter.drawText(QPointF(left, top + titleMetrics.ascent()),
                     titleMetrics.elidedText(qs(p.label.title), Qt::ElideRight, inner));
    if (detail) {
      painter.setFont(detailFont);
      painter.setPen(MapInk::textSecondary());
      painter.drawText(QPointF(left, top + titleHeight + detailMetrics.ascent()),
                       detailMetrics.elidedText(qs(p.label.detail), Qt::ElideRight, inner));
    }
  }
  painter.restore();
  return placed;
}

}  // namespace corvane
