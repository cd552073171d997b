#include "corvane/app/map/LANStageLayout.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace corvane::lanstage {
namespace {

std::vector<std::string_view> dottedParts(std::string_view text) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    const auto dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (!part.empty()) parts.push_back(part);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

double frac(double x) { return x - std::trunc(x); }

}  // namespace

std::vector<Point> nodePositions(std::size_t count) {
  std::vector<Point> positions;
  positions.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double degrees = static_cast<double>(i) * 360.0 / static_cast<double>(count) - 90.0;
    const double theta = degrees * std::numbers::pi / 180.0;
    positions.push_back({centreX + radiusX * std::cos(theta), centreY + radiusY * std::sin(theta)});
  }
  return positions;
}

Fit fit(double width, double height) {
  const double scale = std::min(width / designWidth, height / designHeight);
  if (!(scale > 0)) return {.scale = 1, .dx = 0, .dy = 0};
  return {.scale = scale, .dx = (width - designWidth * scale) / 2, .dy = (height - designHeight * scale) / 2};
}

std::optional<std::size_t> nearestNode(Point at, const std::vector<Point>& positions) {
  std::optional<std::size_t> best;
  double bestDistance = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const double distance = std::hypot(positions[i].x - at.x, positions[i].y - at.y);
    if (!best || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

std::optional<std::size_t> hitNode(Point at, const std::vector<Point>& positions) {
  const auto nearest = nearestNode(at, positions);
  if (!nearest) return std::nullopt;
  const Point& p = positions[*nearest];
  return std::hypot(p.x - at.x, p.y - at.y) < hitRadius ? nearest : std::nullopt;
}

Stroke linkStroke(Verdict verdict, bool animate, double time) {
  switch (verdict) {
    case Verdict::allow: return {.dash = {3, 11}, .phase = animate ? -14 * frac(time / 1.1) : 0};
    case Verdict::ask: return {.dash = {3, 11}, .phase = animate ? -14 * frac(time / 2.6) : 0};
    case Verdict::deny: return {.dash = {2, 4}, .phase = 0};
  }
  return {};
}

std::optional<std::string> subnetLabel(const std::optional<std::string>& localAddress) {
  if (!localAddress) return std::nullopt;
  const auto parts = dottedParts(*localAddress);
  if (parts.size() != 4) return *localAddress;
  return std::string(parts[0]) + "." + std::string(parts[1]) + "." + std::string(parts[2]) + ".0/24";
}

std::optional<std::string> addressTail(const std::optional<std::string>& localAddress) {
  if (!localAddress) return std::nullopt;
  const auto parts = dottedParts(*localAddress);
  if (parts.empty()) return std::nullopt;
  return "." + std::string(parts.back());
}

std::string linkLabel(const LANMapNode& node) {
  std::vector<std::string> names;
  for (const LANMapNode::Flow& flow : node.flows) {
    if (std::ranges::find(names, flow.app) == names.end()) names.push_back(flow.app);
  }
  std::string label;
  for (std::size_t i = 0; i < names.size() && i < 2; ++i) label += (i ? ", " : "") + names[i];
  if (names.size() >= 3) label += " +" + std::to_string(names.size() - 2);
  return label;
}

std::string subtitle(const LANMapNode& node) {
  if (node.name != node.ip) return node.ip;
  return node.kind == LANDeviceKind::unknown ? std::string("No name") : std::string(label(node.kind));
}

TextSide textSide(Point node) {
  const double angle = std::atan2(node.y - centreY, node.x - centreX);
  const double c = std::cos(angle), s = std::sin(angle);
  if (std::abs(c) > 0.45 || s < 0) return c >= 0 ? TextSide::right : TextSide::left;
  return TextSide::below;
}

LinkGeometry linkGeometry(Point node) {
  const double vx = node.x - centreX, vy = node.y - centreY;
  const double length = std::max(std::hypot(vx, vy), 1.0);
  const double ux = vx / length, uy = vy / length;
  const Point start{centreX + 44 * ux, centreY + 44 * uy};
  const Point end{node.x - 30 * ux, node.y - 30 * uy};
  const auto along = [&](double t) { return Point{start.x + t * (end.x - start.x), start.y + t * (end.y - start.y)}; };
  return {.start = start, .end = end, .cross = along(crossAt), .label = along(0.56)};
}

std::string accessibilityValue(const LANMapData& data) {
  std::string value = std::to_string(data.nodes.size()) + " devices. ";
  for (std::size_t i = 0; i < data.nodes.size() && i < 6; ++i) {
    const LANMapNode& node = data.nodes[i];
    std::string state = "no traffic";
    if (!node.flows.empty()) {
      switch (node.dominantVerdict()) {
        case Verdict::allow: state = "allowed"; break;
        case Verdict::deny: state = "denied"; break;
        case Verdict::ask: state = "asked"; break;
      }
    }
    if (i > 0) value += "; ";
    value += node.name + ", " + state;
  }
  return value;
}

Pointer hovered(Pointer state, std::optional<Point> view, const Fit& fit, const std::vector<LANMapNode>& nodes,
                const std::vector<Point>& positions) {
  if (!view) {
    state.hover.reset();
    state.hoverPoint.reset();
    return state;
  }
  const auto hit = hitNode(fit.toDesign(*view), positions);
  std::optional<std::string> id;
  if (hit && *hit < nodes.size()) id = nodes[*hit].id;
  if (id != state.hover) state.hover = id;
  state.hoverPoint = id ? view : std::nullopt;
  return state;
}

Pointer tapped(Pointer state, Point view, const Fit& fit, const std::vector<LANMapNode>& nodes,
               const std::vector<Point>& positions) {
  const auto hit = hitNode(fit.toDesign(view), positions);
  if (!hit || *hit >= nodes.size() || state.selection == nodes[*hit].id) {
    state.selection.reset();
  } else {
    state.selection = nodes[*hit].id;
  }
  return state;
}

}  // namespace corvane::lanstage
