#include "corvane/app/map/MapLabelLayer.hpp"

#include "corvane/app/map/WorldMapRenderer.hpp"

namespace corvane {

MapLabelLayer::MapLabelLayer(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setOpaquePainting(false);
  setFillColor(Qt::transparent);
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
}

void MapLabelLayer::setLabels(std::vector<MapLabel> labels, std::size_t limit) {
  if (labels == labels_ && limit == limit_) return;
  labels_ = std::move(labels);
  limit_ = limit;
  update();
}

void MapLabelLayer::paint(QPainter* painter) {
  drawn_ = WorldMapRenderer::drawLabels(*painter, labels_, limit_, width(), height());
}

}  // namespace corvane
