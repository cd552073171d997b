#pragma once
// The Mini Earth's label overlay: a transparent painted item over the 3D view that draws the
// labels of the marks facing the camera through the world stage's label drawer, so the globes and
// the flat map label alike. It takes no pointer input. Main thread; paints where Qt Quick paints.

#include <QQuickPaintedItem>
#include <vector>

#include "corvane/app/map/MapLabel.hpp"

namespace corvane {

class MapLabelLayer : public QQuickPaintedItem {
  Q_OBJECT

 public:
  explicit MapLabelLayer(QQuickItem* parent = nullptr);

  // The labels to place on the next paint, at most `limit` unforced.
  void setLabels(std::vector<MapLabel> labels, std::size_t limit);
  const std::vector<MapLabel>& labels() const { return labels_; }
  // What the last paint drew, in drawing order.
  const std::vector<PlacedLabel>& drawn() const { return drawn_; }

  void paint(QPainter* painter) override;

 private:
  std::vector<MapLabel> labels_;
  std::size_t limit_ = 0;
  std::vector<PlacedLabel> drawn_;
};

}  // namespace corvane
