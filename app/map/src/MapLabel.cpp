#include "corvane/app/map/MapLabel.hpp"

#include <algorithm>
#include <numeric>

#include "corvane/app/kit/MapInk.hpp"

namespace corvane {

bool LabelBox::overlaps(const LabelBox& other) const {
  return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
}

namespace maplabels {
namespace {

struct Direction {
  int dx, dy;  // -1 west or north, 1 east or south
};
constexpr Direction directions[] = {{1, 0}, {-1, 0}, {1, -1}, {1, 1}, {-1, -1}, {-1, 1}, {0, -1}, {0, 1}};

bool inside(const LabelBox& box, double width, double height) {
  return box.x >= margin && box.y >= margin && box.x + box.width <= width - margin &&
         box.y + box.height <= height - margin;
}

LabelBox markSquare(StagePoint p) {
  return {.x = p.x - markSize / 2, .y = p.y - markSize / 2, .width = markSize, .height = markSize};
}

// Pushed inside the view's margins; a box wider or higher than the view keeps its left or top edge.
LabelBox clamped(LabelBox box, double width, double height) {
  box.x = std::max(margin, std::min(box.x, width - margin - box.width));
  box.y = std::max(margin, std::min(box.y, height - margin - box.height));
  return box;
}

}  // namespace

std::vector<LabelBox> candidates(StagePoint p, double width) {
  std::vector<LabelBox> out;
  out.reserve(std::size(distances) * std::size(directions));
  for (const double d : distances) {
    for (const Direction& direction : directions) {
      LabelBox box{.width = width, .height = boxHeight};
      box.x = direction.dx > 0 ? p.x + d : direction.dx < 0 ? p.x - d - width : p.x - width / 2;
      box.y = direction.dy > 0 ? p.y + d : direction.dy < 0 ? p.y - d - boxHeight : p.y - boxHeight / 2;
      out.push_back(box);
    }
  }
  return out;
}

std::vector<PlacedLabel> place(std::span<const MapLabel> labels,
                               const std::function<double(const MapLabel&)>& textWidth, std::size_t limit, double width,
                               double height) {
  std::vector<std::size_t> order(labels.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return labels[a].priority > labels[b].priority; });
  std::vector<LabelBox> marks;
  marks.reserve(labels.size());
  for (const MapLabel& label : labels) marks.push_back(markSquare(label.point));

  std::vector<PlacedLabel> placed;
  for (const std::size_t index : order) {
    const MapLabel& label = labels[index];
    if (placed.size() >= limit && !label.forced) continue;
    const double boxWidth = std::max(0.0, textWidth(label)) + padding;
    const auto free = [&](const LabelBox& box) {
      if (!inside(box, width, height)) return false;
      for (const PlacedLabel& earlier : placed)
        if (earlier.box.overlaps(box)) return false;
      for (std::size_t other = 0; other < marks.size(); ++other)
        if (other != index && marks[other].overlaps(box)) return false;
      return true;
    };
    const std::vector<LabelBox> tries = candidates(label.point, boxWidth);
    const auto found = std::find_if(tries.begin(), tries.end(), free);
    if (found != tries.end()) {
      placed.push_back({.label = label, .box = *found, .clamped = false});
    } else if (label.forced) {
      placed.push_back({.label = label, .box = clamped(tries.front(), width, height), .clamped = true});
    }
  }
  return placed;
}

std::vector<MapLabel> worldLabels(std::span<const MarkPoint> points, const std::optional<std::string>& focus,
                                  const std::optional<std::string>& selection, const WorldMapData& data,
                                  const std::string& homeName) {
  std::vector<MapLabel> out;
  for (const MarkPoint& mark : points) {
    if (mark.id == "home") {
      out.push_back({.id = mark.id,
                     .point = mark.point,
                     .title = "This computer",
                     .detail = homeName,
                     .colour = MapInk::text(),
                     .priority = 1e13,
                     .forced = true});
      continue;
    }
    const MapDestination* d = data.destination(mark.id);
    if (d == nullptr) continue;
    const bool focused = focus == mark.id, selected = selection == mark.id;
    out.push_back({.id = mark.id,
                   .point = mark.point,
                   .title = d->id,
                   .detail = d->place.label(),
                   .colour = MapInk::verdict(d->verdict()),
                   .priority = double(d->total()) + (focused ? 1e12 : 0) + (selected ? 1e11 : 0),
                   .forced = focused || selected});
  }
  return out;
}

}  // namespace maplabels
}  // namespace corvane
