#include "corvane/app/inspector/panes/BodyImageItem.hpp"

#include <QPainter>
#include <algorithm>

namespace corvane {

BodyImageItem::BodyImageItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void BodyImageItem::setImage(const QImage& image) {
  if (image == image_) return;
  image_ = image;
  setImplicitSize(image_.width(), image_.height());
  Q_EMIT imageChanged();
  update();
}

QRectF BodyImageItem::placement(QSizeF picture, QSizeF area) {
  if (picture.isEmpty() || area.isEmpty()) return {};
  // Fit inside the area, never above the picture's own size.
  const double scale = std::min({1.0, area.width() / picture.width(), area.height() / picture.height()});
  const QSizeF size = picture * scale;
  return {(area.width() - size.width()) / 2, (area.height() - size.height()) / 2, size.width(), size.height()};
}

void BodyImageItem::paint(QPainter* painter) {
  if (image_.isNull()) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter->drawImage(placement(image_.size(), size()), image_);
}

}  // namespace corvane
