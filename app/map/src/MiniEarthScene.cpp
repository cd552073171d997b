#include "corvane/app/map/MiniEarthScene.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane {
namespace miniearth {
namespace {

constexpr float pi = 3.1415925F;

std::array<QColor, 9> colours(std::array<QRgb, 9> hex) {
  std::array<QColor, 9> out;
  for (std::size_t i = 0; i < hex.size(); ++i) out[i] = QColor::fromRgb(hex[i]);
  return out;
}

}  // namespace

std::array<QColor, 9> palette(MapLook look) {
  switch (look) {
    case MapLook::instrument:
      return colours({0x0E1216, 0x2A313A, 0x6F7C8C, 0x93A6BA, 0x3B82C4, 0x3B82C4, 0x185FA5, 0x1C3A56, 0x3B82C4});
    case MapLook::dots:
      return colours({0x0A0D10, 0x18304A, 0x3B82C4, 0x9DB7D1, 0x8CC0F0, 0x8CC0F0, 0x22D3EE, 0x1C3A56, 0x3B82C4});
    case MapLook::neon: break;
  }
  return colours({0x05080A, 0x12301D, 0x2F9A4A, 0x7DE0C0, 0x39FF14, 0x39FF14, 0x22E5FF, 0x0F4A12, 0x39FF14});
}

QColor background(MapLook look) { return look == MapLook::instrument ? QColor(18, 20, 23) : QColor(11, 13, 15); }

Vec4f linear(const QColor& colour) {
  const auto channel = [](double c) { return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4)); };
  return {channel(colour.redF()), channel(colour.greenF()), channel(colour.blueF()), 1};
}

Vec4f upRotation(Vec3f d) {
  // The half-way quaternion between +Y and d: axis Y x d, cos of half the angle from 1 + d.y.
  const float w = 1 + d[1];
  if (w < 1e-6F) return {1, 0, 0, 0};
  const Vec4f q{d[2], 0, -d[0], w};
  const float length = std::sqrt(q[0] * q[0] + q[2] * q[2] + q[3] * q[3]);
  return {q[0] / length, 0, q[2] / length, q[3] / length};
}

namespace {

Vec3f sub(Vec3f a, Vec3f b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3f add(Vec3f a, Vec3f b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3f scale(Vec3f a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float dot(Vec3f a, Vec3f b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3f cross(Vec3f a, Vec3f b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float length(Vec3f a) { return std::sqrt(dot(a, a)); }
Vec3f normalized(Vec3f a) {
  const float l = length(a);
  return l > 0 ? scale(a, 1 / l) : a;
}

}  // namespace

Tube tube(const std::vector<Vec3f>& p, int sides, float radius) {
  Tube out;
  const std::size_t n = p.size();
  if (n < 2 || sides < 3) return out;
  const auto s = std::size_t(sides);
  out.positions.reserve(n * s);
  out.coords.reserve(n * s);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3f t = normalized(sub(p[std::min(i + 1, n - 1)], p[i == 0 ? 0 : i - 1]));
    const Vec3f u = normalized(p[i]);
    Vec3f side = cross(t, u);
    if (length(side) < 1e-5F) side = {1, 0, 0};
    side = normalized(side);
    const Vec3f b = normalized(cross(side, t));
    for (std::size_t j = 0; j < s; ++j) {
      const float theta = float(j) / float(s) * 2 * pi;
      out.positions.push_back(add(p[i], scale(add(scale(b, std::sin(theta)), scale(side, std::cos(theta))), radius)));
      out.coords.push_back({float(i) / float(n - 1), float(j) / float(s)});
    }
  }
  out.indices.reserve((n - 1) * s * 6);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t k = 0; k < s; ++k) {
      const auto a = std::uint32_t(i * s + k), b = std::uint32_t(i * s + (k + 1) % s), next = std::uint32_t(s);
      out.indices.insert(out.indices.end(), {a, a + next, b, b, a + next, b + next});
    }
  }
  return out;
}

}  // namespace miniearth

using namespace miniearth;

namespace {

constexpr double radiansPerDegree = std::numbers::pi / 180;
const QColor homeColour = QColor::fromRgbF(0.9F, 0.91F, 0.92F);

float trailMode(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return 0;
    case Verdict::ask: return 1;
    case Verdict::deny: break;
  }
  return 2;
}

}  // namespace

void MiniEarthScene::install(std::shared_ptr<const MiniEarthMesh> mesh, bool graphics) {
  if (installed_ || failed_ || !mesh) return;
  mesh_ = std::move(mesh);
  if (!graphics) {
    failed_ = true;
    return;
  }
  installed_ = true;
  apply(look_);
  if (pending_) {
    auto [data, home] = std::move(*pending_);
    update(data, home);
  }
}

void MiniEarthScene::update(const WorldMapData& data, GeoCoord home) {
  if (!mesh_) {
    pending_ = std::pair{data, home};
    return;
  }
  pending_.reset();
  trails_.clear();
  marks_.clear();
  const float rh = 1 + mesh_->relief(home.lon, home.lat).height;
  const std::size_t count = std::min(data.destinations.size(), maxDestinations);
  for (std::size_t i = 0; i < count; ++i) {
    const MapDestination& d = data.destinations[i];
    const GeoCoord at = d.place.coord;
    const float rd = 1 + mesh_->relief(at.lon, at.lat).height;
    const float lift = float(home.centralAngle(at) * 0.5 / std::numbers::pi + 0.07);
    MiniEarthTrail trail{.id = d.id};
    const auto path = home.greatCirclePath(at, arcSegments);
    trail.arc.reserve(path.size());
    // Each arc swings off the great circle to its side by its bend, most in the middle, so arcs to
    // one place (a country's centre) part and each keeps its verdict's colour where the trails'
    // light would otherwise add up to white.
    const Vec3f hd = globeDirection(home.lon, home.lat), dd = globeDirection(at.lon, at.lat);
    const Vec3f side = normalized(cross(hd, dd));
    const float swing = float(home.centralAngle(at) * 0.2 * d.bend);
    for (std::size_t j = 0; j < path.size(); ++j) {
      const float t = float(j) / float(arcSegments);
      const float r = (rd - rh) * t + rh + 0.012F + std::sin(t * 3.1415925F) * lift;
      Vec3f dir = globeDirection(path[j].lon, path[j].lat);
      if (length(side) > 0.5F) {
        const float off = std::sin(t * 3.1415925F) * swing;
        dir = normalized(add(scale(dir, std::cos(off)), scale(side, std::sin(off))));
      }
      trail.arc.push_back({dir[0] * r, dir[1] * r, dir[2] * r});
    }
    trail.colour = linear(MapInk::verdict(d.verdict()));
    trail.mode = trailMode(d.verdict());
    trail.phase = float(i) * 0.37F;
    trails_.push_back(std::move(trail));
  }
  for (std::size_t i = 0; i < count; ++i) {
    const MapDestination& d = data.destinations[i];
    const GeoCoord at = d.place.coord;
    const float rd = 1 + mesh_->relief(at.lon, at.lat).height;
    const Vec3f n = globeDirection(at.lon, at.lat);
    marks_.push_back(
        {.id = d.id,
         .tip = {n[0] * (rd + destinationHeight), n[1] * (rd + destinationHeight), n[2] * (rd + destinationHeight)},
         .normal = n,
         .base = rd,
         .height = destinationHeight,
         .colour = MapInk::verdict(d.verdict()),
         .kind = trailMode(d.verdict())});
  }
  const Vec3f h = globeDirection(home.lon, home.lat);
  marks_.push_back({.id = homeId,
                    .tip = {h[0] * (rh + homeHeight), h[1] * (rh + homeHeight), h[2] * (rh + homeHeight)},
                    .normal = h,
                    .base = rh,
                    .height = homeHeight,
                    .colour = homeColour});
  ring_ = Vec3f{h[0] * (rh + 0.006F), h[1] * (rh + 0.006F), h[2] * (rh + 0.006F)};
  refreshEmphasis();
  ++layerVersion_;
}

void MiniEarthScene::apply(MapLook look) {
  look_ = look;
  if (!installed_) return;
  planetUniforms_.clear();
  const auto colours = palette(look);
  for (std::size_t i = 0; i < 8; ++i) planetUniforms_.push_back(linear(colours[i]));
  shaderTime_ = 0;
}

void MiniEarthScene::setFocus(std::optional<std::string> id) {
  if (id == focus_) return;
  focus_ = std::move(id);
  refreshEmphasis();
  ++layerVersion_;
}

void MiniEarthScene::refreshEmphasis() {
  for (auto& trail : trails_) trail.emphasis = (!focus_ || *focus_ == trail.id || *focus_ == homeId) ? 1.0F : 0.3F;
}

void MiniEarthScene::setAnimating(bool animate, bool reduceMotion, double now) {
  autoRotate_ = animate && !reduceMotion;
  reduceMotion_ = reduceMotion;
  if (!animate) advance(true, now);
}

void MiniEarthScene::turn(const std::optional<std::string>& id, const WorldMapData& data, GeoCoord home) {
  if (!id) return;
  GeoCoord point = home;
  if (*id != homeId) {
    const MapDestination* d = data.destination(*id);
    if (!d) return;
    point = home.interpolated(d->place.coord, 0.5);
  }
  target_ = Target{.yaw = float(-point.lon * radiansPerDegree),
                   .pitch = std::clamp(float(point.lat * radiansPerDegree * 0.8), -1.1F, 1.1F)};
}

void MiniEarthScene::advance(bool still, double time) {
  const double dt = time - lastFrame_;
  lastFrame_ = time;
  if (!target_) {
    if (autoRotate_ && !dragging_ && !focus_ && time - lastTouch_ > 4) yaw_ += float(std::clamp(dt, 0.0, 0.05) * 0.07);
  } else {
    const float k = still ? 1.0F : 0.07F;
    const float a = std::atan2(std::sin(target_->yaw - yaw_), std::cos(target_->yaw - yaw_));
    yaw_ += k * a;
    pitch_ += (target_->pitch - pitch_) * k;
    if (std::abs(a) < 0.002F) target_.reset();
  }
  tickAngle_ = float(-0.05 * time);
  const double f = still ? 0.4 : 0.6 * time - std::trunc(0.6 * time);
  ringScale_ = float(1 + 2.2 * f);
  ringOpacity_ = float((1 - f) * 0.8);
  if (installed_) shaderTime_ = still ? 2.0F : float(time);
}

void MiniEarthScene::drag(double dx, double dy, double now) {
  target_.reset();
  dragging_ = true;
  lastTouch_ = now;
  yaw_ += float(dx * 0.007);
  pitch_ = std::clamp(float(pitch_ - dy * 0.006), -1.2F, 1.2F);
}

void MiniEarthScene::release(double now) {
  dragging_ = false;
  lastTouch_ = now;
}

void MiniEarthScene::fitCamera(double width, double height) {
  if (!(width > 0) || !(height > 0)) return;
  const double aspect = width / height;
  camera_.position = {0, 0.85F, float(std::max(1.08 / aspect, 1.0) * 5.7)};
  camera_.width = width;
  camera_.height = height;
}

Vec3f MiniEarthScene::toScene(Vec3f p) const {
  // Turned about Y by the yaw, then tilted about X by the pitch.
  const float cy = std::cos(yaw_), sy = std::sin(yaw_), cp = std::cos(pitch_), sp = std::sin(pitch_);
  const Vec3f turned{p[0] * cy + p[2] * sy, p[1], -p[0] * sy + p[2] * cy};
  return {turned[0], turned[1] * cp - turned[2] * sp, turned[1] * sp + turned[2] * cp};
}

std::optional<std::array<double, 2>> MiniEarthScene::project(Vec3f p) const {
  if (!(camera_.width > 0) || !(camera_.height > 0)) return std::nullopt;
  const Vec3f forward = normalized(sub(camera_.target, camera_.position));
  const Vec3f right = normalized(cross(forward, {0, 1, 0}));
  const Vec3f up = cross(right, forward);
  const Vec3f rel = sub(p, camera_.position);
  const double depth = dot(rel, forward);
  if (!(depth > 1e-6)) return std::nullopt;
  const double focal = camera_.height / 2 / std::tan(fieldOfView / 2 * radiansPerDegree);
  return std::array<double, 2>{camera_.width / 2 + dot(rel, right) / depth * focal,
                               camera_.height / 2 - dot(rel, up) / depth * focal};
}

std::vector<MiniEarthAnchor> MiniEarthScene::anchors() const {
  std::vector<MiniEarthAnchor> out;
  if (!(camera_.width > 0)) return out;
  for (const auto& mark : marks_) {
    const Vec3f tip = toScene(mark.tip), normal = toScene(mark.normal);
    if (!(dot(normal, normalized(sub(tip, camera_.position))) < -0.12F)) continue;
    if (const auto p = project(tip)) out.push_back({mark.id, (*p)[0], (*p)[1]});
  }
  return out;
}

std::optional<std::string> MiniEarthScene::markAt(double x, double y) const {
  std::optional<std::string> best;
  double nearest = hitRadius;
  for (const auto& anchor : anchors()) {
    const double d = std::hypot(anchor.x - x, anchor.y - y);
    if (d < nearest) {
      nearest = d;
      best = anchor.id;
    }
  }
  return best;
}

std::vector<MapLabel> MiniEarthScene::labels(const std::optional<std::string>& selection, const WorldMapData& data,
                                             const std::string& homeName) const {
  std::vector<maplabels::MarkPoint> points;
  for (const auto& anchor : anchors()) points.push_back({anchor.id, {anchor.x, anchor.y}});
  const std::vector<MapLabel> all = maplabels::worldLabels(points, focus_, selection, data, homeName);
  // Forced labels always show; the rest by priority, at most ten, each kept in anchor order.
  std::vector<const MapLabel*> others;
  for (const auto& label : all)
    if (!label.forced) others.push_back(&label);
  std::stable_sort(others.begin(), others.end(),
                   [](const MapLabel* a, const MapLabel* b) { return a->priority > b->priority; });
  if (others.size() > labelLimit) others.resize(labelLimit);
  std::vector<MapLabel> out;
  for (const auto& label : all) {
    if (label.forced || std::find(others.begin(), others.end(), &label) != others.end()) out.push_back(label);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const MapLabel& a, const MapLabel& b) { return a.priority > b.priority; });
  return out;
}

}  // namespace corvane
