#pragma once
// A decoded body picture, drawn to fit the item with its aspect ratio kept, never larger than its
// own size, centred, smoothly scaled. The picture is given as a QImage (decoded off the main
// thread), so no image provider or URL is involved.

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickPaintedItem>

namespace corvane {

class BodyImageItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
  Q_PROPERTY(int sourceWidth READ sourceWidth NOTIFY imageChanged)
  Q_PROPERTY(int sourceHeight READ sourceHeight NOTIFY imageChanged)

 public:
  explicit BodyImageItem(QQuickItem* parent = nullptr);

  QImage image() const { return image_; }
  void setImage(const QImage& image);
  int sourceWidth() const { return image_.width(); }
  int sourceHeight() const { return image_.height(); }

  // Where the picture lands in an area of `width` by `height`.
  static QRectF placement(QSizeF picture, QSizeF area);

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void imageChanged();

 private:
  QImage image_;
};

}  // namespace corvane
