#pragma once
// The labels beside the marks of the world stages (the flat map, the globe, the Mini Earth): what
// each says, and where its box goes. Labels are placed most important first, up to a limit beside
// the forced ones (this computer, the focused and the selected destination), each at the first of
// a fixed set of offsets around its point where its box stays inside the view and covers neither
// an earlier box nor another label's mark; a forced label with no free place is clamped beside its
// point instead of being dropped. Pure; any thread. The drawing is `WorldMapRenderer::drawLabels`.

#include <QColor>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/app/geo/WorldMapData.hpp"
#include "corvane/app/map/WorldProjection.hpp"

namespace corvane {

struct MapLabel {
  std::string id;
  StagePoint point;  // the mark it belongs to, view points
  std::string title, detail;
  QColor colour;
  double priority = 0;
  bool forced = false;
  bool operator==(const MapLabel&) const = default;
};

struct LabelBox {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const LabelBox&) const = default;
  // Whether the two share more than an edge.
  bool overlaps(const LabelBox& other) const;
};

struct PlacedLabel {
  MapLabel label;
  LabelBox box;
  bool clamped = false;  // a forced label that found no free place
  bool operator==(const PlacedLabel&) const = default;
};

namespace maplabels {

constexpr double boxHeight = 30;
constexpr double padding = 12;   // added to the wider text's width
constexpr double margin = 4;     // kept free along the view's edges
constexpr double markSize = 16;  // the square around a mark no other label covers

// The offsets tried, in order: eight directions (east, west, the four diagonals, north, south) at
// each of these distances from the point, nearest first.
inline constexpr double distances[] = {10, 22, 38, 58};

// Where the box of `width` goes for each offset, in the order they are tried.
std::vector<LabelBox> candidates(StagePoint point, double width);

// Places `labels` on a view of `width` by `height`: taken by descending priority (ties in list
// order); a label is placed while fewer than `limit` have been, or when it is forced.
// `textWidth` gives the width of a label's wider text. The result is in placing order.
std::vector<PlacedLabel> place(std::span<const MapLabel> labels,
                               const std::function<double(const MapLabel&)>& textWidth, std::size_t limit, double width,
                               double height);

// The labels of the world's marks that show (`points`: an id, this computer's "home" among them,
// with where its mark is). This computer's is forced and comes first; a destination's says its
// place and takes its verdict's colour, and is forced while it is the focus (hovered, else
// selected) or the selection, whose flows it outranks. Ids the data does not hold get none.
struct MarkPoint {
  std::string id;
  StagePoint point;
};
std::vector<MapLabel> worldLabels(std::span<const MarkPoint> points, const std::optional<std::string>& focus,
                                  const std::optional<std::string>& selection, const WorldMapData& data,
                                  const std::string& homeName);

}  // namespace maplabels
}  // namespace corvane
