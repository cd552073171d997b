#include "corvane/app/overview/RingMapItem.hpp"

#include <QPainter>

#include "corvane/app/overview/RingCanvas.hpp"

namespace corvane {

RingMapItem::RingMapItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &RingMapItem::colorsChanged, this, [this] { update(); });
  const auto resized = [this] {
    if (model_) model_->setSize(width(), height());
  };
  connect(this, &QQuickItem::widthChanged, this, resized);
  connect(this, &QQuickItem::heightChanged, this, resized);
}

void RingMapItem::setModel(RingMapModel* model) {
  if (model == model_) return;
  disconnect(frameConnection_);
  model_ = model;
  if (model_) {
    frameConnection_ = connect(model_, &RingMapModel::frameChanged, this, [this] { update(); });
    model_->setSize(width(), height());
  }
  Q_EMIT modelChanged();
  update();
}

void RingMapItem::paint(QPainter* painter) {
  if (!model_) return;
  paintRingFrame(*painter,
                 RingFrame{.scene = model_->scene(),
                           .now = model_->frameTime(),
                           .moving = model_->moving(),
                           .status = model_->status(),
                           .weights = model_->weights(),
                           .colors = {accent_, red_, amber_, secondary_, surface_, text_}},
                 &layers_);
  ++paintedFrames_;
}

}  // namespace corvane
