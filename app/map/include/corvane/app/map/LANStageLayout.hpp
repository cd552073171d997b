#pragma once
// What the local-network diagram computes without drawing: where each node sits on the ellipse
// around this computer in the 1000 by 620 design space, how that space fits a view, which node a
// point hits, the links' dashes, the texts beside nodes and links, where they go, and what the
// diagram says aloud. Pure; main thread.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/lan/LANMapData.hpp"

namespace corvane::lanstage {

inline constexpr double designWidth = 1000, designHeight = 620;
inline constexpr double centreX = 500, centreY = 318;
inline constexpr double radiusX = 330, radiusY = 208;
// A point nearer to a node's centre than this hits it.
inline constexpr double hitRadius = 30;

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// Node i of n at (i * 360 / n - 90) degrees on the ellipse: the first at the top, then clockwise.
std::vector<Point> nodePositions(std::size_t count);

// The design space centred in a view of w by h, scaled whole without distortion.
struct Fit {
  double scale = 1, dx = 0, dy = 0;
  Point toDesign(Point view) const { return {(view.x - dx) / scale, (view.y - dy) / scale}; }
  bool operator==(const Fit&) const = default;
};
Fit fit(double width, double height);

// The nearest node to a design-space point (an index into `positions`); a later node wins only
// when strictly nearer. None without nodes.
std::optional<std::size_t> nearestNode(Point at, const std::vector<Point>& positions);
// The nearest node when it lies under `hitRadius`.
std::optional<std::size_t> hitNode(Point at, const std::vector<Point>& positions);

// A link's dashes by its verdict: allow and ask march (one 14-point pattern every 1.1 s and
// 2.6 s) while animating, deny stands still; `time` in seconds from any fixed epoch.
struct Stroke {
  double width = 1.8;
  std::array<double, 2> dash{3, 11};
  double phase = 0;
  bool operator==(const Stroke&) const = default;
};
Stroke linkStroke(Verdict verdict, bool animate, double time);

// "192.168.1.0/24" for an address of four dotted parts (always /24); any other address whole.
std::optional<std::string> subnetLabel(const std::optional<std::string>& localAddress);
// ".23" for 192.168.1.23: the last dotted part; none without one.
std::optional<std::string> addressTail(const std::optional<std::string>& localAddress);

// The node's programs in flow order, distinct: "Firefox", "Firefox, curl", "Firefox, curl +2".
std::string linkLabel(const LANMapNode& node);
// The address when the name is something else, else "No name" for an unknown kind, else the
// kind's label.
std::string subtitle(const LANMapNode& node);

// Beside the tile on the sides and in the upper half (right when the cosine is not negative),
// below it in the lower sector.
enum class TextSide : std::uint8_t { right, left, below };
TextSide textSide(Point node);

// The link of a node from this computer's tile towards the node's tile: its ends, the deny
// cross's centre and the label plate's centre. The cross sits a third of the way along, clear of
// this computer's name plate, which covers the links' first fifth towards the nodes below it.
inline constexpr double crossAt = 0.32;
struct LinkGeometry {
  Point start, end, cross, label;
  bool operator==(const LinkGeometry&) const = default;
};
LinkGeometry linkGeometry(Point node);

// "3 devices. Office printer, denied; Laptop, allowed; 192.168.1.40, no traffic": at most six named.
std::string accessibilityValue(const LANMapData& data);

// What the pointer writes back: the selection on a tap, the hover and its point on movement.
struct Pointer {
  std::optional<std::string> selection, hover;
  std::optional<Point> hoverPoint;  // in view coordinates, only over a node
  bool operator==(const Pointer&) const = default;
};
// The pointer moved to `view` (none: it left the stage).
Pointer hovered(Pointer state, std::optional<Point> view, const Fit& fit, const std::vector<LANMapNode>& nodes,
                const std::vector<Point>& positions);
// A tap at `view`: selects the node hit, clears the selection when it is selected or nothing is hit.
Pointer tapped(Pointer state, Point view, const Fit& fit, const std::vector<LANMapNode>& nodes,
               const std::vector<Point>& positions);

}  // namespace corvane::lanstage
